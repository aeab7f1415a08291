/*
 * Runs the pattern engine one step at a time and checks both what it computes and what it draws. A
 * test changes some variables, calls startRun, which puts the point back at the centre and clears
 * the surface, and then calls step, which advances the angles and the radius, moves the point,
 * sets the colour and draws at most one primitive. The same PatternVariables hold the settings and
 * the running state, so a value that startRun overwrites has to be set after it, and loops over
 * cases begin from fresh defaults.
 */
#include "engine/pattern.h"
#include "engine/patternsettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Remembers every primitive the engine draws.
struct Call
{
    std::string kind; // "clear", "point", "line", "circle"
    // Coordinates in the order passed, then a circle's radius. They arrive in single precision
    // while the engine keeps doubles, so tests compare them with float(v.X) and the like.
    std::vector<float> args;
    engine::Colour colour = 0;
};

class RecordingSurface : public engine::Surface
{
public:
    std::vector<Call> calls;

    void clear(engine::Colour background) override { calls.push_back({"clear", {}, background}); }
    void setPoint(float x, float y, engine::Colour c) override { calls.push_back({"point", {x, y}, c}); }
    void drawLine(float x1, float y1, float x2, float y2, engine::Colour c) override
    {
        calls.push_back({"line", {x1, y1, x2, y2}, c});
    }
    void drawCircle(float x, float y, float r, engine::Colour c) override { calls.push_back({"circle", {x, y, r}, c}); }
};

// The dialog's design-time settings on a 1024 x 768 pixel screen at 15 twips
// per pixel.
engine::PatternVariables defaults()
{
    engine::PatternVariables v;
    // Half of 1024 pixels times 15 is 7680, and half of 768 times 15 is 5760.
    v.CenterX = 7680;
    v.CenterY = 5760;
    applySettings(PatternSettings(), v);
    return v;
}

// Each test gets its own variables and surface. drawn() drops the first recorded call, so it needs
// a start() since the calls were last emptied; otherwise it would drop a drawing call, or step
// past the end of an empty list.
class PatternTest : public ::testing::Test
{
protected:
    engine::PatternVariables v = defaults();
    RecordingSurface surface;

    void start() { engine::startRun(v, surface); }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            engine::step(v, surface);
    }
    // The drawing calls after the start of the run's clear.
    std::vector<Call> drawn() const { return {surface.calls.begin() + 1, surface.calls.end()}; }
};

TEST_F(PatternTest, StartResetsThePointClearsToBlackAndHalvesTheAngle)
{
    // None of these is a value the start should produce, so a field it left alone would show.
    v.X = 1;
    v.Y = 2;
    v.preX = 3;
    v.preY = 4;
    v.j = 99;
    start();
    EXPECT_TRUE(v.firstLine);
    EXPECT_EQ(v.X, 7680);
    EXPECT_EQ(v.Y, 5760);
    EXPECT_EQ(v.preX, 7680);
    EXPECT_EQ(v.preY, 5760);
    EXPECT_DOUBLE_EQ(v.j, 1.57078);
    ASSERT_EQ(surface.calls.size(), 1u);
    EXPECT_EQ(surface.calls[0].kind, "clear");
    EXPECT_EQ(surface.calls[0].colour, 0);
}

// The worked example, to the printed digits (three decimals: 0.0005).
TEST_F(PatternTest, WorkedExampleFirstThreeSteps)
{
    struct Expected
    {
        double X, Y;
        int red;
    };
    // Step 1 by hand: ice goes from 3.14156 to 3.24156, j from 1.57078 to 1.67078 and radius from
    // 1000 to 1000.01. X = 1000.01 * sin(3.24156) + 7680 = 7580.198, and Y uses j in the same way.
    // Red is 255 * |sin(3.24156)| = 25.45, rounded to 25.
    const Expected expected[] = {{7580.198, 6755.016, 25}, {7481.359, 6740.089, 51}, {7384.502, 6715.370, 75}};
    start();
    for (int n = 0; n < 3; ++n) {
        steps(1);
        SCOPED_TRACE("step " + std::to_string(n + 1));
        EXPECT_NEAR(v.X, expected[n].X, 0.0005);
        EXPECT_NEAR(v.Y, expected[n].Y, 0.0005);
        EXPECT_EQ(v.red, expected[n].red);
        EXPECT_EQ(v.green, 0);
        EXPECT_EQ(v.blue, 0);
        EXPECT_EQ(v.preX, v.X);
        EXPECT_EQ(v.preY, v.Y);
        const Call &last = surface.calls.back();
        EXPECT_EQ(last.kind, "point");
        EXPECT_EQ(last.args[0], float(v.X));
        EXPECT_EQ(last.args[1], float(v.Y));
        EXPECT_EQ(last.colour, expected[n].red);
    }
    EXPECT_NEAR(v.ice, 3.14156 + 0.3, 1e-12);
    EXPECT_NEAR(v.j, 1.57078 + 0.3, 1e-12);
    EXPECT_NEAR(v.radius, 1000.03, 1e-9);
}

TEST_F(PatternTest, LineModeSkipsTheFirstStepThenJoinsThePreviousPoint)
{
    v.Means = "line";
    start();
    steps(1);
    EXPECT_TRUE(drawn().empty());
    EXPECT_FALSE(v.firstLine);
    const double firstX = v.X;
    const double firstY = v.Y;
    steps(1);
    ASSERT_EQ(drawn().size(), 1u);
    // Taken as a copy: drawn() returns a temporary list, and a reference to its element would
    // dangle after this line.
    const Call line = drawn()[0];
    EXPECT_EQ(line.kind, "line");
    EXPECT_EQ(line.args[0], float(v.X));
    EXPECT_EQ(line.args[1], float(v.Y));
    EXPECT_EQ(line.args[2], float(firstX));
    EXPECT_EQ(line.args[3], float(firstY));
}

// Three steps give two lines, because the first step draws none in this mode either. Free lines
// would end at the previous point instead of the centre.
TEST_F(PatternTest, BoundLinesRunBackToTheCentre)
{
    v.Means = "line";
    v.circleStationary = true;
    start();
    steps(3);
    ASSERT_EQ(drawn().size(), 2u);
    for (const Call &line : drawn()) {
        EXPECT_EQ(line.args[2], 7680.0f);
        EXPECT_EQ(line.args[3], 5760.0f);
    }
}

TEST_F(PatternTest, ARestartedRunDrawsNoLineInItsFirstStep)
{
    v.Means = "line";
    start();
    steps(5);
    surface.calls.clear();
    start();
    steps(1);
    ASSERT_EQ(surface.calls.size(), 1u); // only the clear
}

TEST_F(PatternTest, EachModeDrawsItsPrimitive)
{
    struct Case
    {
        const char *means;
        bool stationary;
        std::vector<std::string> kinds; // over two steps
    };
    // Names match exactly, case included, and an unknown one draws nothing without failing. Line
    // mode shows one call for two steps because its first step only records a point.
    const Case cases[] = {
        {"point", false, {"point", "point"}},
        {"point", true, {"point", "point"}},
        {"circle", false, {"circle", "circle"}},
        {"circle", true, {"circle", "circle"}},
        {"line", false, {"line"}},
        {"Point", false, {}},
        {"", false, {}},
        {"circles", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("mode '") + c.means + "'");
        v = defaults();
        // Without this, drawn() would skip the first case's clear and report the later ones as
        // drawing.
        surface.calls.clear();
        v.Means = c.means;
        v.circleStationary = c.stationary;
        start();
        steps(2);
        std::vector<std::string> kinds;
        for (const Call &call : drawn())
            kinds.push_back(call.kind);
        EXPECT_EQ(kinds, c.kinds);
    }
}

TEST_F(PatternTest, CirclesAreCentredOnThePointWithTheCircleRadius)
{
    v.Means = "circle";
    v.circleRadius = 250.5;
    start();
    steps(1);
    const Call circle = drawn().at(0);
    EXPECT_EQ(circle.args[0], float(v.X));
    EXPECT_EQ(circle.args[1], float(v.Y));
    EXPECT_EQ(circle.args[2], 250.5f);
}

TEST_F(PatternTest, FunctionKeysPickTheTrigFunctionPerAxis)
{
    struct Case
    {
        const char *key;
        double (*fn)(double);
    };
    const Case cases[] = {{"sin", [](double a) { return std::sin(a); }},
                          {"cos", [](double a) { return std::cos(a); }},
                          {"tan", [](double a) { return std::tan(a); }}};
    for (const auto &cx : cases) {
        for (const auto &cy : cases) {
            SCOPED_TRACE(std::string(cx.key) + "/" + cy.key);
            v = defaults();
            v.theDew = cx.key;
            v.theDewette = cy.key;
            v.ice = 0.3;
            start();
            steps(1);
            // The step advances before it evaluates: ice 0.3 becomes 0.4, j starts at 0.15 and
            // becomes 0.25, and radius 1000 becomes 1000.01.
            EXPECT_DOUBLE_EQ(v.X, 1000.01 * cx.fn(0.4) + 7680);
            EXPECT_DOUBLE_EQ(v.Y, 1000.01 * cy.fn(0.25) + 5760);
        }
    }
}

TEST_F(PatternTest, AnUnknownFunctionKeyLeavesTheCoordinateWhereItWas)
{
    // The coordinate is kept, not recomputed, so it stays at the centre where startRun put it.
    // 7680 and 5760 lie above -radius, so the lower bound does not interfere.
    for (const char *key : {"Sin", "SIN", "sine", "", "tan "}) {
        SCOPED_TRACE(std::string("key '") + key + "'");
        v = defaults();
        v.theDew = key;
        v.theDewette = key;
        start();
        steps(10);
        EXPECT_EQ(v.X, 7680);
        EXPECT_EQ(v.Y, 5760);
    }
}

TEST_F(PatternTest, ColourFollowsTheSineOfTheXAngle)
{
    v.redFun = 200;
    v.greenFun = 100;
    v.blueFun = 50;
    v.theDewette = "cos";               // the y function does not matter
    v.ice = std::numbers::pi / 2 - 0.1; // one step lands on pi/2, where sin is 1
    start();
    steps(1);
    EXPECT_EQ(v.red, 200);
    EXPECT_EQ(v.green, 100);
    EXPECT_EQ(v.blue, 50);
    EXPECT_EQ(drawn().at(0).colour, 200 + 256 * 100 + 65536 * 50);
}

// Each component is rounded to the nearest integer, halves to the even
// neighbour: strengths times a sine of exactly one half land on halves.
TEST_F(PatternTest, ColourComponentsRoundHalvesToTheEvenNeighbour)
{
    // An x angle whose sine is exactly 0.5: asin(0.5) or a few units in the
    // last place beside it.
    double half = std::asin(0.5);
    double up = half;
    double down = half;
    // Searches outwards one representable value at a time on both sides. When up misses, half
    // takes down, and the loop condition is what tests that one.
    for (int ulps = 1; ulps <= 8 && std::sin(half) != 0.5; ++ulps) {
        up = std::nextafter(up, 1.0);
        down = std::nextafter(down, 0.0);
        half = std::sin(up) == 0.5 ? up : down;
    }
    ASSERT_EQ(std::sin(half), 0.5) << "no angle near asin(0.5) has a sine of exactly 0.5";
    struct Case
    {
        std::int16_t strength;
        std::int16_t component; // round(strength / 2), halves to even
    };
    // Strength 5 gives 2.5 and must become 2, where rounding halves up would give 3; 255 gives
    // 127.5 and becomes 128. Strength 4 is the plain case without a half.
    const Case cases[] = {{1, 0}, {3, 2}, {5, 2}, {7, 4}, {9, 4}, {255, 128}, {4, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE("strength " + std::to_string(c.strength));
        v = defaults();
        v.eyeStep = 0; // the step leaves the angle exactly where it is
        v.ice = half;
        v.redFun = v.greenFun = v.blueFun = c.strength;
        start();
        steps(1);
        EXPECT_EQ(v.red, c.component);
        EXPECT_EQ(v.green, c.component);
        EXPECT_EQ(v.blue, c.component);
    }
}

TEST_F(PatternTest, AColourThatDoesNotFitOrIsUndefinedKeepsItsComponent)
{
    v.red = 7;
    v.green = 8;
    v.blue = 9;
    v.redFun = -32768;  // |−32768 * 1| = 32768 does not fit 16 bits
    v.greenFun = 32767; // fits
    v.blueFun = 0;
    v.ice = std::numbers::pi / 2;
    v.eyeStep = 0;
    start();
    steps(1);
    EXPECT_EQ(v.red, 7);
    EXPECT_EQ(v.green, 32767);
    EXPECT_EQ(v.blue, 0);

    // sin(infinity) has no value: every component stays.
    v.ice = inf;
    // 255 would fit, so only the undefined sine can keep red at 7 and green at 32767. It also
    // shows that a new start leaves the colour components alone.
    v.redFun = 255;
    v.greenFun = 255;
    start();
    steps(1);
    EXPECT_EQ(v.red, 7);
    EXPECT_EQ(v.green, 32767);
    EXPECT_EQ(v.blue, 0);
}

TEST_F(PatternTest, LowerBoundResetsCoordinatesStrictlyBelowMinusRadius)
{
    // An unknown x key holds X where it was put, so the bound can be probed.
    struct Case
    {
        const char *name;
        double x;
        double radius; // after the step's advance (progression 0)
        double expected;
    };
    // The two undefined rows pull in opposite directions: a NaN coordinate is kept, but a NaN
    // radius sends even 5 to 0. Neither a plain x < -radius nor its negated opposite gives both
    // results, so rewriting the comparison can break one of them.
    const Case cases[] = {
        {"below", -1001, 1000, 0},
        {"at the bound", -1000, 1000, -1000},
        {"above", -999, 1000, -999},
        {"negative radius", -1, -5, 0}, // bound is +5
        {"undefined coordinate", nan, 1000, nan},
        {"minus infinity", -inf, 1000, 0},
        {"minus infinity, infinite radius", -inf, inf, -inf},
        {"undefined radius", 5, nan, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        v = defaults();
        v.theDew = "none";
        v.progression = 0;
        v.radius = c.radius;
        start();
        // Set after start(), which would otherwise put X back at the centre.
        v.X = c.x;
        steps(1);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(v.X));
        else
            EXPECT_EQ(v.X, c.expected);
    }
}

TEST_F(PatternTest, TheYBoundFollowsTheXBound)
{
    v.theDew = "none";
    v.theDewette = "none";
    v.progression = 0;
    start();
    v.X = -5000;
    v.Y = -5000;
    steps(1);
    EXPECT_EQ(v.X, 0);
    EXPECT_EQ(v.Y, 0);
}

TEST_F(PatternTest, HugeValuesReachTheSurfaceAsInfinitiesAndTheRunGoesOn)
{
    v.radius = 1e308;
    v.progression = 1e308; // the radius overflows to infinity at once
    v.Means = "circle";
    v.circleRadius = 1e39; // beyond single precision
    start();
    steps(3);
    ASSERT_EQ(drawn().size(), 3u);
    for (const Call &c : drawn()) {
        // An infinite radius times a sine gives an infinite coordinate. The lower bound does not
        // reset minus infinity, since it is not below minus the infinite radius.
        EXPECT_FALSE(std::isfinite(c.args[0]) && std::isfinite(c.args[1]));
        EXPECT_EQ(c.args[2], std::numeric_limits<float>::infinity());
    }
}

// With both angles fixed at 0.7 and 0.35, the offsets from the centre are the radius times two
// constants. The radius is 1010 after one step and 1060 after six, so the offset grows from about
// (651, 346) to (683, 363) along one ray.
TEST_F(PatternTest, ZeroStepMovesStraightOutwards)
{
    v.eyeStep = 0;
    v.ice = 0.7;
    v.progression = 10;
    start();
    steps(1);
    const double x1 = v.X - 7680, y1 = v.Y - 5760;
    steps(5);
    const double x2 = v.X - 7680, y2 = v.Y - 5760;
    // Same direction, larger distance.
    EXPECT_NEAR(std::atan2(y1, x1), std::atan2(y2, x2), 1e-12);
    EXPECT_GT(std::hypot(x2, y2), std::hypot(x1, y1));
}

} // namespace
