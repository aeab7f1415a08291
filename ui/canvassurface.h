#pragma once

#include "engine/surface.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>

#include <functional>
#include <memory>

namespace ui {

// The canvas's drawing surface: the engine's primitives in twips, drawn into
// an image the canvas keeps, so the pattern survives windows moving over it.
// The image is in device pixels, so the pattern is crisp at any scale factor.
//
// Coordinates far outside the image and non-finite values are clipped or
// skipped in double precision before the painter sees them, so a primitive
// costs about the same wherever its coordinates lie.
class CanvasSurface : public engine::Surface
{
public:
    CanvasSurface();
    ~CanvasSurface() override;

    // Logical size in pixels, the device pixel ratio, twips per logical pixel
    // and the colour the image shows until the first clear. Drops the image.
    void reset(QSize logicalSize, qreal devicePixelRatio, double twipsPerPixel, QColor initial);
    // A new logical size (the screen changed): keeps what was drawn and
    // fills the new area with the last background colour. At the same scale
    // the image only grows, so a smaller window keeps what it hides.
    void resize(QSize logicalSize, qreal devicePixelRatio);
    // Where twip (0, 0) lies, in twips from the top-left corner.
    void setOrigin(QPointF twips) { m_origin = twips; }
    // Pen width in logical pixels, at least 1.
    void setPenWidth(int pixels);
    int penWidth() const { return m_penWidth; }

    void clear(engine::Colour background) override;
    void setPoint(float x, float y, engine::Colour colour) override;
    void drawLine(float x1, float y1, float x2, float y2, engine::Colour colour) override;
    void drawCircle(float x, float y, float radius, engine::Colour colour) override;

    // The image with everything drawn so far, in device pixels.
    const QImage &image() const { return m_image; }
    qreal devicePixelRatio() const { return m_dpr; }
    // The part changed since the last call, in logical pixels, and forgets it.
    QRect takeDirty();
    bool isDirty() const { return !m_dirty.isEmpty(); }
    // Called when the surface turns from clean to dirty, so the owner can
    // schedule a repaint.
    void setDirtyCallback(std::function<void()> callback) { m_onDirty = std::move(callback); }

private:
    QPointF toDevice(float x, float y) const;
    double toDeviceLength(float twips) const;
    QPainter &painter(engine::Colour colour);
    void openPainter();
    void setPixel(int x, int y, QRgb rgb);
    void drawThinCircle(QPointF centre, double radius, QRgb rgb);
    void fillRing(QPointF centre, double inner, double outer, QRgb rgb);
    void markDirty(const QRectF &deviceRect);

    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    qreal m_dpr = 1.0;
    double m_twipsPerPixel = 15.0;
    QPointF m_origin;
    int m_penWidth = 1;
    engine::Colour m_penColour = -1;
    QRgb m_background = 0; // the colour of the last clear (or the initial one)
    QRect m_dirty; // device pixels
    std::function<void()> m_onDirty;
};

// Clips the segment to rect (Liang-Barsky, in double precision). Returns
// false when nothing of it lies inside or an end is not finite.
bool clipLine(QPointF &a, QPointF &b, const QRectF &rect);

} // namespace ui
