#include "engine/pattern.h"

#include <cmath>

namespace engine {
namespace {

constexpr Colour black = 0;

// Sets out to the coordinate the function key gives; an unknown key leaves it
// where it was. Keys compare exactly.
void applyFunction(const std::string &key, double radius, double angle, double centre, double &out)
{
    if (key == "sin")
        out = radius * std::sin(angle) + centre;
    else if (key == "tan")
        out = radius * std::tan(angle) + centre;
    else if (key == "cos")
        out = radius * std::cos(angle) + centre;
}

// round(|strength * sin(ice)|) into component; a value that is not finite or
// does not fit 16 bits leaves the component as it was.
void applyComponent(std::int16_t strength, double sinIce, std::int16_t &component)
{
    if (const auto value = toInt16(std::fabs(strength * sinIce)))
        component = *value;
}

// The lower bound: a coordinate below -radius jumps to 0. An undefined
// coordinate is never reset. An undefined bound (radius NaN) cannot be
// compared, and that resets the coordinate: a run goes on with the next
// statement after any that fails, and when the failing statement is an if's
// test, the next statement is the one the if guards.
void applyLowerBound(double &coordinate, double radius)
{
    if (std::isnan(coordinate))
        return;
    if (std::isnan(radius) || coordinate < -radius)
        coordinate = 0;
}

} // namespace

void startRun(PatternVariables &v, Surface &surface)
{
    v.firstLine = true;
    v.X = v.CenterX;
    v.Y = v.CenterY;
    v.preX = v.CenterX;
    v.preY = v.CenterY;
    surface.clear(black);
    v.j = v.ice / 2;
}

void step(PatternVariables &v, Surface &surface)
{
    // 1. Line anchor.
    if (v.circleStationary) {
        v.circleX = v.CenterX;
        v.circleY = v.CenterY;
    } else {
        v.circleX = v.preX;
        v.circleY = v.preY;
    }

    // 2. Advance before computing, so a run's first point is one step along.
    v.ice = v.ice + v.eyeStep;
    v.j = v.j + v.eyeStep;
    v.radius = v.radius + v.progression;

    // 3, 4. The point.
    applyFunction(v.theDew, v.radius, v.ice, v.CenterX, v.X);
    applyFunction(v.theDewette, v.radius, v.j, v.CenterY, v.Y);

    // 5. Colour, in this order: red, blue, green, all from sin(ice).
    const double sinIce = std::sin(v.ice);
    applyComponent(v.redFun, sinIce, v.red);
    applyComponent(v.blueFun, sinIce, v.blue);
    applyComponent(v.greenFun, sinIce, v.green);

    // 6. Lower bound.
    applyLowerBound(v.X, v.radius);
    applyLowerBound(v.Y, v.radius);

    // 7. Draw.
    const Colour colour = packColour(v.red, v.green, v.blue);
    if (v.Means == "point")
        surface.setPoint(toSingle(v.X), toSingle(v.Y), colour);
    else if (v.Means == "line" && !v.firstLine)
        surface.drawLine(toSingle(v.X), toSingle(v.Y), toSingle(v.circleX), toSingle(v.circleY), colour);
    else if (v.Means == "circle")
        surface.drawCircle(toSingle(v.X), toSingle(v.Y), toSingle(v.circleRadius), colour);

    // 8. The current point becomes the previous one.
    v.firstLine = false;
    v.preX = v.X;
    v.preY = v.Y;
}

} // namespace engine
