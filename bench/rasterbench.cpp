// Raster speed of the canvas surface: nanoseconds per drawn pixel for bound
// lines, free lines and circles, next to a loop that only stores the same
// pixels into an image of the same size and format. The store loop is what
// memory allows for that pattern of pixels; "ratio" is drawing / storing.
//
// Each workload is a fixed set of primitives (the same on every run), drawn
// on a 1024 x 768 canvas at 15 twips a pixel. The pixels each primitive
// lights are found once beforehand by drawing it alone on black; the store
// loop then writes exactly those pixels, primitive by primitive. Both are
// timed in chunks of a few primitives, each chunk at the fastest of several
// passes, so a pass that the machine interrupts does not count against
// drawing more than against storing.
//
// Run by hand: quorlith_rasterbench [--passes N]. It measures and prints; it
// does not pass or fail.

#include "surface/canvassurface.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int canvasWidth = 1024;  // pixels
constexpr int canvasHeight = 768;  // pixels
constexpr double twipsPerPixel = 15.0;
constexpr int primitives = 2000;   // per workload
constexpr int chunk = 25;          // primitives timed together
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
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const double w = canvasWidth * twipsPerPixel;
    const double h = canvasHeight * twipsPerPixel;
    std::vector<Primitive> bound, free, circles;
    for (int i = 0; i < primitives; ++i) {
        bound.push_back({float(w / 2), float(h / 2), float(uniform(0, w)), float(uniform(0, h))});
        const double x = uniform(0, w);
        const double y = uniform(0, h);
        const double length = uniform(1, 64) * twipsPerPixel;
        const double angle = uniform(0, 6.283185307179586);
        free.push_back({float(x), float(y), float(x + length * std::cos(angle)),
                        float(y + length * std::sin(angle))});
        circles.push_back({float(uniform(0, w)), float(uniform(0, h)), float(uniform(500, 3000)), 0});
    }
    return {
        {"line bound", Kind::Line, 1, bound},
        {"line free", Kind::Line, 1, free},
        {"circle", Kind::Circle, 1, circles},
        {"line bound, pen 5", Kind::Line, 5, bound},
        {"line free, pen 5", Kind::Line, 5, free},
        {"circle, pen 5", Kind::Circle, 5, circles},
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
        const QRect dirty = surface.takeDirty().intersected(surface.image().rect());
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

int main(int argc, char *argv[])
{
    int passes = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc) {
            passes = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: quorlith_rasterbench [--passes N]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    surface::CanvasSurface surface;
    surface.reset(QSize(canvasWidth, canvasHeight), 1.0, twipsPerPixel, Qt::black);
    QImage store(canvasWidth, canvasHeight, QImage::Format_RGB32);
    store.fill(Qt::black);

    std::printf("Raster speed, %d x %d canvas, %d primitives, each chunk of %d the fastest of %d passes\n\n",
                canvasWidth, canvasHeight, primitives, chunk, passes);
    std::printf("| Primitive | pixels each | ns per pixel, drawn | ns per pixel, store loop | ratio |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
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

        const double perDrawn = drawn / double(count);
        const double perStored = stored / double(count);
        std::printf("| %s | %.0f | %.2f | %.2f | %.2f |\n", workload.name, double(count) / primitives,
                    perDrawn, perStored, perDrawn / perStored);
        std::fflush(stdout);
    }
    return 0;
}
