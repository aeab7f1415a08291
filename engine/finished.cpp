#include "engine/finished.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace engine {
namespace {

constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

// Rounds of the look-ahead (a stretch, or a step run exactly) before it
// gives up. The design-time settings take about 600: the angles and the
// radius pass about 50 binary orders of magnitude each before they stop,
// with a few exact steps at each boundary.
constexpr int maxRounds = 4096;

// A relative slack far above every rounding the bounds below allow for:
// sin, cos (glibc: under one unit in the last place), products, sums, and
// the single precision the surface gets (2^-24).
constexpr double slack = 0x1p-20;

// What a step hands the surface, seen from the canvas: whether a primitive
// may touch the extent. Non-finite and doubtful figures count as touching.
class Probe final : public Surface
{
public:
    explicit Probe(const CanvasExtent &extent)
        : m_e(extent)
    {
    }

    bool touched = false;

    void clear(Colour) override { touched = true; }
    void setPoint(float x, float y, Colour) override { touched = touched || !outside(x, y, 0); }
    void drawLine(float x1, float y1, float x2, float y2, Colour) override
    {
        touched = touched || !outside(x1, y1, x2, y2);
    }
    void drawCircle(float x, float y, float radius, Colour) override
    {
        // The outline lies within |radius| of its centre.
        touched = touched || !std::isfinite(radius) || !outside(x, y, std::fabs(double(radius)));
    }

private:
    // Every point within reach of (x, y) lies outside the extent.
    bool outside(double x, double y, double reach) const
    {
        if (std::isnan(x) || std::isnan(y))
            return false;
        const double dx = std::max({m_e.left - x, x - m_e.right, 0.0});
        const double dy = std::max({m_e.top - y, y - m_e.bottom, 0.0});
        return std::hypot(dx, dy) * (1 - slack) > reach;
    }

    // The segment from (x1, y1) to (x2, y2) misses the extent: both ends
    // beyond one of its sides, or all four corners on one side of the line.
    bool outside(double x1, double y1, double x2, double y2) const
    {
        if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
            return false;
        if ((x1 < m_e.left && x2 < m_e.left) || (x1 > m_e.right && x2 > m_e.right) || (y1 < m_e.top && y2 < m_e.top)
            || (y1 > m_e.bottom && y2 > m_e.bottom))
            return true;
        const double dx = x2 - x1;
        const double dy = y2 - y1;
        int side = 0;
        for (const double cx : {m_e.left, m_e.right}) {
            for (const double cy : {m_e.top, m_e.bottom}) {
                const double a = dx * (cy - y1);
                const double b = dy * (cx - x1);
                const double cross = a - b;
                // Beyond what rounding can flip.
                const double doubt = slack * (std::fabs(a) + std::fabs(b));
                const int s = cross > doubt ? 1 : cross < -doubt ? -1 : 0;
                if (s == 0 || (side != 0 && s != side))
                    return false;
                side = s;
            }
        }
        return true;
    }

    const CanvasExtent &m_e;
};

// A surface that keeps nothing: for a step the look-ahead only needs the
// state of.
class Nothing final : public Surface
{
public:
    void clear(Colour) override { }
    void setPoint(float, float, Colour) override { }
    void drawLine(float, float, float, float, Colour) override { }
    void drawCircle(float, float, float, Colour) override { }
};

// How x = x + e goes on from x: `steps` additions ahead each give exactly
// x + delta, their result in x's binary order of magnitude; `never` when
// x + e == x, so x stays put for ever; 0 when no addition can be vouched
// for (x zero, subnormal or not finite, e not finite, a halfway increment
// whose rounding alternates).
struct Run
{
    double delta = 0;
    std::uint64_t steps = 0;
};

Run runOf(double x, double e)
{
    if (x + e == x)
        return {0, never};
    if (!std::isfinite(x) || !std::isfinite(e) || std::fabs(x) < std::numeric_limits<double>::min())
        return {};
    // The binade [lo, hi) of |x|, whose doubles are the multiples of u.
    const int exponent = std::ilogb(x);
    const double lo = std::ldexp(1.0, exponent);
    const double hi = 2 * lo;
    const double u = std::ldexp(1.0, exponent - 52);
    const double t = e / u; // exact: u is a power of two
    if (!std::isfinite(t) || std::fabs(t) >= 0x1p52)
        return {};
    const double whole = std::floor(t);
    const double fraction = t - whole;
    if (fraction == 0.5)
        return {};
    // Inside the binade every sum rounds to the nearest multiple of u: the
    // same increment whatever x is.
    const double delta = (fraction < 0.5 ? whole : whole + 1) * u;
    if (delta == 0)
        return {};
    // An addition from y is regular while y + e stays in [lo, hi - u/2)
    // (mirrored for negative x); y = x + i * delta grows monotonically, so
    // the count is a quotient, taken four short of it against its rounding
    // (two roundings of at most u each, over a delta of at least u).
    const double top = hi - u / 2;
    double room = 0;
    if (x > 0)
        room = delta > 0 ? (top - x - e) / delta : (x + e - lo) / -delta;
    else
        room = delta < 0 ? (top + x + e) / -delta : (-lo - x - e) / delta;
    if (!(room >= 5))
        return {delta, 0};
    return {delta, static_cast<std::uint64_t>(std::floor(room) - 4)};
}

enum class Axis { sine, cosine, tangent, none };

Axis axisOf(const std::string &key)
{
    if (key == "sin")
        return Axis::sine;
    if (key == "cos")
        return Axis::cosine;
    if (key == "tan")
        return Axis::tangent;
    return Axis::none;
}

// The smallest 1 - |cos d| for d in [from, to], or 0 when it cannot be
// bounded away from 0 (the interval holds a multiple of pi, or is too far
// out for its multiples of pi to be told apart).
double phaseFloor(double from, double to)
{
    if (!(from <= to) || to - from >= std::numbers::pi || std::fabs(from) > 0x1p20 || std::fabs(to) > 0x1p20)
        return 0;
    if (std::floor(from / std::numbers::pi) != std::floor(to / std::numbers::pi))
        return 0;
    const double floor = 1 - std::max(std::fabs(std::cos(from)), std::fabs(std::cos(to)));
    return floor > 1e-9 ? floor - 1e-12 : 0;
}

// One coordinate over a stretch of steps 0..K.
struct AxisRange
{
    bool known = false; // lo..hi bounds every value of it (no moving angle)
    double lo = 0;
    double hi = 0;
};

// The coordinate of an axis over the stretch, where it follows from its two
// ends: an unknown key leaves it put, and a stalled angle makes it
// r * f + centre for one f, monotonic in r, as is its single precision. A
// lower bound that could reset it (a value below -radius) leaves it unknown.
AxisRange rangeOf(Axis axis, bool angleStalled, double angle, double first, double last)
{
    if (axis == Axis::none) {
        // Never below 0, so never below -radius: it stays where it is.
        if (!(first >= 0) || first != last)
            return {};
        return {true, double(toSingle(first)), double(toSingle(first))};
    }
    if (!angleStalled)
        return {};
    // A value of at least -1 keeps r * f + centre at or above -r.
    if (axis == Axis::tangent && !(std::tan(angle) >= -1))
        return {};
    const double a = toSingle(first);
    const double b = toSingle(last);
    return {true, std::min(a, b), std::max(a, b)};
}

// Steps 1..K of a stretch, each adding ice, j and radius their deltas
// exactly, from `first` (step 0, already checked) to `last` (step K), draw
// nothing on the extent.
bool stretchDrawsNothing(const PatternVariables &first, const PatternVariables &last, const Run &ice, const Run &j,
                         const Run &radius, std::uint64_t K, const CanvasExtent &extent)
{
    const Axis ax = axisOf(first.theDew);
    const Axis ay = axisOf(first.theDewette);
    const bool line = first.Means == "line";
    const bool circle = first.Means == "circle";
    if (line && first.circleStationary)
        return false;
    const double reach = circle ? std::fabs(double(toSingle(first.circleRadius))) : 0;
    if (!std::isfinite(reach))
        return false;
    // The lower bound never resets a coordinate r * f + centre with |f| <= 1,
    // r >= 0 and centre >= 0.
    const double r0 = first.radius;
    const double rK = last.radius;
    if (!(r0 >= 0 && rK >= 0) || first.CenterX < 0 || first.CenterY < 0)
        return false;

    // Either axis alone may keep everything beyond one side: lines join
    // points that are all beyond it.
    const AxisRange xs = rangeOf(ax, ice.steps == never, first.ice, first.X, last.X);
    if (xs.known && (xs.hi + reach < extent.left || xs.lo - reach > extent.right))
        return true;
    const AxisRange ys = rangeOf(ay, j.steps == never, first.j, first.Y, last.Y);
    if (ys.known && (ys.hi + reach < extent.top || ys.lo - reach > extent.bottom))
        return true;

    // Or the distance from the centre. With f(a) = sin(a + px) and
    // g(b) = sin(b + py), f^2 + g^2 >= 1 - |cos d| where d = b + py - a - px,
    // which moves linearly over the stretch.
    if (ax == Axis::tangent || ax == Axis::none || ay == Axis::tangent || ay == Axis::none)
        return false;
    const double quarter = std::numbers::pi / 2;
    const double shift = (ay == Axis::cosine ? quarter : 0) - (ax == Axis::cosine ? quarter : 0);
    const double gap = first.j - first.ice;
    // The rounding of gap, exactly (two-sum), and of the rest.
    const double minusIce = -first.ice;
    const double part = gap - first.j;
    const double gapError = (first.j - (gap - part)) + (minusIce - part);
    const double drift = double(K) * (j.delta - ice.delta);
    const double d0 = gap + shift;
    const double dK = d0 + drift;
    const double doubt = std::fabs(gapError) + 4e-16 * (std::fabs(d0) + std::fabs(drift) + 4);
    const double floor = phaseFloor(std::min(d0, dK) - doubt, std::max(d0, dK) + doubt);
    if (floor <= 1e-12)
        return false;
    const double rMin = std::min(r0, rK);
    const double rMax = std::max(r0, rK);
    const double cx = first.CenterX;
    const double cy = first.CenterY;
    // Each coordinate lies within slack * (r + centre) of r * f + centre.
    const double error = slack * (rMax + std::max(cx, cy) + 1);
    double nearest = rMin * std::sqrt(floor - 1e-12) - 2 * error;
    if (line) {
        // A segment between two points at least `nearest` from the centre,
        // `length` apart, comes no nearer than nearest - length / 2.
        const double angleStep = std::max(std::fabs(ice.delta), std::fabs(j.delta));
        const double length = std::sqrt(2.0) * (rMax * angleStep + std::fabs(radius.delta)) + 4 * error;
        nearest -= length / 2;
    }
    // The extent lies within `farthest` of the centre.
    const double farthest = std::hypot(std::max(std::fabs(extent.left - cx), std::fabs(extent.right - cx)),
                                       std::max(std::fabs(extent.top - cy), std::fabs(extent.bottom - cy)));
    return nearest * (1 - slack) > farthest + reach;
}

} // namespace

bool canvasFinished(const PatternVariables &start, const CanvasExtent &extent)
{
    const bool draws = start.Means == "point" || start.Means == "line" || start.Means == "circle";
    if (!draws)
        return true;
    PatternVariables v = start;
    Probe probe(extent);
    Nothing nothing;
    for (int round = 0; round < maxRounds; ++round) {
        step(v, probe);
        if (probe.touched)
            return false;
        const Run ice = runOf(v.ice, v.eyeStep);
        const Run j = runOf(v.j, v.eyeStep);
        const Run radius = runOf(v.radius, v.progression);
        if (ice.steps == never && j.steps == never && radius.steps == never) {
            // Every later step repeats the next one exactly.
            step(v, probe);
            return !probe.touched;
        }
        const std::uint64_t K = std::min({ice.steps, j.steps, radius.steps});
        if (K < 4)
            continue;
        // Step K exactly, from the state of step K - 1: the additions in
        // between are exact, as the runs vouch.
        PatternVariables last = v;
        const double ahead = double(K - 1);
        last.ice += ice.steps == never ? 0 : ahead * ice.delta;
        last.j += j.steps == never ? 0 : ahead * j.delta;
        last.radius += radius.steps == never ? 0 : ahead * radius.delta;
        step(last, nothing);
        if (!stretchDrawsNothing(v, last, ice, j, radius, K, extent))
            return false;
        v = std::move(last);
    }
    return false;
}

} // namespace engine
