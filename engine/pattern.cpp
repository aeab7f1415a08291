#include "engine/pattern.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace engine {
namespace {

constexpr Colour black = 0;

// Whether a key is exactly `name`: its length decides most comparisons at
// once, and the characters are compared without a call.
template<std::size_t N>
bool is(const std::string &key, const char (&name)[N])
{
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// Sets out to the coordinate the function key gives; an unknown key leaves it
// where it was. Keys compare exactly. sine is sin(angle), which the step
// needs for the colour anyway and so computes once.
void applyFunction(const std::string &key, double radius, double angle, double sine, double centre, double &out)
{
    if (is(key, "sin"))
        out = radius * sine + centre;
    else if (is(key, "tan"))
        out = radius * std::tan(angle) + centre;
    else if (is(key, "cos"))
        out = radius * std::cos(angle) + centre;
}

// round(|strength * sin(ice)|) into component; a value that is not finite or
// does not fit 16 bits leaves the component as it was.
void applyComponent(std::int16_t strength, double sinIce, std::int16_t &component)
{
    storeInt16(std::fabs(strength * sinIce), component);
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

    // 3, 4. The point. The y function needs the sine of j only for "sin".
    const double sinIce = std::sin(v.ice);
    applyFunction(v.theDew, v.radius, v.ice, sinIce, v.CenterX, v.X);
    const bool ySine = is(v.theDewette, "sin");
    applyFunction(v.theDewette, v.radius, v.j, ySine ? std::sin(v.j) : 0.0, v.CenterY, v.Y);

    // 5. Colour, in this order: red, blue, green, all from sin(ice).
    applyComponent(v.redFun, sinIce, v.red);
    applyComponent(v.blueFun, sinIce, v.blue);
    applyComponent(v.greenFun, sinIce, v.green);

    // 6. Lower bound.
    applyLowerBound(v.X, v.radius);
    applyLowerBound(v.Y, v.radius);

    // 7. Draw.
    const Colour colour = packColour(v.red, v.green, v.blue);
    if (is(v.Means, "point"))
        surface.setPoint(toSingle(v.X), toSingle(v.Y), colour);
    else if (is(v.Means, "line") && !v.firstLine)
        surface.drawLine(toSingle(v.X), toSingle(v.Y), toSingle(v.circleX), toSingle(v.circleY), colour);
    else if (is(v.Means, "circle"))
        surface.drawCircle(toSingle(v.X), toSingle(v.Y), toSingle(v.circleRadius), colour);

    // 8. The current point becomes the previous one.
    v.firstLine = false;
    v.preX = v.X;
    v.preY = v.Y;
}

} // namespace engine
