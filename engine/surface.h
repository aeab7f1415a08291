#pragma once

#include "engine/numeric.h"

namespace engine {

// What the engine draws on. Coordinates and radii are in twips, handed over
// in single precision (non-finite where the double value was beyond the float
// range or undefined); every primitive uses the surface's own pen width.
class Surface
{
public:
    virtual ~Surface() = default;

    // Sets the background colour, which clears everything drawn before.
    virtual void clear(Colour background) = 0;
    // A dot as wide as the pen.
    virtual void setPoint(float x, float y, Colour colour) = 0;
    virtual void drawLine(float x1, float y1, float x2, float y2, Colour colour) = 0;
    // An outline, no fill.
    virtual void drawCircle(float x, float y, float radius, Colour colour) = 0;
};

} // namespace engine
