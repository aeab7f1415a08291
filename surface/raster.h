#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

namespace surface {

// Draws dots, lines and circle outlines straight into a 32-bit image, in
// device pixels, without a painter. A pen is a whole number of device
// pixels: one pixel gives thin 8-connected curves, wider pens fill the
// pixels whose centres lie within half the pen width of the figure.
//
// Positions are doubles in device pixels; pixel (i, j) covers [i, i+1) x
// [j, j+1) and its centre is (i + 0.5, j + 0.5). Every primitive accepts any
// value: non-finite ones draw nothing, far ones are clipped first, so the
// cost follows the pixels inside the image, never the size of a figure.
// Each call returns the box of pixels it may have written (empty if none).
class Raster
{
public:
    // The image must stay alive and unshared while the raster is used.
    explicit Raster(QImage &image);
    // The same for an image's pixels as its owner knows them: a 32-bit
    // image's bits() and bytesPerLine(), width and height.
    Raster(uchar *bits, qsizetype bytesPerLine, int width, int height);

    // A dot as wide as the pen. A one-pixel pen sets the pixel holding p.
    QRect dot(QPointF p, int pen, QRgb colour);
    // A segment from a to b. Wide pens give round ends.
    QRect line(QPointF a, QPointF b, int pen, QRgb colour);
    // A circle outline; nothing for a radius that is not positive.
    QRect circle(QPointF centre, double radius, int pen, QRgb colour);

private:
    QRect thinLine(QPointF a, QPointF b, QRgb colour);
    QRect wideLine(QPointF a, QPointF b, double halfWidth, QRgb colour);
    QRect thinCircle(QPointF centre, double radius, QRgb colour);
    QRect ring(QPointF centre, double inner, double outer, QRgb colour);

    uchar *m_bits;
    qsizetype m_stride; // bytes per row
    int m_width;
    int m_height;
};

// Clips the segment to rect (Liang-Barsky, in double precision). Returns
// false when nothing of it lies inside or an end is not finite.
bool clipLine(QPointF &a, QPointF &b, const QRectF &rect);

} // namespace surface
