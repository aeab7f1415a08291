/*
 * Runs the engine's steps straight on a canvas surface and times them, as one total or step by
 * step. Each run starts from variables centred on a canvas geometry, and the surface has to be
 * prepared for that same geometry, or scale and shift would not match. The step-by-step timing
 * prepares its own surface for each pass; the total leaves that to its caller.
 */
#include "bench/surfacebench.h"

#include "canvas/form1.h"
#include "engine/pattern.h"
#include "surface/canvassurface.h"
#include "twips/twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <chrono>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// The pattern variables at the start of a run, centred on the canvas as the
// canvas's load handler centres them (the nearest 16-bit value on a screen
// too large for 16 bits).
engine::PatternVariables startVariables(const PatternSettings &settings, const CanvasGeometry &canvas)
{
    engine::PatternVariables v;
    const QPointF centre = canvas.centre();
    v.CenterX = Form1::centre16(centre.x());
    v.CenterY = Form1::centre16(centre.y());
    applySettings(settings, v);
    return v;
}

} // namespace

Spread spreadOf(std::vector<double> values)
{
    Spread spread;
    spread.samples = values.size();
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    // The fraction of the count, cut to a whole number, is the index: of 4 samples the median is
    // the third smallest, not a mean of the middle two, and of 50 the p99 is the largest.
    const auto at = [&](double fraction) {
        return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
    };
    spread.median = at(0.5);
    spread.p99 = at(0.99);
    spread.max = values.back();
    return spread;
}

QPointF CanvasGeometry::centre() const
{
    // 1024 x 768 pixels at 15 twips give (7680, 5760).
    return {Form1::centreOf(size.width() * twipsPerPixel), Form1::centreOf(size.height() * twipsPerPixel)};
}

CanvasGeometry screenCanvas()
{
    CanvasGeometry canvas;
    // Without a primary screen the default geometry stays.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        canvas.size = screen->geometry().size();
        canvas.twipsPerPixel = twips::twipsPerPixel(screen);
        canvas.devicePixelRatio = screen->devicePixelRatio();
    }
    return canvas;
}

void prepareCanvasSurface(surface::CanvasSurface &surface, int penWidth, const CanvasGeometry &canvas)
{
    // The toolkit's button face until the first run clears it; any colour does.
    surface.reset(canvas.size, canvas.devicePixelRatio, canvas.twipsPerPixel, QColor(Qt::lightGray));
    surface.setPenWidth(penWidth);
    // As the canvas does where the centre does not fit 16 bits: the drawing
    // is shifted by what the 16-bit centre lacks.
    const engine::PatternVariables v = startVariables({}, canvas);
    // A canvas 5120 pixels wide at 15 twips has its centre at 38400; CenterX stops at 32767, so
    // the origin takes the other 5633.
    surface.setOrigin(canvas.centre() - QPointF(v.CenterX, v.CenterY));
}

double timeSteps(const PatternSettings &settings, surface::CanvasSurface &surface, std::uint64_t steps,
                 const CanvasGeometry &canvas)
{
    engine::PatternVariables v = startVariables(settings, canvas);
    engine::startRun(v, surface);
    // The clock starts after startRun, so only the steps and their loop are timed.
    const Clock::time_point start = Clock::now();
    for (std::uint64_t i = 0; i < steps; ++i)
        engine::step(v, surface);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

StepCost measureStepCost(const PatternSettings &settings, std::uint64_t steps, int passes)
{
    const CanvasGeometry canvas;
    std::vector<double> fastest(steps, 0.0);
    for (int pass = 0; pass < passes; ++pass) {
        surface::CanvasSurface surface;
        prepareCanvasSurface(surface, settings.penWidth, canvas);
        engine::PatternVariables v = startVariables(settings, canvas);
        engine::startRun(v, surface);
        for (std::uint64_t i = 0; i < steps; ++i) {
            const Clock::time_point before = Clock::now();
            engine::step(v, surface);
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
            // The first pass has to overwrite the initial zero, which std::min would otherwise
            // keep.
            fastest[i] = pass == 0 ? us : std::min(fastest[i], us);
        }
    }
    StepCost cost;
    const auto slowest = std::max_element(fastest.begin(), fastest.end());
    // With no steps there is no element to read, and the cost stays zero.
    if (slowest != fastest.end()) {
        cost.slowestUs = *slowest;
        cost.slowestStep = std::uint64_t(slowest - fastest.begin()) + 1;
    }
    // Moved out last, because slowest points into this vector and its position is the step's
    // number, which sorting would lose.
    cost.medianUs = spreadOf(std::move(fastest)).median;
    return cost;
}

} // namespace bench
