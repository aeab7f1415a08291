#pragma once

#include "engine/pattern.h"

namespace engine {

// The part of the engine's plane, in twips as the engine hands coordinates
// to its surface, outside of which nothing drawn can change a pixel: the
// canvas's extent widened by whatever a primitive may light beyond its
// figure (the pen, rounding to pixels). A primitive every point of which
// lies strictly outside it changes no pixel.
struct CanvasExtent
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// True only when no step of the run from v on, however many, can change a
// pixel inside extent: the picture on the canvas is final. It looks ahead
// through the exact arithmetic of step(): the angles and the radius advance
// by the same rounded increment for as long as each stays in its binary
// order of magnitude, which it jumps over in one go, checking that stretch
// by bounds that allow for every rounding; the steps between two stretches
// it runs exactly. It ends when every variable has stopped moving (adding
// the increment gives the same value again), so the step repeats itself for
// ever. Whatever it cannot prove (tangents of a moving angle, lines bound
// to the centre, a lower bound that may reset a coordinate, values that are
// not finite, a look-ahead too long) counts as "may still change": false.
//
// Costs about 0.1 ms for the design-time settings (about 600 stretches and
// exact steps), at most a few milliseconds in any case. start is not changed.
bool canvasFinished(const PatternVariables &start, const CanvasExtent &extent);

} // namespace engine
