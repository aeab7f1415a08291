#include "ui/canvassurface.h"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numbers>

namespace ui {
namespace {

QRgb toRgb(engine::Colour colour)
{
    return qRgb(int(colour & 0xff), int((colour >> 8) & 0xff), int((colour >> 16) & 0xff));
}

bool finite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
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

CanvasSurface::CanvasSurface() = default;
CanvasSurface::~CanvasSurface() = default;

void CanvasSurface::reset(QSize logicalSize, qreal devicePixelRatio, double twipsPerPixel, QColor initial)
{
    m_painter.reset();
    m_dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    m_twipsPerPixel = twipsPerPixel;
    const QSize deviceSize(qCeil(logicalSize.width() * m_dpr), qCeil(logicalSize.height() * m_dpr));
    // The image carries no device pixel ratio of its own: the surface maps
    // twips straight to device pixels, and painters must not scale again.
    m_image = QImage(deviceSize, QImage::Format_RGB32);
    m_image.fill(initial);
    m_background = initial.rgb();
    // A new image is the owner's to show in full; nothing is pending.
    m_dirty = QRect();
}

void CanvasSurface::resize(QSize logicalSize, qreal devicePixelRatio)
{
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : m_dpr;
    QSize deviceSize(qCeil(logicalSize.width() * dpr), qCeil(logicalSize.height() * dpr));
    // The image never shrinks at the same scale: a screen made smaller and
    // then larger again shows the pattern it had.
    if (dpr == m_dpr)
        deviceSize = deviceSize.expandedTo(m_image.size());
    if (deviceSize == m_image.size() && dpr == m_dpr)
        return;
    m_painter.reset();
    // What was drawn stays where it was, in device pixels; the rest shows
    // the background the canvas was last cleared to.
    QImage grown(deviceSize, QImage::Format_RGB32);
    grown.fill(m_background);
    for (int y = 0; y < std::min(grown.height(), m_image.height()); ++y)
        std::copy_n(reinterpret_cast<const QRgb *>(m_image.constScanLine(y)),
                    std::min(grown.width(), m_image.width()), reinterpret_cast<QRgb *>(grown.scanLine(y)));
    m_image = std::move(grown);
    m_dpr = dpr;
    markDirty(m_image.rect());
}

void CanvasSurface::setPenWidth(int pixels)
{
    m_penWidth = std::max(1, pixels);
    m_penColour = -1; // the pen must be rebuilt
}

QPointF CanvasSurface::toDevice(float x, float y) const
{
    const double scale = m_dpr / m_twipsPerPixel;
    return QPointF((double(x) + m_origin.x()) * scale, (double(y) + m_origin.y()) * scale);
}

double CanvasSurface::toDeviceLength(float twips) const
{
    return double(twips) * m_dpr / m_twipsPerPixel;
}

void CanvasSurface::openPainter()
{
    m_painter = std::make_unique<QPainter>(&m_image);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setBrush(Qt::NoBrush);
    m_penColour = -1;
}

QPainter &CanvasSurface::painter(engine::Colour colour)
{
    if (!m_painter)
        openPainter();
    if (colour != m_penColour) {
        QPen pen{QColor(toRgb(colour))};
        pen.setWidthF(m_penWidth * m_dpr);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        m_painter->setPen(pen);
        m_penColour = colour;
    }
    return *m_painter;
}

void CanvasSurface::markDirty(const QRectF &deviceRect)
{
    const QRect r = deviceRect.toAlignedRect().intersected(m_image.rect());
    if (r.isEmpty())
        return;
    const bool wasClean = m_dirty.isEmpty();
    m_dirty |= r;
    if (wasClean && m_onDirty)
        m_onDirty();
}

QRect CanvasSurface::takeDirty()
{
    const QRect device = m_dirty;
    m_dirty = QRect();
    if (device.isEmpty())
        return device;
    // Logical pixels, rounded outwards.
    const QRectF logical(device.x() / m_dpr, device.y() / m_dpr, device.width() / m_dpr,
                         device.height() / m_dpr);
    return logical.toAlignedRect();
}

void CanvasSurface::clear(engine::Colour background)
{
    m_painter.reset();
    m_background = toRgb(background);
    m_image.fill(QColor(m_background));
    markDirty(m_image.rect());
    // Opened here, at the start of a run, so no step pays for it.
    openPainter();
}

void CanvasSurface::setPixel(int x, int y, QRgb rgb)
{
    // Pixels are written straight into the image next to an open painter,
    // which draws into the same memory; only a shared image would detach
    // under the painter, so the painter is closed first then.
    if (!m_image.isDetached())
        m_painter.reset();
    reinterpret_cast<QRgb *>(m_image.scanLine(y))[x] = rgb;
}

void CanvasSurface::setPoint(float x, float y, engine::Colour colour)
{
    const QPointF p = toDevice(x, y);
    if (!finite(p))
        return;
    const double width = m_penWidth * m_dpr;
    if (width <= 1.0) {
        // A one-pixel dot: the pixel that holds the point, set directly.
        const double fx = std::floor(p.x());
        const double fy = std::floor(p.y());
        if (fx < 0 || fy < 0 || fx >= m_image.width() || fy >= m_image.height())
            return;
        const int ix = int(fx);
        const int iy = int(fy);
        setPixel(ix, iy, toRgb(colour));
        markDirty(QRectF(ix, iy, 1, 1));
        return;
    }
    const QRectF bounds(p.x() - width, p.y() - width, 2 * width, 2 * width);
    if (!bounds.intersects(QRectF(m_image.rect())))
        return;
    painter(colour).drawPoint(p);
    markDirty(bounds);
}

void CanvasSurface::drawLine(float x1, float y1, float x2, float y2, engine::Colour colour)
{
    QPointF a = toDevice(x1, y1);
    QPointF b = toDevice(x2, y2);
    const double margin = m_penWidth * m_dpr + 1.0;
    const QRectF area = QRectF(m_image.rect()).adjusted(-margin, -margin, margin, margin);
    if (!clipLine(a, b, area))
        return;
    painter(colour).drawLine(a, b);
    markDirty(QRectF(a, b).normalized().adjusted(-margin, -margin, margin, margin));
}

void CanvasSurface::drawCircle(float x, float y, float radius, engine::Colour colour)
{
    const QPointF c = toDevice(x, y);
    const double r = toDeviceLength(radius);
    // A circle without a centre or a positive radius cannot be drawn.
    if (!finite(c) || !std::isfinite(r) || r <= 0.0)
        return;

    const double margin = m_penWidth * m_dpr + 1.0;
    const QRectF area = QRectF(m_image.rect()).adjusted(-margin, -margin, margin, margin);
    // The outline is visible only where its distance from the centre, r,
    // lies between the nearest and the farthest point of the area.
    const double nearX = std::clamp(c.x(), area.left(), area.right());
    const double nearY = std::clamp(c.y(), area.top(), area.bottom());
    const double nearest = std::hypot(c.x() - nearX, c.y() - nearY);
    const double farX = std::max(std::fabs(c.x() - area.left()), std::fabs(c.x() - area.right()));
    const double farY = std::max(std::fabs(c.y() - area.top()), std::fabs(c.y() - area.bottom()));
    const double farthest = std::hypot(farX, farY);
    if (r < nearest || r > farthest)
        return;

    if (m_penWidth * m_dpr <= 1.0)
        drawThinCircle(c, r, toRgb(colour));
    else
        fillRing(c, std::max(0.0, r - m_penWidth * m_dpr / 2), r + m_penWidth * m_dpr / 2, toRgb(colour));
}

void CanvasSurface::fillRing(QPointF centre, double inner, double outer, QRgb rgb)
{
    // A wide outline is the ring between two radii, filled row by row: each
    // image row crossing it holds one or two spans. Only rows inside the
    // image are visited, so the cost follows what is drawn.
    const int w = m_image.width();
    const int h = m_image.height();
    const double firstRow = std::max(0.0, std::floor(centre.y() - outer));
    const double lastRow = std::min(double(h - 1), std::ceil(centre.y() + outer));
    if (!(firstRow <= lastRow))
        return;
    if (!m_image.isDetached())
        m_painter.reset(); // see setPixel()
    uchar *const bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    int minX = INT_MAX, maxX = -1, minY = INT_MAX, maxY = -1;
    const auto span = [&](int y, double from, double to) {
        // The pixels whose centres lie in [from, to], at least one.
        double a = std::ceil(from - 0.5);
        double b = std::floor(to - 0.5);
        if (b < a)
            a = b = std::floor((from + to) / 2);
        a = std::max(a, 0.0);
        b = std::min(b, double(w - 1));
        if (b < a)
            return;
        auto *row = reinterpret_cast<QRgb *>(bits + y * stride);
        std::fill(row + int(a), row + int(b) + 1, rgb);
        minX = std::min(minX, int(a));
        maxX = std::max(maxX, int(b));
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    for (int y = int(firstRow); y <= int(lastRow); ++y) {
        const double dy = y + 0.5 - centre.y();
        if (std::fabs(dy) > outer)
            continue;
        const double out = std::sqrt(outer * outer - dy * dy);
        if (std::fabs(dy) < inner) {
            const double in = std::sqrt(inner * inner - dy * dy);
            span(y, centre.x() - out, centre.x() - in);
            span(y, centre.x() + in, centre.x() + out);
        } else {
            span(y, centre.x() - out, centre.x() + out);
        }
    }
    if (maxX >= 0)
        markDirty(QRectF(minX, minY, maxX - minX + 1, maxY - minY + 1));
}

void CanvasSurface::drawThinCircle(QPointF centre, double radius, QRgb rgb)
{
    // A one-pixel outline, written straight into the image, visiting only
    // the pixels that can be visible: its cost follows what is drawn, not
    // the size of the circle. The outline is eight mirrored arcs; along each
    // the offset u runs from 0 to r/sqrt(2) on one axis while the other
    // offset v = sqrt(r^2 - u^2) falls from r. On each arc the range of u
    // whose pixel lies inside the image is worked out first.
    const double w = m_image.width();
    const double h = m_image.height();
    const double r2 = radius * radius;
    const double uEnd = radius / std::numbers::sqrt2;
    if (!m_image.isDetached())
        m_painter.reset(); // see setPixel()
    uchar *const bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
    for (int arc = 0; arc < 8; ++arc) {
        const bool uOnY = arc & 4;           // u runs along y, v along x
        const double su = (arc & 1) ? -1 : 1; // direction of u
        const double sv = (arc & 2) ? -1 : 1; // direction of v
        const double cu = uOnY ? centre.y() : centre.x();
        const double cv = uOnY ? centre.x() : centre.y();
        const double lenU = uOnY ? h : w;
        const double lenV = uOnY ? w : h;
        // cu + su*u within [0, lenU), with a pixel to spare for rounding.
        double low = std::max(0.0, su > 0 ? -cu - 1 : cu - lenU - 1);
        double high = std::min(uEnd, su > 0 ? lenU - cu + 1 : cu + 1);
        // cv + sv*v within [0, lenV): v within [vLow, vHigh]. v falls as u
        // grows, so a ceiling on v is a floor on u and the other way round.
        const double vLow = sv > 0 ? -cv - 1 : cv - lenV - 1;
        const double vHigh = sv > 0 ? lenV - cv + 1 : cv + 1;
        if (vHigh < 0 || vLow > radius)
            continue;
        if (vHigh < radius)
            low = std::max(low, std::sqrt(r2 - vHigh * vHigh));
        if (vLow > 0)
            high = std::min(high, std::sqrt(std::max(0.0, r2 - vLow * vLow)));
        if (!(low <= high))
            continue;
        // At most one image side's worth of pixels, whatever the precision.
        const double first = std::ceil(low);
        const int count = int(std::min(std::floor(high) - first, lenU + 2)) + 1;
        for (int i = 0; i < count; ++i) {
            const double u = first + i;
            const double v = std::sqrt(std::max(0.0, r2 - u * u));
            const double a = std::floor(cu + su * u);
            const double b = std::floor(cv + sv * v);
            const double x = uOnY ? b : a;
            const double y = uOnY ? a : b;
            if (x < 0 || y < 0 || x >= w || y >= h)
                continue;
            const int ix = int(x);
            const int iy = int(y);
            reinterpret_cast<QRgb *>(bits + iy * stride)[ix] = rgb;
            minX = std::min(minX, ix);
            maxX = std::max(maxX, ix);
            minY = std::min(minY, iy);
            maxY = std::max(maxY, iy);
        }
    }
    if (maxX >= 0)
        markDirty(QRectF(minX, minY, maxX - minX + 1, maxY - minY + 1));
}

} // namespace ui
