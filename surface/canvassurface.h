#pragma once

#include "engine/finished.h"
#include "engine/surface.h"
#include "surface/raster.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <vector>

namespace surface {

// The canvas's drawing surface: the engine's primitives in twips, drawn into
// an image the canvas keeps, so the pattern survives windows moving over it.
// The image is in device pixels, so the pattern is crisp at any scale factor;
// the pen is rounded to whole device pixels, at least one, so nothing drawn
// on screen can vanish between pixel centres.
//
// Coordinates far outside the image and non-finite values are clipped or
// skipped in double precision by the rasteriser, so a primitive costs about
// the same wherever its coordinates lie.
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
    // The part changed since the last call, in logical pixels, and forgets
    // it: the changed tiles (tileSize device pixels square) within the box
    // of everything changed. A repaint then copies what changed, not the
    // box around it: points scattered over a ring touch a few tiles of a box
    // that may span most of the screen.
    QRegion takeDirty();
    bool isDirty() const { return !m_dirty.isEmpty(); }
    // How many times pixels were written so far: a count that stands still
    // while nothing is drawn on the image.
    std::uint64_t writes() const { return m_writes; }
    // Where the engine's primitives can no longer reach the image: its
    // extent in the engine's twips, widened by the pen and a pixel's
    // rounding on every side.
    engine::CanvasExtent extent() const;
    // The side of a tile, in device pixels.
    static constexpr int tileShift = 6;
    static constexpr int tileSize = 1 << tileShift;
    // Called when the surface turns from clean to dirty, so the owner can
    // schedule a repaint.
    void setDirtyCallback(std::function<void()> callback) { m_onDirty = std::move(callback); }
    // Makes the images the surface draws into from now on (at the next reset
    // or resize): a Format_RGB32 image of the given size in device pixels,
    // for example one in memory the window system reads itself. A null
    // image, or no factory, means an ordinary one.
    using ImageFactory = std::function<QImage(QSize deviceSize)>;
    void setImageFactory(ImageFactory factory) { m_newImage = std::move(factory); }

private:
    // A pen wider than any screen is as good as one this wide (device pixels).
    static constexpr int maxDevicePen = 1 << 16;

    QPointF toDevice(float x, float y) const;
    double toDeviceLength(float twips) const;
    // Recomputes m_scale and m_devicePen after the ratio or the pen changed.
    void updateDeviceUnits();
    void markDirty(const QRect &deviceRect);
    // An image of deviceSize from the factory, or an ordinary one.
    QImage newImage(QSize deviceSize) const;
    // Sizes the tile grid to the image, every tile clean.
    void resetTiles();
    // The rasteriser for the image; its size and row length are kept here,
    // so a short line or circle does not ask the image for them each time.
    Raster raster();

    QImage m_image;
    QSize m_imageSize; // m_image.size() and bytesPerLine(), as of the last reset or resize
    qsizetype m_imageStride = 0;
    qreal m_dpr = 1.0;
    double m_twipsPerPixel = 15.0;
    QPointF m_origin;
    int m_penWidth = 1;
    int m_devicePen = 1;         // the pen in whole device pixels
    double m_scale = 1.0 / 15.0; // device pixels per twip
    QRgb m_background = 0;       // the colour of the last clear (or the initial one)
    QRect m_dirty;               // device pixels, the box around everything changed
    std::uint64_t m_writes = 0;
    // One bit per tile, a row of tiles after another, each row in
    // m_tileWords words; bit x % 64 of word x / 64 is the tile in column x.
    std::vector<std::uint64_t> m_tiles;
    int m_tileWords = 0;
    std::function<void()> m_onDirty;
    ImageFactory m_newImage;
};

} // namespace surface
