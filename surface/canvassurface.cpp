#include "surface/canvassurface.h"

#include "surface/raster.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace surface {
namespace {

QRgb toRgb(engine::Colour colour)
{
    return qRgb(int(colour & 0xff), int((colour >> 8) & 0xff), int((colour >> 16) & 0xff));
}

} // namespace

CanvasSurface::CanvasSurface() = default;
CanvasSurface::~CanvasSurface() = default;

void CanvasSurface::reset(QSize logicalSize, qreal devicePixelRatio, double twipsPerPixel, QColor initial)
{
    m_dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    m_twipsPerPixel = twipsPerPixel;
    updateDeviceUnits();
    const QSize deviceSize(qCeil(logicalSize.width() * m_dpr), qCeil(logicalSize.height() * m_dpr));
    // The image carries no device pixel ratio of its own: the surface maps
    // twips straight to device pixels, and painters must not scale again.
    m_image = QImage(deviceSize, QImage::Format_RGB32);
    m_imageSize = m_image.size();
    m_imageStride = m_image.bytesPerLine();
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
    // What was drawn stays where it was, in device pixels; the rest shows
    // the background the canvas was last cleared to.
    QImage grown(deviceSize, QImage::Format_RGB32);
    grown.fill(m_background);
    for (int y = 0; y < std::min(grown.height(), m_image.height()); ++y)
        std::copy_n(reinterpret_cast<const QRgb *>(m_image.constScanLine(y)), std::min(grown.width(), m_image.width()),
                    reinterpret_cast<QRgb *>(grown.scanLine(y)));
    m_image = std::move(grown);
    m_imageSize = m_image.size();
    m_imageStride = m_image.bytesPerLine();
    m_dpr = dpr;
    updateDeviceUnits();
    m_dirty = m_dirty.intersected(m_image.rect());
    markDirty(m_image.rect());
}

void CanvasSurface::setPenWidth(int pixels)
{
    m_penWidth = std::max(1, pixels);
    updateDeviceUnits();
}

QPointF CanvasSurface::toDevice(float x, float y) const
{
    return QPointF((double(x) + m_origin.x()) * m_scale, (double(y) + m_origin.y()) * m_scale);
}

double CanvasSurface::toDeviceLength(float twips) const
{
    return double(twips) * m_scale;
}

void CanvasSurface::updateDeviceUnits()
{
    m_scale = m_dpr / m_twipsPerPixel;
    // Whole device pixels, at least one: a pen narrower than a pixel at a
    // fractional scale factor would otherwise miss every pixel centre and
    // draw nothing, and half pixels draw unevenly.
    m_devicePen = int(std::clamp(std::round(m_penWidth * m_dpr), 1.0, double(maxDevicePen)));
}

void CanvasSurface::markDirty(const QRect &deviceRect)
{
    // The rasteriser's boxes lie inside the image already.
    if (deviceRect.isEmpty())
        return;
    if (m_dirty.isEmpty()) {
        m_dirty = deviceRect;
        if (m_onDirty)
            m_onDirty();
        return;
    }
    m_dirty.setCoords(std::min(m_dirty.left(), deviceRect.left()), std::min(m_dirty.top(), deviceRect.top()),
                      std::max(m_dirty.right(), deviceRect.right()), std::max(m_dirty.bottom(), deviceRect.bottom()));
}

Raster CanvasSurface::raster()
{
    // bits() still runs every time: it makes the image this surface's own
    // again if someone holds a copy of it.
    return Raster(m_image.bits(), m_imageStride, m_imageSize.width(), m_imageSize.height());
}

QRect CanvasSurface::takeDirty()
{
    const QRect device = m_dirty;
    m_dirty = QRect();
    if (device.isEmpty())
        return device;
    // Logical pixels, rounded outwards.
    const QRectF logical(device.x() / m_dpr, device.y() / m_dpr, device.width() / m_dpr, device.height() / m_dpr);
    return logical.toAlignedRect();
}

void CanvasSurface::clear(engine::Colour background)
{
    m_background = toRgb(background);
    m_image.fill(QColor(m_background));
    markDirty(m_image.rect());
}

void CanvasSurface::setPoint(float x, float y, engine::Colour colour)
{
    markDirty(raster().dot(toDevice(x, y), m_devicePen, toRgb(colour)));
}

void CanvasSurface::drawLine(float x1, float y1, float x2, float y2, engine::Colour colour)
{
    markDirty(raster().line(toDevice(x1, y1), toDevice(x2, y2), m_devicePen, toRgb(colour)));
}

void CanvasSurface::drawCircle(float x, float y, float radius, engine::Colour colour)
{
    markDirty(raster().circle(toDevice(x, y), toDeviceLength(radius), m_devicePen, toRgb(colour)));
}

} // namespace surface
