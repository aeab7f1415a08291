#include "engine/finished.h"
#include "engine/pattern.h"
#include "engine/patternsettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A 1024 x 768 pixel canvas at 15 twips per pixel, centre (7680, 5760).
constexpr double width = 15360;
constexpr double height = 11520;
// What a one-pixel pen may light beyond its figure, as the canvas allows
// for it: three pixels.
constexpr double penReach = 45;

engine::CanvasExtent canvas(double reach = penReach)
{
    return {-reach, -reach, width + reach, height + reach};
}

// Fails the test at the first primitive that reaches the canvas widened by
// the pen, or that cannot be placed.
class CanvasWatch : public engine::Surface
{
public:
    std::uint64_t touches = 0;

    void clear(engine::Colour) override { }
    void setPoint(float x, float y, engine::Colour) override { check(x, y, 0); }
    void drawLine(float x1, float y1, float x2, float y2, engine::Colour) override
    {
        // Clipped to the widened canvas (Liang-Barsky): anything left
        // touches it.
        const double dx = double(x2) - x1;
        const double dy = double(y2) - y1;
        double t0 = 0;
        double t1 = 1;
        const double p[] = {-dx, dx, -dy, dy};
        const double q[] = {x1 + penReach, width + penReach - x1, y1 + penReach, height + penReach - y1};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (!(q[i] >= 0))
                    return;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        if (!(t0 > t1))
            ++touches;
    }
    void drawCircle(float x, float y, float r, engine::Colour) override { check(x, y, std::fabs(r)); }

private:
    void check(double x, double y, double reach)
    {
        const double dx = std::max({-penReach - x, x - width - penReach, 0.0});
        const double dy = std::max({-penReach - y, y - height - penReach, 0.0});
        if (!(std::hypot(dx, dy) > reach))
            ++touches;
    }
};

engine::PatternVariables designTime()
{
    engine::PatternVariables v;
    v.CenterX = 7680;
    v.CenterY = 5760;
    applySettings(PatternSettings(), v);
    return v;
}

// The variables to the bit, so that undefined values compare too.
std::string bits(const engine::PatternVariables &v)
{
    std::string out;
    char text[64];
    for (const double d : {v.radius, v.X, v.Y, v.preX, v.preY, v.circleX, v.circleY, v.circleRadius, v.j, v.eyeStep,
                           v.progression, v.ice}) {
        std::snprintf(text, sizeof text, "%a ", d);
        out += text;
    }
    for (const int i : {v.CenterX, v.CenterY, v.red, v.green, v.blue, v.redFun, v.greenFun, v.blueFun})
        out += std::to_string(i) + " ";
    return out + v.Means + v.theDew + v.theDewette + (v.circleStationary ? "1" : "0") + (v.firstLine ? "1" : "0");
}

struct Case
{
    const char *name;
    std::function<void(engine::PatternVariables &)> change;
    // Steps run before the question is asked.
    std::uint64_t after;
    bool finished;
};

// Cases where every later step stays off the canvas (finished), and where
// some later step comes back on it, or may: the predicate must then say no.
const Case cases[] = {
    // The ring leaves a 1024 x 768 canvas once its radius passes the half
    // diagonal, 9600 twips: about 860,000 steps.
    {"design-time, while the ring is on the canvas", [](auto &) {}, 1000, false},
    {"design-time, the ring just beyond the corners", [](auto &) {}, 850'000, false},
    {"design-time, the ring gone", [](auto &) {}, 900'000, true},
    {"a fixed ring on the canvas (progression 0)", [](auto &v) { v.progression = 0; }, 10, false},
    {"a fixed ring beyond the canvas",
     [](auto &v) {
         v.progression = 0;
         v.radius = 20000;
     },
     10, true},
    {"a ring coming back (negative progression)",
     [](auto &v) {
         v.radius = 20000;
         v.progression = -0.01;
     },
     10, false},
    // With the design-time angles (j = ice - 1.57078), cos(ice) and
    // sin(j) = -cos(ice) nearly: a line through the centre.
    {"cosine and sine at the design-time angles",
     [](auto &v) {
         v.theDew = "cos";
         v.radius = 20000;
     },
     10, false},
    // Equal angles put sin/sin on the diagonal through the centre.
    {"sin/sin at equal angles (a line through the centre)",
     [](auto &v) {
         v.ice = 0;
         v.radius = 1e6;
     },
     10, false},
    {"sin/cos at equal angles, the ring gone",
     [](auto &v) {
         v.ice = 0;
         v.theDewette = "cos";
         v.radius = 1e6;
     },
     10, true},
    // tan sweeps through 0 on every turn.
    {"tan on x",
     [](auto &v) {
         v.theDew = "tan";
         v.radius = 1e6;
     },
     10, false},
    {"tan/tan",
     [](auto &v) {
         v.theDew = v.theDewette = "tan";
         v.radius = 1e9;
     },
     10, false},
    // A negative radius puts almost every coordinate below -radius, and the
    // lower bound sends it to 0, the canvas's edge.
    {"negative radius growing more negative",
     [](auto &v) {
         v.radius = -1e6;
         v.progression = -0.01;
     },
     10, false},
    {"lines bound to the centre",
     [](auto &v) {
         v.Means = "line";
         v.circleStationary = true;
         v.radius = 1e6;
     },
     10, false},
    {"free lines far out",
     [](auto &v) {
         v.Means = "line";
         v.radius = 1e6;
     },
     10, true},
    // A run's first step draws no line, so its start at the centre is
    // never joined.
    {"free lines, before the first step",
     [](auto &v) {
         v.Means = "line";
         v.radius = 1e6;
     },
     0, true},
    // Consecutive points nearly opposite: every chord crosses the middle.
    {"free lines with an angle step near pi",
     [](auto &v) {
         v.Means = "line";
         v.radius = 1e6;
         v.eyeStep = 3.1;
     },
     10, false},
    {"circles far out",
     [](auto &v) {
         v.Means = "circle";
         v.radius = 1e6;
     },
     10, true},
    {"circles that reach back over the canvas",
     [](auto &v) {
         v.Means = "circle";
         v.radius = 1e6;
         v.circleRadius = 1e6;
     },
     10, false},
    {"circles of a radius that is not a number",
     [](auto &v) {
         v.Means = "circle";
         v.radius = 1e6;
         v.circleRadius = nan;
     },
     10, false},
    {"an angle step of 0, moving outwards",
     [](auto &v) {
         v.eyeStep = 0;
         v.radius = 20000;
     },
     10, true},
    {"an angle step of 0, moving inwards",
     [](auto &v) {
         v.eyeStep = 0;
         v.radius = 20000;
         v.progression = -1;
     },
     10, false},
    // An unknown x key keeps x at the centre: the points run up and down
    // the middle column.
    {"an unknown x key",
     [](auto &v) {
         v.theDew = "sine";
         v.radius = 1e6;
     },
     10, false},
    {"a mode that draws nothing", [](auto &v) { v.Means = "dot"; }, 10, true},
    {"a radius that is not a number", [](auto &v) { v.radius = nan; }, 10, false},
    {"an infinite radius", [](auto &v) { v.radius = inf; }, 10, false},
    {"an angle step that is not finite",
     [](auto &v) {
         v.radius = 1e6;
         v.eyeStep = inf;
     },
     10, false},
    {"an infinite angle",
     [](auto &v) {
         v.radius = 1e6;
         v.ice = inf;
     },
     10, false},
};

class FinishedTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(FinishedTable, SaysFinishedOnlyWhenNoLaterStepReachesTheCanvas)
{
    const Case &c = GetParam();
    engine::PatternVariables v = designTime();
    c.change(v);
    CanvasWatch watch;
    engine::startRun(v, watch);
    for (std::uint64_t i = 0; i < c.after; ++i)
        engine::step(v, watch);
    const std::string before = bits(v);
    EXPECT_EQ(engine::canvasFinished(v, canvas()), c.finished);
    EXPECT_EQ(bits(v), before) << "the question changed the run";
    if (c.finished) {
        // The next million steps bear it out.
        watch.touches = 0;
        for (int i = 0; i < 1'000'000; ++i)
            engine::step(v, watch);
        EXPECT_EQ(watch.touches, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FinishedTable, ::testing::ValuesIn(cases), [](const auto &info) {
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A point that stays just beyond the canvas's last column, nearer than a
// wide pen reaches: finished only for an extent that leaves the pen out.
TEST(Finished, ThePensReachCounts)
{
    engine::PatternVariables v = designTime();
    v.eyeStep = 0;
    v.progression = 0;
    v.ice = std::numbers::pi / 2; // sin(ice) = 1: x = radius + centre
    v.radius = width - v.CenterX + 20;
    CanvasWatch watch;
    engine::startRun(v, watch);
    engine::step(v, watch);
    EXPECT_FALSE(engine::canvasFinished(v, canvas(45)));
    EXPECT_TRUE(engine::canvasFinished(v, canvas(10)));
}

// The ring's question is asked while it is still on the canvas, over and
// over as the run goes on, and the answer turns once, when it has left.
TEST(Finished, TheDesignTimeRingFinishesOnceItHasLeft)
{
    engine::PatternVariables v = designTime();
    CanvasWatch watch;
    engine::startRun(v, watch);
    std::uint64_t steps = 0;
    std::uint64_t lastTouch = 0;
    while (steps < 2'000'000 && !engine::canvasFinished(v, canvas())) {
        for (int i = 0; i < 10'000; ++i) {
            const std::uint64_t before = watch.touches;
            engine::step(v, watch);
            ++steps;
            if (watch.touches != before)
                lastTouch = steps;
        }
    }
    EXPECT_LT(steps, 2'000'000u) << "never finished";
    // Found within one batch of the last step that reached the canvas.
    EXPECT_GT(lastTouch, 800'000u);
    EXPECT_LE(steps - lastTouch, 20'000u);
}

} // namespace
