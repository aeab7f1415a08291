#include "surface/raster.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace surface {
namespace {

bool finite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// floor() for values known to be above -8, as a plain conversion: the
// library call costs more than the rest of a thin line's pixel.
int floorNear(double v)
{
    return int(v + 8.0) - 8;
}

// floor() and ceil() by one conversion, for values within a few pixels of
// an image (at most 2^23 wide): shifted to positive numbers, where the
// conversion's truncation is floor(). The shift rounds away what lies below
// 2^-28 of a pixel, the same way wherever a figure lies.
constexpr double wholePixels = 1 << 24;
int floorShifted(double v)
{
    return int(v + wholePixels) - (1 << 24);
}
int ceilShifted(double v)
{
    return (1 << 24) - int(wholePixels - v);
}

// Four pixels, stored with one wide store where the processor has one.
struct Quad
{
    QRgb v[4];
};

// Stores colour into row[a..b], a <= b. Runs of an outline are mostly a
// pixel or two long, and those of a wide pen a few pixels, of lengths that
// vary from row to row: stores that may repeat pixels already set cost less
// than a loop whose end the processor cannot predict.
Q_ALWAYS_INLINE void span(QRgb *row, int a, int b, QRgb colour)
{
    if (b - a < 2) {
        row[a] = colour;
        row[b] = colour;
        return;
    }
    if (b - a < 3) {
        row[a] = colour;
        row[a + 1] = colour;
        row[b] = colour;
        return;
    }
    // Four at a time from a, then the four that end at b: runs of five to
    // eight pixels all take one step of the loop.
    const Quad quad{{colour, colour, colour, colour}};
    QRgb *const tail = row + b - 3;
    for (QRgb *p = row + a; p < tail; p += 4)
        std::memcpy(p, &quad, sizeof quad);
    std::memcpy(tail, &quad, sizeof quad);
}

// Runs of pixels to fill, row by row, and the box of what was filled. Each
// primitive keeps its own local copy so that the compiler can hold it in
// registers: stores into the image might otherwise alias its integers and
// force them through memory after every pixel.
struct Runs
{
    uchar *bits;
    qsizetype stride; // bytes per row
    int width;
    int minX = INT_MAX;
    int minY = INT_MAX;
    int maxX = -1;
    int maxY = -1;

    // Fills the pixels first..last of row y, both clamped to the image.
    Q_ALWAYS_INLINE void fill(int y, double first, double last, QRgb colour)
    {
        first = std::max(first, 0.0);
        last = std::min(last, double(width - 1));
        if (!(first <= last))
            return;
        fillInside(y, int(first), int(last), colour);
    }
    Q_ALWAYS_INLINE void fill(int y, int first, int last, QRgb colour)
    {
        first = std::max(first, 0);
        last = std::min(last, width - 1);
        if (first <= last)
            fillInside(y, first, last, colour);
    }
    // The same for 0 <= a <= b < width.
    Q_ALWAYS_INLINE void fillExact(int y, int a, int b, QRgb colour)
    {
        QRgb *const row = reinterpret_cast<QRgb *>(bits + y * stride);
        for (int x = a; x <= b; ++x)
            row[x] = colour;
        minX = std::min(minX, a);
        maxX = std::max(maxX, b);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    Q_ALWAYS_INLINE void fillInside(int y, int a, int b, QRgb colour)
    {
        span(reinterpret_cast<QRgb *>(bits + y * stride), a, b, colour);
        minX = std::min(minX, a);
        maxX = std::max(maxX, b);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }

    QRect box() const { return maxX < 0 ? QRect() : QRect(QPoint(minX, minY), QPoint(maxX, maxY)); }
};

// The pixels whose centres lie within half a pen of a segment: a capsule,
// the convex hull of the discs around both ends, so each row meets it in one
// run. With a the upper end, its left side is the arc of a's disc down to
// where the left edge of the band touches it, that edge, then the arc of b's
// disc; the right side likewise. A row's end on it is a square root or a
// multiply, with no tests that go one way or the other from row to row.
struct Capsule
{
    // a lies above b, or level with it.
    Q_ALWAYS_INLINE Capsule(QPointF a, QPointF b, double half)
        : ax(a.x())
        , ay(a.y())
        , bx(b.x())
        , by(b.y())
        , dx(bx - ax)
        , halfSquared(half * half)
    {
        const double dy = by - ay; // not negative
        const double length = std::sqrt(dx * dx + dy * dy);
        // The unit normal to the right is (dy, -dx) / length; the band's
        // edges touch the discs half a pen along it and against it.
        const double perLength = length > 0 ? 1.0 / length : 0.0;
        const double ux = dx * perLength;
        const double uy = dy * perLength;
        leftA = ay + half * ux;
        leftB = by + half * ux;
        rightA = ay - half * ux;
        rightB = by - half * ux;
        leftX = ax - half * uy;
        rightX = ax + half * uy;
        band = dy > 0;
        perRow = band ? 1.0 / dy : 0.0;
    }

    // Where the row whose centre lies at yc meets the left side, and the
    // right side.
    Q_ALWAYS_INLINE double low(double yc) const
    {
        if (yc < leftA)
            return ax - chord(yc - ay);
        if (band && yc <= leftB)
            return leftX + std::min(1.0, (yc - leftA) * perRow) * dx;
        return bx - chord(yc - by);
    }
    Q_ALWAYS_INLINE double high(double yc) const
    {
        if (yc < rightA)
            return ax + chord(yc - ay);
        if (band && yc <= rightB)
            return rightX + std::min(1.0, (yc - rightA) * perRow) * dx;
        return bx + chord(yc - by);
    }

    double ax, ay, bx, by; // the ends, a the upper one
    double dx;
    double halfSquared;
    double leftA, leftB;   // the rows of the left edge's upper and lower ends
    double rightA, rightB; // and of the right edge's
    double leftX, rightX;  // x of the edges' upper ends
    bool band;             // the edges span rows: the segment is not level
    double perRow;         // along an edge, the share of it a row takes

private:
    // Half the chord of a disc r from its centre.
    Q_ALWAYS_INLINE double chord(double r) const { return std::sqrt(std::max(0.0, halfSquared - r * r)); }
};

// The rows of a disc: in each, the one run of pixels whose centres lie
// closer to (cx, cy) than outer. Runs are kept within a few pixels of an
// image `width` wide: what lies farther out is never drawn and cannot change
// which pixels inside are border. An empty run goes from far right to far
// left, so that it holds nothing and takes nothing away from its
// neighbours' inner parts.
struct DiscRows
{
    struct Run
    {
        int first, last;
    };

    Q_ALWAYS_INLINE DiscRows(double cx, double cy, double outer, int width)
        : cy(cy)
        , outer(outer)
        , base(cx - 0.5)
        , nearestCentre(std::fabs(cx - std::floor(cx) - 0.5))
        , edgeHigh(width + 3)
    {
    }

    Q_ALWAYS_INLINE Run at(int y) const
    {
        const double dy = std::fabs(y + 0.5 - cy);
        const double s = std::sqrt(std::max(0.0, (outer - dy) * (outer + dy)));
        // Pixels x with |x + 0.5 - cx| < s: none unless s passes the
        // nearest pixel centre, else floor(cx - s - 0.5) + 1 up to
        // ceil(cx + s - 0.5) - 1, clamped to the window.
        if (!(s > nearestCentre))
            return Run{none, -none};
        return Run{floorShifted(std::clamp(base - s, edgeLow - 1.0, edgeHigh - 1.0)) + 1,
                   ceilShifted(std::clamp(base + s, edgeLow + 1.0, edgeHigh + 1.0)) - 1};
    }

private:
    static constexpr int edgeLow = -4;
    static constexpr int none = 1 << 29;
    double cy;
    double outer;
    double base;
    // How far the centre lies across from the nearest column of pixel centres.
    double nearestCentre;
    int edgeHigh;
};

// Row y of a thin outline: its run of the disc less the pixels that the rows
// above and below both hold. That is a left part from the run's first pixel
// and a right part up to its last, which between them take the whole run
// when the neighbours hold nothing of this row's inside.
Q_ALWAYS_INLINE void fillBorderRow(Runs &runs, int y, DiscRows::Run above, DiscRows::Run here, DiscRows::Run below,
                                   QRgb colour)
{
    const int width = runs.width;
    const int innerFirst = std::max({above.first, below.first, here.first + 1});
    const int innerLast = std::min({above.last, below.last, here.last - 1});
    const int leftEnd = std::min(innerFirst - 1, here.last);
    const int rightStart = std::max(innerLast + 1, leftEnd + 1);
    const int leftFrom = std::max(here.first, 0);
    const int leftTo = std::min(leftEnd, width - 1);
    if (leftFrom <= leftTo)
        runs.fillInside(y, leftFrom, leftTo, colour);
    const int rightFrom = std::max(rightStart, 0);
    const int rightTo = std::min(here.last, width - 1);
    if (rightFrom <= rightTo)
        runs.fillInside(y, rightFrom, rightTo, colour);
}

} // namespace

bool clipLine(QPointF &a, QPointF &b, const QRectF &rect)
{
    if (!finite(a) || !finite(b))
        return false;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    // Liang-Barsky over the edges left, right, top, bottom.
    const std::array<double, 4> p{-dx, dx, -dy, dy};
    const std::array<double, 4> q{a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
    double t0 = 0.0;
    double t1 = 1.0;
    int edge0 = -1; // the edge that cut each end, if any
    int edge1 = -1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        // An end beyond an edge may round to t = 0 or 1 when the other end
        // lies much farther away: it is cut all the same (cutting an end
        // that lies on the edge leaves it where it is).
        const double t = q[i] / p[i];
        if (p[i] < 0.0 && t >= t0) {
            t0 = t;
            edge0 = i;
        } else if (p[i] > 0.0 && t <= t1) {
            t1 = t;
            edge1 = i;
        }
        if (t0 > t1)
            return false;
    }
    // A cut end lies exactly on its edge; the other coordinate is
    // interpolated and kept inside, as rounding far away may push it out.
    const auto cut = [&](double t, int edge) {
        double x = a.x() + t * dx;
        double y = a.y() + t * dy;
        switch (edge) {
        case 0: x = rect.left(); break;
        case 1: x = rect.right(); break;
        case 2: y = rect.top(); break;
        case 3: y = rect.bottom(); break;
        default: break;
        }
        return QPointF(std::clamp(x, rect.left(), rect.right()), std::clamp(y, rect.top(), rect.bottom()));
    };
    const QPointF start = edge0 < 0 ? a : cut(t0, edge0);
    const QPointF end = edge1 < 0 ? b : cut(t1, edge1);
    a = start;
    b = end;
    return true;
}

Raster::Raster(QImage &image)
    : Raster(image.bits(), image.bytesPerLine(), image.width(), image.height())
{
    Q_ASSERT(image.isNull() || image.depth() == 32);
}

Raster::Raster(uchar *bits, qsizetype bytesPerLine, int width, int height)
    : m_bits(bits)
    , m_stride(bytesPerLine)
    // Whole pixels are found by shifting to positive numbers below 2^24
    // (see wholePixels): columns and rows beyond 2^22, far more than any
    // screen holds, are left alone.
    , m_width(std::clamp(width, 0, 1 << 22))
    , m_height(std::clamp(height, 0, 1 << 22))
{
}

QRect Raster::dot(QPointF p, int pen, QRgb colour)
{
    if (!finite(p))
        return {};
    if (pen <= 1) {
        const double x = std::floor(p.x());
        const double y = std::floor(p.y());
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return {};
        reinterpret_cast<QRgb *>(m_bits + int(y) * m_stride)[int(x)] = colour;
        return QRect(int(x), int(y), 1, 1);
    }
    // A disc of the pen's diameter around the pixel centre (odd pens) or the
    // pixel corner (even pens) nearest to p: every dot of a pen has the same
    // shape, and it covers pixel centres wherever p lies.
    const double half = pen / 2.0;
    const auto snap = [&](double v) { return pen % 2 ? std::floor(v) + 0.5 : std::floor(v + 0.5); };
    const double cx = snap(p.x());
    const double cy = snap(p.y());
    if (cx < -half || cy < -half || cx > m_width + half || cy > m_height + half)
        return {};
    const int first = int(std::max(0.0, std::floor(cy - half)));
    const int last = int(std::min(double(m_height - 1), std::floor(cy + half)));
    Runs runs{m_bits, m_stride, m_width};
    for (int y = first; y <= last; ++y) {
        const double dy = std::fabs(y + 0.5 - cy);
        if (dy > half)
            continue;
        const double s = std::sqrt((half - dy) * (half + dy));
        runs.fill(y, std::ceil(cx - s - 0.5), std::floor(cx + s - 0.5), colour);
    }
    return runs.box();
}

QRect Raster::line(QPointF a, QPointF b, int pen, QRgb colour)
{
    // Clipped to the image with a margin the pen cannot reach across, so
    // what follows works on bounded numbers.
    const double half = pen <= 1 ? 0.0 : pen / 2.0;
    const double margin = half + 2.0;
    const double right = m_width + margin;
    const double bottom = m_height + margin;
    const auto inside
        = [&](QPointF p) { return p.x() >= -margin && p.x() <= right && p.y() >= -margin && p.y() <= bottom; };
    if (!(inside(a) && inside(b))
        && !clipLine(a, b, QRectF(-margin, -margin, m_width + 2 * margin, m_height + 2 * margin)))
        return {};
    return pen <= 1 ? thinLine(a, b, colour) : wideLine(a, b, half, colour);
}

QRect Raster::thinLine(QPointF a, QPointF b, QRgb colour)
{
    // One pixel per column (or per row, for steep lines): along the major
    // axis u, the pixel whose centre is at u gets the row v of the segment
    // there; the first and last column sample no farther than the ends.
    // Samples are at most one pixel apart along u and the slope is at most
    // 1, so neighbouring pixels touch: the line is 8-connected.
    double au = a.x(), av = a.y(), bu = b.x(), bv = b.y();
    const bool steep = std::fabs(bv - av) > std::fabs(bu - au);
    if (steep) {
        std::swap(au, av);
        std::swap(bu, bv);
    }
    if (au > bu) {
        std::swap(au, bu);
        std::swap(av, bv);
    }
    const int lenU = steep ? m_height : m_width;
    const int lenV = steep ? m_width : m_height;
    const int first = std::max(0, floorNear(au));
    const int last = std::min(lenU - 1, floorNear(bu));
    const int lowV = std::max(0, floorNear(std::min(av, bv)));
    const int highV = std::min(lenV - 1, floorNear(std::max(av, bv)));
    if (first > last || lowV > highV)
        return {};
    const double slope = bu > au ? (bv - av) / (bu - au) : 0.0;
    const qsizetype stepU = steep ? m_stride : qsizetype(sizeof(QRgb));
    const qsizetype stepV = steep ? qsizetype(sizeof(QRgb)) : m_stride;
    uchar *const bits = m_bits;
    const auto plot = [&](int i, int j) {
        if (unsigned(j) < unsigned(lenV))
            *reinterpret_cast<QRgb *>(bits + i * stepU + j * stepV) = colour;
    };
    const auto vAt = [&](int i) { return av + (std::clamp(i + 0.5, au, bu) - au) * slope; };
    // The pixels holding the ends, so that lines drawn end to end join.
    // Each lies next to its column's sample, in the same column.
    const auto plotEnd = [&](double u, double v) {
        const int i = floorNear(u);
        if (unsigned(i) < unsigned(lenU))
            plot(i, floorNear(v));
    };
    plotEnd(au, av);
    plotEnd(bu, bv);
    plot(first, floorNear(vAt(first)));
    if (last > first) {
        // Between the end pixels, v in fixed point with 32 fractional bits:
        // an integer add per pixel. Over the at most 2^16 pixels of a row or
        // column the rounding of the step adds up to well under a
        // thousandth of a pixel.
        constexpr double one = 4294967296.0; // 2^32
        std::int64_t v = std::int64_t(std::floor((vAt(first + 1) + 8.0) * one)) - (std::int64_t(8) << 32);
        const std::int64_t step = std::int64_t(std::floor(slope * one + 0.5));
        for (int i = first + 1; i < last; ++i, v += step)
            plot(i, int(v >> 32));
        plot(last, floorNear(vAt(last)));
    }
    return steep ? QRect(QPoint(lowV, first), QPoint(highV, last)) : QRect(QPoint(first, lowV), QPoint(last, highV));
}

QRect Raster::wideLine(QPointF a, QPointF b, double half, QRgb colour)
{
    // The pixels whose centres lie within half the pen of the segment (a
    // Capsule), row by row: each row takes its ends straight from the piece
    // of the capsule's sides that it crosses.
    if (a.y() > b.y())
        std::swap(a, b);
    const Capsule capsule(a, b, half);

    // Rows and the runs' ends are clamped to just outside the image, which
    // a pen of any width may reach, then found by shifted conversions.
    const double top = -1.0;
    const double bottom = m_height;
    const int first = std::max(0, ceilShifted(std::clamp(capsule.ay - half - 0.5, top, bottom)));
    const int last = std::min(m_height - 1, floorShifted(std::clamp(capsule.by + half - 0.5, top, bottom)));
    if (first > last)
        return {};
    const int width = m_width;
    Runs runs{m_bits, m_stride, m_width};
    const auto fill = [&](int y, double low, double high) __attribute__((always_inline)) {
        const int from = std::max(0, ceilShifted(std::clamp(low - 0.5, -1.0, double(width))));
        const int to = std::min(width - 1, floorShifted(std::clamp(high - 0.5, -1.0, double(width))));
        if (from <= to)
            runs.fillInside(y, from, to, colour);
    };
    // The rows between the discs' arcs, where both ends lie on the band's
    // edges, are most of a long line: a multiply and an add per end.
    const double middleTop = std::max(capsule.leftA, capsule.rightA);
    const double middleBottom = std::min(capsule.leftB, capsule.rightB);
    const int middleFrom = std::min(last + 1, ceilShifted(std::clamp(middleTop - 0.5, top, bottom)));
    const int middleTo = capsule.band ? floorShifted(std::clamp(middleBottom - 0.5, top, bottom)) : middleFrom - 1;
    const double slope = capsule.band ? capsule.dx * capsule.perRow : 0.0;
    const double lowBase = capsule.leftX - capsule.leftA * slope;
    const double highBase = capsule.rightX - capsule.rightA * slope;
    // Near the ends, each end of a row on the piece it crosses. (Inlined
    // by force: a call per row would keep the runs' box in memory.)
    const auto anyRow = [&](int y) __attribute__((always_inline)) {
        const double yc = y + 0.5;
        fill(y, capsule.low(yc), capsule.high(yc));
    };
    const int upperEnd = std::min(middleFrom, last + 1);
    for (int y = first; y < upperEnd; ++y)
        anyRow(y);
    const int middleEnd = std::min(middleTo, last);
    for (int y = std::max(middleFrom, first); y <= middleEnd; ++y) {
        const double yc = y + 0.5;
        fill(y, lowBase + yc * slope, highBase + yc * slope);
    }
    for (int y = std::max({first, middleFrom, middleTo + 1}); y <= last; ++y)
        anyRow(y);
    return runs.box();
}

QRect Raster::circle(QPointF centre, double radius, int pen, QRgb colour)
{
    if (!finite(centre) || !std::isfinite(radius) || radius <= 0.0)
        return {};
    const double half = pen <= 1 ? 0.5 : pen / 2.0;
    // Nothing to do unless the ring's band meets the image: its distance
    // from the centre must reach past the image's nearest point without
    // passing its farthest corner.
    const double cx = centre.x();
    const double cy = centre.y();
    // (Plain square roots: hypot is a library call, and squares of what the
    // surface hands over, at most about 1e38, cannot overflow a double.)
    const double nx = cx - std::clamp(cx, 0.0, double(m_width));
    const double ny = cy - std::clamp(cy, 0.0, double(m_height));
    const double fx = std::max(std::fabs(cx), std::fabs(cx - m_width));
    const double fy = std::max(std::fabs(cy), std::fabs(cy - m_height));
    const double nearest = std::sqrt(nx * nx + ny * ny);
    const double farthest = std::sqrt(fx * fx + fy * fy);
    if (radius + half + 1.0 < nearest || radius - half - 1.0 > farthest)
        return {};
    if (pen <= 1)
        return thinCircle(centre, radius, colour);
    return ring(centre, std::max(0.0, radius - half), radius + half, colour);
}

QRect Raster::thinCircle(QPointF centre, double radius, QRgb colour)
{
    // The outline is the border of the disc D of pixels whose centres lie
    // closer than radius + 1/2: the pixels of D with a left, right, upper or
    // lower neighbour outside it. That border is one closed 8-connected
    // curve, one pixel thin, and each of its pixels lies within half a pixel
    // of the circle (it is inside D, a neighbour one pixel away is not).
    // Each row of D is one run of pixels, so a border row is that run minus
    // the pixels that the rows above and below also hold.
    const double cx = centre.x();
    const double cy = centre.y();
    const double outer = radius + 0.5;
    // A circle so small that D holds no pixel centre is the pixel it lies in.
    if (std::hypot(cx - std::floor(cx) - 0.5, cy - std::floor(cy) - 0.5) >= outer)
        return dot(centre, 1, colour);

    const double firstVisible = std::max(0.0, std::floor(cy - outer));
    const double lastVisible = std::min(double(m_height - 1), std::floor(cy + outer));
    if (!(firstVisible <= lastVisible))
        return {};
    const int firstRow = int(firstVisible);
    const int lastRow = int(lastVisible);

    // Each row takes one square root and two short spans, with no walk
    // pixel by pixel whose end the processor cannot foresee.
    const DiscRows disc(cx, cy, outer, m_width);
    Runs runs{m_bits, m_stride, m_width};
    DiscRows::Run above = disc.at(firstRow - 1);
    DiscRows::Run here = disc.at(firstRow);
    for (int y = firstRow; y <= lastRow; ++y) {
        const DiscRows::Run below = disc.at(y + 1);
        fillBorderRow(runs, y, above, here, below, colour);
        above = here;
        here = below;
    }
    return runs.box();
}

QRect Raster::ring(QPointF centre, double inner, double outer, QRgb colour)
{
    // A wide outline: the pixels whose centres lie between the two radii,
    // filled row by row; each row holds one or two runs.
    const double cx = centre.x();
    const double cy = centre.y();
    const double firstRow = std::max(0.0, std::floor(cy - outer));
    const double lastRow = std::min(double(m_height - 1), std::floor(cy + outer));
    if (!(firstRow <= lastRow))
        return {};
    // Offsets beyond the image are clamped to just outside it, and whole
    // pixels found by one conversion each (see wholePixels).
    const double edgeLow = -2.0;
    const double edgeHigh = m_width + 1.0;
    const double base = cx - 0.5;
    const int width = m_width;
    Runs runs{m_bits, m_stride, m_width};
    for (int y = int(firstRow); y <= int(lastRow); ++y) {
        const double dy = std::fabs(y + 0.5 - cy);
        if (dy > outer)
            continue;
        // Pixel centres between the half widths in and out either side of
        // the centre; rows past the inner circle have in = 0, and their two
        // runs meet in the middle.
        const double out = std::sqrt(std::max(0.0, (outer - dy) * (outer + dy)));
        const double in = std::sqrt(std::max(0.0, (inner - dy) * (inner + dy)));
        const int leftFrom = std::max(0, ceilShifted(std::clamp(base - out, edgeLow, edgeHigh)));
        const int leftTo = std::min(width - 1, floorShifted(std::clamp(base - in, edgeLow, edgeHigh)));
        const int rightFrom = std::max(0, ceilShifted(std::clamp(base + in, edgeLow, edgeHigh)));
        const int rightTo = std::min(width - 1, floorShifted(std::clamp(base + out, edgeLow, edgeHigh)));
        if (leftFrom <= leftTo)
            runs.fillInside(y, leftFrom, leftTo, colour);
        if (rightFrom <= rightTo)
            runs.fillInside(y, rightFrom, rightTo, colour);
    }
    return runs.box();
}

} // namespace surface
