#pragma once

#include "bench/benchsettings.h"

#include "engine/surface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace surface {
class CanvasSurface;
}

// The engine measured on its own, without an event loop: how many steps a
// second it makes, and what a single step costs at worst.
namespace bench {

// How a set of timings spreads (microseconds or milliseconds, as given).
struct Spread
{
    std::size_t samples = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values);

struct Throughput
{
    std::uint64_t steps = 0;
    double seconds = 0;

    double perSecond() const { return seconds > 0 ? double(steps) / seconds : 0; }
};

// Sets the surface up as the canvas does on a screen of the canvas's
// geometry; by default the benchmark's own: 1024 x 768 pixels, device pixel
// ratio 1, 15 twips per pixel.
void prepareCanvasSurface(surface::CanvasSurface &surface, int penWidth, const CanvasGeometry &canvas = {});

// Starts a run with the settings, centred on the canvas, on the surface and
// steps it for `seconds` of wall-clock time.
Throughput stepFor(const Settings &settings, engine::Surface &surface, double seconds,
                   const CanvasGeometry &canvas = {});

// The wall-clock time, in seconds, that `steps` steps of a fresh run take.
double timeSteps(const Settings &settings, engine::Surface &surface, std::uint64_t steps,
                 const CanvasGeometry &canvas = {});

// The cost of single steps on a canvas surface, in microseconds. The same
// run is repeated `passes` times from the same start on a fresh surface and
// each step keeps its fastest time: a step that is slow in every pass is
// slow by itself, while an interrupt or a page fault hits one pass only.
struct StepCost
{
    double medianUs = 0;         // the median step
    double worstUs = 0;          // the slowest step, each step at its fastest pass
    std::uint64_t worstStep = 0; // which step that was, counting from 1
    double settledWorstUs = 0;   // the same from step `settledFrom` on
    std::uint64_t settledWorstStep = 0;
    double rawMaxUs = 0; // the slowest single timing of any pass
    std::uint64_t steps = 0;
    int passes = 0;
};

// From this step on a run draws in every mode (line mode draws from its
// second step) and the surface has set up its painter.
inline constexpr std::uint64_t settledFrom = 3;

StepCost measureStepCost(const Settings &settings, std::uint64_t steps, int passes);

// What reading the clock twice costs, in microseconds (the median of many
// tries); every single-step time includes it once.
double clockOverheadUs();

} // namespace bench
