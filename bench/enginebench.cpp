/*
 * Times engine steps without an event loop, either as one long batch under a single elapsed time
 * or step by step with the clock read around each. Runs share one preparation: variables centred
 * on the canvas, settings applied on top, then engine::startRun on the surface before the first
 * engine::step. That preparation happens before the first clock reading, so the figures hold steps
 * alone. The per-step costs and the cost of the clock itself are both reduced through spreadOf.
 */
#include "bench/enginebench.h"

#include "engine/pattern.h"
#include "surface/canvassurface.h"

#include <QColor>
#include <QPointF>
#include <QSize>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Steps between two looks at the clock in the throughput loops; a step
// costs well under a microsecond, a look at the clock a few dozen ns.
constexpr int stepsPerClockCheck = 256;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

engine::PatternVariables startVariables(const Settings &settings, const CanvasGeometry &canvas = {})
{
    engine::PatternVariables v;
    centreOnCanvas(v, canvas);
    applySettings(settings, v);
    return v;
}

} // namespace

Spread spreadOf(std::vector<double> values)
{
    Spread spread;
    spread.samples = values.size();
    // Without values the zeros stand; further down, size() - 1 would wrap around and back() would
    // have no element to return.
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    // The index is the fraction of the count, rounded down and capped at the last element. Ten
    // values give index 5 for the median, the upper of the two middle ones, and 9 for p99, which
    // is then the maximum.
    const auto at = [&](double fraction) {
        return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
    };
    spread.median = at(0.5);
    spread.p99 = at(0.99);
    spread.max = values.back();
    return spread;
}

void prepareCanvasSurface(surface::CanvasSurface &surface, int penWidth, const CanvasGeometry &canvas)
{
    // The toolkit's button face until the first run clears it; any colour does.
    surface.reset(canvas.size, canvas.devicePixelRatio, canvas.twips, QColor(Qt::lightGray));
    surface.setPenWidth(penWidth);
    // As the canvas does where the centre does not fit 16 bits: the drawing
    // is shifted by what the 16-bit centre lacks.
    engine::PatternVariables v;
    centreOnCanvas(v, canvas);
    surface.setOrigin(canvas.centre() - QPointF(v.CenterX, v.CenterY));
}

Throughput stepFor(const Settings &settings, engine::Surface &surface, double seconds, const CanvasGeometry &canvas)
{
    engine::PatternVariables v = startVariables(settings, canvas);
    engine::startRun(v, surface);
    Throughput result;
    const Clock::time_point start = Clock::now();
    do {
        // The clock is read only after a full batch, so the step count is a multiple of 256, the
        // time slightly exceeds the request, and even a request of zero seconds runs one batch.
        for (int i = 0; i < stepsPerClockCheck; ++i)
            engine::step(v, surface);
        result.steps += stepsPerClockCheck;
        result.seconds = secondsSince(start);
    } while (result.seconds < seconds);
    return result;
}

double timeSteps(const Settings &settings, engine::Surface &surface, std::uint64_t steps, const CanvasGeometry &canvas)
{
    engine::PatternVariables v = startVariables(settings, canvas);
    engine::startRun(v, surface);
    const Clock::time_point start = Clock::now();
    for (std::uint64_t i = 0; i < steps; ++i)
        engine::step(v, surface);
    return secondsSince(start);
}

StepCost measureStepCost(const Settings &settings, std::uint64_t steps, int passes)
{
    StepCost cost;
    cost.steps = steps;
    cost.passes = passes;
    std::vector<double> fastest(steps, 0.0);
    for (int pass = 0; pass < passes; ++pass) {
        // A new surface and new variables in each pass make step i the same work every time, which
        // is what allows its timings to be compared across passes.
        surface::CanvasSurface surface;
        prepareCanvasSurface(surface, settings.penWidth);
        engine::PatternVariables v = startVariables(settings);
        engine::startRun(v, surface);
        for (std::uint64_t i = 0; i < steps; ++i) {
            const Clock::time_point before = Clock::now();
            engine::step(v, surface);
            const double us = microseconds(Clock::now() - before);
            // The first pass has to overwrite the initial 0.0, or the minimum would stay zero.
            // Timings of 5, 3 and 40 us for one step leave 3 here, while rawMaxUs keeps the 40.
            fastest[i] = pass == 0 ? us : std::min(fastest[i], us);
            cost.rawMaxUs = std::max(cost.rawMaxUs, us);
        }
    }
    const auto worst = std::max_element(fastest.begin(), fastest.end());
    if (worst != fastest.end()) {
        cost.worstUs = *worst;
        cost.worstStep = std::uint64_t(worst - fastest.begin()) + 1;
    }
    // Step 3 sits at index 2, so with at least three steps the range below is not empty and its
    // maximum can be dereferenced.
    if (steps >= settledFrom) {
        const auto settled = std::max_element(fastest.begin() + std::ptrdiff_t(settledFrom - 1), fastest.end());
        cost.settledWorstUs = *settled;
        cost.settledWorstStep = std::uint64_t(settled - fastest.begin()) + 1;
    }
    // This comes last because spreadOf takes the vector over and sorts it, after which positions
    // no longer tell step numbers.
    cost.medianUs = spreadOf(std::move(fastest)).median;
    return cost;
}

double clockOverheadUs()
{
    // An odd count has a true middle: index 5000 of 10001 sorted samples.
    constexpr int tries = 10001;
    std::vector<double> samples;
    samples.reserve(tries);
    for (int i = 0; i < tries; ++i) {
        const Clock::time_point before = Clock::now();
        samples.push_back(microseconds(Clock::now() - before));
    }
    return spreadOf(std::move(samples)).median;
}

} // namespace bench
