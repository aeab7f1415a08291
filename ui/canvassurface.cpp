#include "ui/canvassurface.h"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ui {
namespace {

QRgb toRgb(engine::Colour colour)
{
    return qRgb(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
}

bool finite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Segments used for the visible part of a circle too large for the painter.
constexpr int arcSegments = 64;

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
    // A new image is the owner's to show in full; nothing is pending.
    m_dirty = QRect();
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

QPainter &CanvasSurface::painter(engine::Colour colour)
{
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_painter->setBrush(Qt::NoBrush);
        m_penColour = -1;
    }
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
    m_painter.reset(); // a fresh painter after the fill keeps no stale state
    m_image.fill(QColor(toRgb(background)));
    markDirty(m_image.rect());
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
        // Writing past an open painter is unsafe should the image detach.
        m_painter.reset();
        reinterpret_cast<QRgb *>(m_image.scanLine(iy))[ix] = toRgb(colour);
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

    QPainter &p = painter(colour);
    const double diagonal = std::hypot(area.width(), area.height());
    if (r <= 2 * diagonal) {
        p.drawEllipse(c, r, r);
        markDirty(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).adjusted(-margin, -margin, margin, margin));
        return;
    }

    // A huge circle: its centre lies far outside, so the area is seen from
    // it under less than half a turn. Draw only that arc, as a polyline fine
    // enough that it is indistinguishable from the true curve.
    const double towards = std::atan2(area.center().y() - c.y(), area.center().x() - c.x());
    double low = 0.0;
    double high = 0.0;
    for (const QPointF &corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
        const double angle = std::remainder(std::atan2(corner.y() - c.y(), corner.x() - c.x()) - towards,
                                            2 * std::numbers::pi);
        low = std::min(low, angle);
        high = std::max(high, angle);
    }
    QPolygonF arc;
    arc.reserve(arcSegments + 1);
    for (int i = 0; i <= arcSegments; ++i) {
        const double angle = towards + low + (high - low) * i / arcSegments;
        arc << QPointF(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
    }
    // Each chord is clipped like a line, so nothing far away reaches the painter.
    QRectF touched;
    for (int i = 0; i < arcSegments; ++i) {
        QPointF a = arc[i];
        QPointF b = arc[i + 1];
        if (!clipLine(a, b, area))
            continue;
        p.drawLine(a, b);
        touched |= QRectF(a, b).normalized();
    }
    if (!touched.isNull())
        markDirty(touched.adjusted(-margin, -margin, margin, margin));
}

} // namespace ui
