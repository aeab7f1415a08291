#pragma once

#include "engine/patternsettings.h"

#include <QPointF>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace surface {
class CanvasSurface;
}

// The engine drawing on the canvas surface alone, without an event loop or
// a window: the surface's own speed (b), and what single steps cost.
namespace bench {

// How a set of timings spreads, in the timings' own unit.
struct Spread
{
    std::size_t samples = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values);

// A canvas as the engine sees it; by default 1024 x 768 pixels at 96 DPI.
struct CanvasGeometry
{
    QSize size{1024, 768};     // logical pixels
    double twipsPerPixel = 15; // twips per logical pixel
    qreal devicePixelRatio = 1;

    // The centre a run is drawn around, in twips, as the canvas computes it.
    QPointF centre() const;
};

// The canvas that covers the primary screen: its size, DPI and pixel ratio.
CanvasGeometry screenCanvas();

// Sets the surface up as the canvas sets up its own on that canvas.
void prepareCanvasSurface(surface::CanvasSurface &surface, int penWidth, const CanvasGeometry &canvas);

// The wall-clock time, in seconds, that `steps` steps of a fresh run with
// the settings take on the surface.
double timeSteps(const PatternSettings &settings, surface::CanvasSurface &surface, std::uint64_t steps,
                 const CanvasGeometry &canvas);

// The cost of single steps on a canvas surface of the default canvas, in
// microseconds. The same run is repeated `passes` times from the same start
// on a fresh surface and each step keeps its fastest time: a step that is
// slow in every pass is slow by itself, while an interrupt or a page fault
// hits one pass only. Every time includes one reading of the clock (some
// 0.03 us).
struct StepCost
{
    double medianUs = 0;
    double slowestUs = 0;
    std::uint64_t slowestStep = 0; // counting from 1
};

StepCost measureStepCost(const PatternSettings &settings, std::uint64_t steps, int passes);

} // namespace bench
