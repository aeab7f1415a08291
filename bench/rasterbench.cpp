#include "bench/rasterbench.h"

#include "bench/benchsettings.h"
#include "surface/canvassurface.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {
namespace {

constexpr int primitives = 2000; // per workload
constexpr int chunk = 25;        // primitives timed together
constexpr engine::Colour lit = 0xffffff;

struct Primitive
{
    float a, b, c, d; // twips: x1, y1, x2, y2 for a line; x, y, radius for a circle
};

enum class Kind { Line, Circle };

struct Workload
{
    const char *name;
    Kind kind;
    int pen; // pixels
    std::vector<Primitive> items;
};

// Lines from the canvas centre to random points on it, free lines between
// nearby random points (1 to 64 pixels long, as in free line mode), and
// circles of 500 to 3000 twips around random fractional centres.
std::vector<Workload> makeWorkloads()
{
    std::mt19937 random(20261213);
    const auto uniform
        = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const double w = canvasWidth * twipsPerPixel;
    const double h = canvasHeight * twipsPerPixel;
    std::vector<Primitive> bound, free, circles;
    for (int i = 0; i < primitives; ++i) {
        bound.push_back({float(w / 2), float(h / 2), float(uniform(0, w)), float(uniform(0, h))});
        const double x = uniform(0, w);
        const double y = uniform(0, h);
        const double length = uniform(1, 64) * twipsPerPixel;
        const double angle = uniform(0, 6.283185307179586);
        free.push_back({float(x), float(y), float(x + length * std::cos(angle)), float(y + length * std::sin(angle))});
        circles.push_back({float(uniform(0, w)), float(uniform(0, h)), float(uniform(500, 3000)), 0});
    }
    return {
        {"line bound", Kind::Line, 1, bound},      {"line free", Kind::Line, 1, free},
        {"circle", Kind::Circle, 1, circles},      {"line bound, pen 5", Kind::Line, 5, bound},
        {"line free, pen 5", Kind::Line, 5, free}, {"circle, pen 5", Kind::Circle, 5, circles},
    };
}

void draw(surface::CanvasSurface &surface, Kind kind, const Primitive &p, engine::Colour colour)
{
    if (kind == Kind::Line)
        surface.drawLine(p.a, p.b, p.c, p.d, colour);
    else
        surface.drawCircle(p.a, p.b, p.c, colour);
}

// The offsets (in pixels from the image's start) each primitive lights,
// found by drawing it alone on black.
std::vector<std::vector<std::uint32_t>> litPixels(surface::CanvasSurface &surface, const Workload &workload)
{
    std::vector<std::vector<std::uint32_t>> result;
    surface.setPenWidth(workload.pen);
    surface.clear(0);
    surface.takeDirty();
    for (const Primitive &p : workload.items) {
        draw(surface, workload.kind, p, lit);
        const QRect dirty = surface.takeDirty().boundingRect().intersected(surface.image().rect());
        std::vector<std::uint32_t> pixels;
        for (int y = dirty.top(); y <= dirty.bottom(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(surface.image().constScanLine(y));
            for (int x = dirty.left(); x <= dirty.right(); ++x)
                if ((row[x] & 0xffffff) != 0)
                    pixels.push_back(std::uint32_t(y * canvasWidth + x));
        }
        result.push_back(std::move(pixels));
        surface.clear(0);
        surface.takeDirty();
    }
    return result;
}

// Nanoseconds for all primitives: run(pass, first, end) handles the
// primitives [first, end) and is timed chunk by chunk, the fastest pass of
// each chunk counting.
template<typename F>
double fastestChunks(int passes, F &&run)
{
    std::vector<double> best((primitives + chunk - 1) / chunk, 1e300);
    for (int pass = 0; pass < passes; ++pass) {
        for (int c = 0; c * chunk < primitives; ++c) {
            const auto start = std::chrono::steady_clock::now();
            run(pass, c * chunk, std::min(primitives, (c + 1) * chunk));
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            best[c] = std::min(best[c], took.count());
        }
    }
    double total = 0;
    for (double b : best)
        total += b;
    return total;
}

} // namespace

std::vector<RasterSpeed> measureRasterSpeed(int passes)
{
    surface::CanvasSurface surface;
    surface.reset(QSize(canvasWidth, canvasHeight), 1.0, twipsPerPixel, Qt::black);
    QImage store(canvasWidth, canvasHeight, QImage::Format_RGB32);
    store.fill(Qt::black);

    std::vector<RasterSpeed> result;
    for (const Workload &workload : makeWorkloads()) {
        const auto pixels = litPixels(surface, workload);
        std::size_t count = 0;
        for (const auto &list : pixels)
            count += list.size();
        if (count == 0)
            continue;

        surface.setPenWidth(workload.pen);
        surface.clear(0);
        // Colours change every pass so no pass finds its pixels already set.
        const double drawn = fastestChunks(passes, [&](int pass, int first, int end) {
            const engine::Colour colour = 0x010101 * (pass % 200 + 20);
            for (int i = first; i < end; ++i)
                draw(surface, workload.kind, workload.items[i], colour);
        });
        surface.takeDirty();

        auto *bits = reinterpret_cast<QRgb *>(store.bits());
        const double stored = fastestChunks(passes, [&](int pass, int first, int end) {
            const QRgb colour = qRgb(pass % 200 + 20, pass % 200 + 20, pass % 200 + 20);
            for (int i = first; i < end; ++i)
                for (std::uint32_t offset : pixels[i])
                    bits[offset] = colour;
        });
        // Keeps the stores from being optimised away.
        volatile QRgb sink = bits[pixels.front().empty() ? 0 : pixels.front().front()];
        (void)sink;

        result.push_back({workload.name, double(count) / primitives, drawn / double(count), stored / double(count)});
    }
    return result;
}

} // namespace bench
