#include "bench/stepbench.h"

#include "engine/pattern.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

class NoSurface final : public engine::Surface
{
public:
    void clear(engine::Colour) override { }
    void setPoint(float, float, engine::Colour) override { }
    void drawLine(float, float, float, float, engine::Colour) override { }
    void drawCircle(float, float, float, engine::Colour) override { }
};

engine::PatternVariables startOf(const PatternSettings &settings)
{
    engine::PatternVariables v;
    v.CenterX = 7680;
    v.CenterY = 5760;
    applySettings(settings, v);
    return v;
}

double engineSeconds(const PatternSettings &settings, std::uint64_t steps)
{
    engine::PatternVariables v = startOf(settings);
    NoSurface surface;
    engine::startRun(v, surface);
    const Clock::time_point start = Clock::now();
    for (std::uint64_t i = 0; i < steps; ++i)
        engine::step(v, surface);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The result is used, so no step can be left out.
    if (v.X == 1234.5)
        std::puts("");
    return seconds;
}

// Round half to even for 0 <= value < 2^52 in the default rounding mode.
double rounded(double value)
{
    constexpr double big = 0x1p52;
    return (value + big) - big;
}

// What a step has to compute and nothing else: both angles and the radius
// advanced, sin of each angle (the colour shares the x angle's), the two
// coordinates, three colour products and their roundings.
double plainSeconds(const PatternSettings &settings, std::uint64_t steps)
{
    const engine::PatternVariables start = startOf(settings);
    double ice = start.ice;
    double j = start.ice / 2;
    double radius = start.radius;
    const double eyeStep = start.eyeStep;
    const double progression = start.progression;
    const double cx = start.CenterX;
    const double cy = start.CenterY;
    const double red = start.redFun;
    const double green = start.greenFun;
    const double blue = start.blueFun;
    double sink = 0;
    const Clock::time_point begin = Clock::now();
    for (std::uint64_t i = 0; i < steps; ++i) {
        ice += eyeStep;
        j += eyeStep;
        radius += progression;
        const double s = std::sin(ice);
        const double x = radius * s + cx;
        const double y = radius * std::sin(j) + cy;
        const double colour
            = rounded(std::fabs(red * s)) + 256 * rounded(std::fabs(green * s)) + 65536 * rounded(std::fabs(blue * s));
        sink += float(x) + float(y) + colour;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (sink == 1234.5)
        std::puts("");
    return seconds;
}

} // namespace

StepFloor measureStepFloor(const PatternSettings &settings, std::uint64_t steps, int rounds)
{
    double engine = 0;
    double plain = 0;
    for (int i = 0; i < rounds; ++i) {
        const double e = engineSeconds(settings, steps);
        const double p = plainSeconds(settings, steps);
        engine = i == 0 ? e : std::min(engine, e);
        plain = i == 0 ? p : std::min(plain, p);
    }
    return {double(steps) / engine, double(steps) / plain};
}

} // namespace bench
