#include "ui/raster.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cmath>
#include <utility>

namespace ui {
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

// floor() and ceil() for values known to fit an int.
int floorInt(double v)
{
    const int i = int(v);
    return i - (v < i);
}

int ceilInt(double v)
{
    const int i = int(v);
    return i + (v > i);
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
    Q_ALWAYS_INLINE void fillInside(int y, int a, int b, QRgb colour)
    {
        auto *row = reinterpret_cast<QRgb *>(bits + y * stride);
        // Runs of an outline are mostly a pixel or two long, of lengths that
        // vary from row to row: four stores that may repeat the last pixel
        // cost less than a loop whose end the processor cannot predict.
        row[a] = colour;
        row[std::min(a + 1, b)] = colour;
        row[std::min(a + 2, b)] = colour;
        row[std::min(a + 3, b)] = colour;
        if (b - a >= 4) {
            // The same for the next four: wide pens give runs of this length.
            row[a + 4] = colour;
            row[std::min(a + 5, b)] = colour;
            row[std::min(a + 6, b)] = colour;
            row[std::min(a + 7, b)] = colour;
            if (b - a >= 8)
                std::fill(row + a + 8, row + b + 1, colour);
        }
        minX = std::min(minX, a);
        maxX = std::max(maxX, b);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }

    QRect box() const { return maxX < 0 ? QRect() : QRect(QPoint(minX, minY), QPoint(maxX, maxY)); }
};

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
    const std::array<double, 4> q{a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(),
                                  rect.bottom() - a.y()};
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
        const double t = q[i] / p[i];
        if (p[i] < 0.0 && t > t0) {
            t0 = t;
            edge0 = i;
        } else if (p[i] > 0.0 && t < t1) {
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
    : m_bits(image.bits())
    , m_stride(image.bytesPerLine())
    , m_width(image.width())
    , m_height(image.height())
{
    Q_ASSERT(image.isNull() || image.depth() == 32);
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
    const auto inside = [&](QPointF p) {
        return p.x() >= -margin && p.x() <= right && p.y() >= -margin && p.y() <= bottom;
    };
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
    // The pixels whose centres lie within half the pen of the segment: a
    // capsule, convex, so each row meets it in one run, the hull of where
    // the row crosses the two end discs and the band between them.
    if (a.y() > b.y())
        std::swap(a, b);
    const double ax = a.x(), ay = a.y(), bx = b.x(), by = b.y();
    const double dx = bx - ax;
    const double dy = by - ay; // not negative
    const double lengthSquared = dx * dx + dy * dy;
    // Along a row at height ay + ry, the band holds the offsets x - ax that
    // lie within half of the line, [kx*ry - c, kx*ry + c], and that project
    // onto the segment, [p0 - ky*ry, p1 - ky*ry].
    const bool level = dy == 0;
    const double kx = level ? 0.0 : dx / dy;
    const double c = level ? 0.0 : half * std::sqrt(lengthSquared) / dy;
    const bool upright = dx == 0;
    const double ky = upright ? 0.0 : dy / dx;
    const double p0 = upright ? 0.0 : std::min(0.0, lengthSquared / dx);
    const double p1 = upright ? 0.0 : std::max(0.0, lengthSquared / dx);
    const double first = std::max(0.0, std::floor(ay - half));
    const double last = std::min(double(m_height - 1), std::floor(by + half));
    const double edgeLow = -2.0;
    const double edgeHigh = m_width + 1.0;
    Runs runs{m_bits, m_stride, m_width};
    for (int y = int(first); y <= int(last); ++y) {
        const double ry = y + 0.5 - ay;
        double low = INFINITY;
        double high = -INFINITY;
        const auto disc = [&](double px, double d) {
            d = std::fabs(d);
            if (d > half)
                return;
            const double s = std::sqrt((half - d) * (half + d));
            low = std::min(low, px - s);
            high = std::max(high, px + s);
        };
        disc(ax, ry);
        disc(bx, y + 0.5 - by);
        if (lengthSquared > 0) {
            double from, to;
            if (level) {
                from = std::fabs(ry) <= half ? -INFINITY : INFINITY;
                to = INFINITY;
            } else {
                from = kx * ry - c;
                to = kx * ry + c;
            }
            if (!upright) {
                from = std::max(from, p0 - ky * ry);
                to = std::min(to, p1 - ky * ry);
            } else if (ry < 0 || ry > dy) {
                from = INFINITY;
            }
            if (from <= to) {
                low = std::min(low, ax + from);
                high = std::max(high, ax + to);
            }
        }
        if (low <= high)
            runs.fill(y, ceilInt(std::clamp(low - 0.5, edgeLow, edgeHigh)),
                      floorInt(std::clamp(high - 0.5, edgeLow, edgeHigh)), colour);
    }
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

    // Runs are kept within a few pixels of the image: what lies farther out
    // is never drawn and cannot change which pixels inside are border. An
    // empty run goes from far right to far left, so that it holds nothing
    // and takes nothing away from its neighbours' inner parts.
    const int edgeLow = -4;
    const int edgeHigh = m_width + 3;
    constexpr int none = 1 << 29;
    // How far the centre lies across from the nearest column of pixel centres.
    const double nearestCentre = std::fabs(cx - std::floor(cx) - 0.5);
    const double firstVisible = std::max(0.0, std::floor(cy - outer));
    const double lastVisible = std::min(double(m_height - 1), std::floor(cy + outer));
    if (!(firstVisible <= lastVisible))
        return {};
    const int firstRow = int(firstVisible);
    const int lastRow = int(lastVisible);

    struct Run
    {
        int first, last;
    };
    const auto run = [&](int y) {
        const double dy = std::fabs(y + 0.5 - cy);
        const double s = std::sqrt(std::max(0.0, (outer - dy) * (outer + dy)));
        // Pixels x with |x + 0.5 - cx| < s: none unless s passes the
        // nearest pixel centre, else floor(cx - s - 0.5) + 1 up to
        // ceil(cx + s - 0.5) - 1, clamped to the window.
        if (!(s > nearestCentre))
            return Run{none, -none};
        return Run{floorInt(std::clamp(cx - s - 0.5, edgeLow - 1.0, edgeHigh - 1.0)) + 1,
                   ceilInt(std::clamp(cx + s - 0.5, edgeLow + 1.0, edgeHigh + 1.0)) - 1};
    };
    Runs runs{m_bits, m_stride, m_width};
    // Any row: its run less the pixels that both neighbours also hold.
    const auto anyRow = [&](int y) {
        const Run above = run(y - 1);
        const Run here = run(y);
        const Run below = run(y + 1);
        const int innerFirst = std::max({above.first, below.first, here.first + 1});
        const int innerLast = std::min({above.last, below.last, here.last - 1});
        if (innerFirst <= innerLast) {
            runs.fill(y, here.first, innerFirst - 1, colour);
            runs.fill(y, innerLast + 1, here.last, colour);
        } else {
            runs.fill(y, here.first, here.last, colour);
        }
    };
    // The two rows either side of the centre, and every row of a small
    // circle, take the general way.
    const int middle = int(std::clamp(std::floor(cy - 0.5), -2.0 * none, 2.0 * none)); // last row above the centre
    if (outer < 16) {
        for (int y = firstRow; y <= lastRow; ++y)
            anyRow(y);
        return runs.box();
    }
    for (int y = std::max(firstRow, middle); y <= std::min(lastRow, middle + 1); ++y)
        anyRow(y);

    // The rest comes in two caps, above and below those rows, each walked
    // from its outermost row towards the centre. Within a cap every run
    // holds the one before it, so a row's border is where its run reaches
    // past the previous run on either side, or its end pixels if it does
    // not: the run ends move outwards pixel by pixel, one test each, and
    // each step is a pixel drawn.
    uchar *const bits = m_bits;
    const qsizetype stride = m_stride;
    const unsigned width = unsigned(m_width);
    int minX = INT_MAX;
    int maxX = -1;
    const auto plot = [&](QRgb *row, int x) {
        if (unsigned(x) < width) {
            row[x] = colour;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
    };
    const auto cap = [&](int outermost, int innermost, int direction) {
        if ((innermost - outermost) * direction < 0)
            return;
        Run previous = run(outermost - direction);
        for (int y = outermost;; y += direction) {
            if (previous.first > previous.last) {
                // The cap's first row with pixels: all of it is border.
                previous = run(y);
                runs.fill(y, previous.first, previous.last, colour);
            } else {
                auto *row = reinterpret_cast<QRgb *>(bits + y * stride);
                const double dy = std::fabs(y + 0.5 - cy);
                const double limit = (outer - dy) * (outer + dy); // squared half run
                int &last = previous.last;
                double x = last + 1.5 - cx; // centre of the pixel after the run
                // The end pixel is set again after a step: one store costs
                // less than a branch that goes either way.
                for (; last < edgeHigh && x * x < limit; x += 1.0)
                    plot(row, ++last);
                plot(row, last);
                int &first = previous.first;
                x = first - 0.5 - cx; // centre of the pixel before the run
                for (; first > edgeLow && x * x < limit; x -= 1.0)
                    plot(row, --first);
                plot(row, first);
            }
            if (y == innermost)
                break;
        }
    };
    const int upperEnd = std::min(lastRow, middle - 1);
    const int lowerEnd = std::max(firstRow, middle + 2);
    cap(firstRow, upperEnd, 1);
    cap(lastRow, lowerEnd, -1);
    // The caps' pixels lie in the visible rows of the circle.
    return maxX < 0 ? runs.box() : runs.box() | QRect(QPoint(minX, firstRow), QPoint(maxX, lastRow));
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
    // Offsets beyond the image are clamped to just outside it.
    const double edgeLow = -2.0;
    const double edgeHigh = m_width + 1.0;
    const auto clamped = [&](double v) { return std::clamp(v, edgeLow, edgeHigh); };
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
        runs.fill(y, ceilInt(clamped(cx - out - 0.5)), floorInt(clamped(cx - in - 0.5)), colour);
        runs.fill(y, ceilInt(clamped(cx + in - 0.5)), floorInt(clamped(cx + out - 0.5)), colour);
    }
    return runs.box();
}

} // namespace ui
