#include "surface/canvassurface.h"

#include "surface/raster.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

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
    m_image = QImage(); // the old image goes before its successor is made
    m_image = newImage(deviceSize);
    m_imageSize = m_image.size();
    m_imageStride = m_image.bytesPerLine();
    m_image.fill(initial);
    m_background = initial.rgb();
    // The new image is the surface's to draw into, and what was drawn
    // before is gone.
    m_lent = false;
    m_log.clear();
    m_mostLog = 0;
    m_logOverflows = 0;
    // A new image is the owner's to show in full; nothing is pending.
    m_dirty = QRect();
    resetTiles();
}

QImage CanvasSurface::newImage(QSize deviceSize) const
{
    if (m_newImage) {
        QImage image = m_newImage(deviceSize);
        if (!image.isNull() && image.size() == deviceSize && image.format() == QImage::Format_RGB32)
            return image;
    }
    return QImage(deviceSize, QImage::Format_RGB32);
}

void CanvasSurface::resetTiles()
{
    const int columns = (m_imageSize.width() + tileSize - 1) >> tileShift;
    const int rows = (m_imageSize.height() + tileSize - 1) >> tileShift;
    m_tileWords = (columns + 63) / 64;
    m_tiles.assign(std::size_t(rows) * std::size_t(m_tileWords), 0);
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
    settleLog();
    // What was drawn stays where it was; the rest shows the background the
    // canvas was last cleared to. At a new scale it is drawn again at that
    // scale (each device pixel from the nearest old one), where the run
    // goes on drawing.
    QImage grown = newImage(deviceSize);
    grown.fill(m_background);
    if (dpr == m_dpr) {
        for (int y = 0; y < std::min(grown.height(), m_image.height()); ++y)
            std::copy_n(reinterpret_cast<const QRgb *>(m_image.constScanLine(y)),
                        std::min(grown.width(), m_image.width()), reinterpret_cast<QRgb *>(grown.scanLine(y)));
    } else {
        QPainter painter(&grown);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(0, 0, m_image.width() * dpr / m_dpr, m_image.height() * dpr / m_dpr), m_image);
    }
    m_image = std::move(grown);
    m_imageSize = m_image.size();
    m_imageStride = m_image.bytesPerLine();
    m_dpr = dpr;
    updateDeviceUnits();
    // Everything is shown again, so the tiles start over on the new grid.
    m_dirty = m_dirty.intersected(m_image.rect());
    resetTiles();
    markDirty(m_image.rect());
}

void CanvasSurface::setOrigin(QPointF twips)
{
    if (twips != m_origin)
        settleLog();
    m_origin = twips;
}

void CanvasSurface::setPenWidth(int pixels)
{
    if (std::max(1, pixels) != m_penWidth)
        settleLog();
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

engine::CanvasExtent CanvasSurface::extent() const
{
    // A primitive lights pixels within half its pen of its figure, and at
    // least the pixel it falls in: the pen and two pixels more are beyond
    // anything it can reach.
    const double reach = (m_devicePen + 2) / m_scale;
    return {-m_origin.x() - reach, -m_origin.y() - reach, m_imageSize.width() / m_scale - m_origin.x() + reach,
            m_imageSize.height() / m_scale - m_origin.y() + reach};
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
    ++m_writes;
    const bool wasClean = m_dirty.isEmpty();
    m_dirty = wasClean
        ? deviceRect
        : QRect(QPoint(std::min(m_dirty.left(), deviceRect.left()), std::min(m_dirty.top(), deviceRect.top())),
                QPoint(std::max(m_dirty.right(), deviceRect.right()), std::max(m_dirty.bottom(), deviceRect.bottom())));
    // A dot touches one tile or a few; a line or circle the tiles of its box.
    const int firstColumn = deviceRect.left() >> tileShift;
    const int lastColumn = deviceRect.right() >> tileShift;
    const int lastRow = deviceRect.bottom() >> tileShift;
    for (int row = deviceRect.top() >> tileShift; row <= lastRow; ++row) {
        std::uint64_t *words = m_tiles.data() + std::size_t(row) * std::size_t(m_tileWords);
        for (int column = firstColumn; column <= lastColumn;) {
            const int bit = column & 63;
            const int count = std::min(64 - bit, lastColumn - column + 1);
            words[column >> 6] |= (count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1) << bit;
            column += count;
        }
    }
    if (wasClean && m_onDirty)
        m_onDirty();
}

Raster CanvasSurface::raster()
{
    // bits() still runs every time: it makes the image this surface's own
    // again if someone holds a copy of it.
    return Raster(m_image.bits(), m_imageStride, m_imageSize.width(), m_imageSize.height());
}

QRegion CanvasSurface::takeDirty()
{
    QRegion region;
    const QRect bounds = m_dirty;
    m_dirty = QRect();
    if (bounds.isEmpty())
        return region;
    // Each run of changed tiles in a row of tiles, cut to the box of what
    // changed, in logical pixels rounded outwards. Runs come top to bottom
    // and left to right, the order a region keeps its rectangles in, so
    // each one is appended (and merged with the same run in the row above).
    const auto addRun = [&](int row, int firstColumn, int lastColumn) {
        const QRect tiles(QPoint(firstColumn << tileShift, row << tileShift),
                          QPoint(((lastColumn + 1) << tileShift) - 1, ((row + 1) << tileShift) - 1));
        const QRect device = tiles.intersected(bounds);
        region += QRectF(device.x() / m_dpr, device.y() / m_dpr, device.width() / m_dpr, device.height() / m_dpr)
                      .toAlignedRect();
    };
    const int firstWord = (bounds.left() >> tileShift) / 64;
    const int lastWord = (bounds.right() >> tileShift) / 64;
    const int lastRow = bounds.bottom() >> tileShift;
    for (int row = bounds.top() >> tileShift; row <= lastRow; ++row) {
        std::uint64_t *words = m_tiles.data() + std::size_t(row) * std::size_t(m_tileWords);
        int open = -1; // the first column of a run that reached the end of the previous word
        for (int w = firstWord; w <= lastWord; ++w) {
            std::uint64_t bits = words[w];
            words[w] = 0;
            const int base = w * 64;
            if (open >= 0 && !(bits & 1)) {
                addRun(row, open, base - 1);
                open = -1;
            }
            while (bits) {
                const int start = std::countr_zero(bits);
                const int ones = std::countr_one(bits >> start);
                const int first = start == 0 && open >= 0 ? open : base + start;
                open = -1;
                if (start + ones == 64) {
                    open = first; // it may go on in the next word
                    break;
                }
                addRun(row, first, base + start + ones - 1);
                bits &= ~(((std::uint64_t(1) << ones) - 1) << start);
            }
        }
        if (open >= 0)
            addRun(row, open, (lastWord + 1) * 64 - 1);
    }
    return region;
}

void CanvasSurface::clear(engine::Colour background)
{
    if (m_lent) {
        // A clear covers every pixel: nothing logged before it shows.
        m_background = toRgb(background);
        m_log.clear();
        record(LogClear, background, {});
        return;
    }
    paintClear(background);
}

void CanvasSurface::setPoint(float x, float y, engine::Colour colour)
{
    if (m_lent)
        record(LogPoint, colour, {x, y});
    else
        paintPoint(x, y, colour);
}

void CanvasSurface::drawLine(float x1, float y1, float x2, float y2, engine::Colour colour)
{
    if (m_lent)
        record(LogLine, colour, {x1, y1, x2, y2});
    else
        paintLine(x1, y1, x2, y2, colour);
}

void CanvasSurface::drawCircle(float x, float y, float radius, engine::Colour colour)
{
    if (m_lent)
        record(LogCircle, colour, {x, y, radius});
    else
        paintCircle(x, y, radius, colour);
}

void CanvasSurface::paintClear(engine::Colour background)
{
    m_background = toRgb(background);
    m_image.fill(QColor(m_background));
    markDirty(m_image.rect());
}

void CanvasSurface::paintPoint(float x, float y, engine::Colour colour)
{
    markDirty(raster().dot(toDevice(x, y), m_devicePen, toRgb(colour)));
}

void CanvasSurface::paintLine(float x1, float y1, float x2, float y2, engine::Colour colour)
{
    markDirty(raster().line(toDevice(x1, y1), toDevice(x2, y2), m_devicePen, toRgb(colour)));
}

void CanvasSurface::paintCircle(float x, float y, float radius, engine::Colour colour)
{
    markDirty(raster().circle(toDevice(x, y), toDeviceLength(radius), m_devicePen, toRgb(colour)));
}

void CanvasSurface::lend()
{
    if (m_lent)
        return;
    m_lent = true;
    m_logCallbackAt = logCallbackWords;
}

void CanvasSurface::drawInto(QImage image)
{
    if (image.size() != m_imageSize || image.format() != QImage::Format_RGB32)
        keepOwnImage();
    else
        adopt(std::move(image));
}

void CanvasSurface::adopt(QImage image)
{
    m_image = std::move(image);
    m_imageStride = m_image.bytesPerLine();
    std::vector<std::uint32_t> log = std::exchange(m_log, {});
    m_lent = false;
    replay(log);
    // The log's memory serves the next one.
    log.clear();
    m_log = std::move(log);
}

void CanvasSurface::keepOwnImage()
{
    // A deep copy: the image may be a view of memory that goes away.
    adopt(m_image.copy());
}

void CanvasSurface::settleLog()
{
    if (m_lent)
        keepOwnImage();
}

void CanvasSurface::record(LogKind kind, engine::Colour colour, std::initializer_list<float> values)
{
    m_log.push_back((std::uint32_t(kind) << 24) | std::uint32_t(colour & 0xffffff));
    for (const float v : values)
        m_log.push_back(std::bit_cast<std::uint32_t>(v));
    m_mostLog = std::max(m_mostLog, m_log.size());
    const std::size_t imageBytes = std::size_t(m_imageSize.width()) * std::size_t(m_imageSize.height()) * 4;
    if (logBytes() * maxLogShare > imageBytes) {
        ++m_logOverflows;
        keepOwnImage();
        return;
    }
    if (m_log.size() >= m_logCallbackAt) {
        m_logCallbackAt = m_log.size() + logCallbackWords;
        if (m_onLog)
            m_onLog();
    }
}

void CanvasSurface::replay(const std::vector<std::uint32_t> &log)
{
    const auto value = [&](std::size_t i) { return std::bit_cast<float>(log[i]); };
    for (std::size_t i = 0; i < log.size();) {
        const engine::Colour colour = log[i] & 0xffffff;
        switch (LogKind(log[i] >> 24)) {
        case LogClear:
            paintClear(colour);
            i += 1;
            break;
        case LogPoint:
            paintPoint(value(i + 1), value(i + 2), colour);
            i += 3;
            break;
        case LogLine:
            paintLine(value(i + 1), value(i + 2), value(i + 3), value(i + 4), colour);
            i += 5;
            break;
        case LogCircle:
            paintCircle(value(i + 1), value(i + 2), value(i + 3), colour);
            i += 4;
            break;
        }
    }
}

QRegion CanvasSurface::dirtyDeviceRegion() const
{
    QRegion region;
    if (m_dirty.isEmpty())
        return region;
    const int firstColumn = m_dirty.left() >> tileShift;
    const int lastColumn = m_dirty.right() >> tileShift;
    const int lastRow = m_dirty.bottom() >> tileShift;
    for (int row = m_dirty.top() >> tileShift; row <= lastRow; ++row) {
        const std::uint64_t *words = m_tiles.data() + std::size_t(row) * std::size_t(m_tileWords);
        const auto set = [&](int column) { return (words[column >> 6] >> (column & 63)) & 1; };
        for (int column = firstColumn; column <= lastColumn; ++column) {
            if (!set(column))
                continue;
            const int first = column;
            while (column < lastColumn && set(column + 1))
                ++column;
            region += QRect(QPoint(first << tileShift, row << tileShift),
                            QPoint(((column + 1) << tileShift) - 1, ((row + 1) << tileShift) - 1))
                          .intersected(m_dirty);
        }
    }
    return region;
}

} // namespace surface
