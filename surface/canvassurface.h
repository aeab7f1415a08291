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
#include <initializer_list>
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
    void setOrigin(QPointF twips);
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

    // The image may be memory the window system reads: a buffer handed to a
    // compositor is its own until it gives it back, and must not be written
    // meanwhile. lend() says the image was handed over: from then on the
    // primitives wait, in the order drawn, in a log, and image() shows the
    // picture as it was handed over. drawInto() gives the surface an image
    // to draw into again, one that holds the same pixels as image() (the
    // owner brought it up to date): the surface draws the log into it and
    // goes on drawing there. Pixels are exactly what drawing straight into
    // one image gives: the same primitives, in the same order, onto the
    // pixels they would have found there.
    //
    // The log stands in for an image of the surface's own, and is kept only
    // while it is far smaller than one: once it holds more than maxLogShare
    // of the image's bytes (the window system kept both buffers longer than
    // that took: some keep the one shown and the one handed over until
    // their next repaint, and one may keep a hidden window's for good), the
    // surface copies image() into an ordinary image, draws the log into that
    // and goes on there; the steps never wait. So do a new pen, origin or
    // size while the image is lent, since the log keeps twips and these
    // change how twips reach pixels.
    void lend();
    bool isLent() const { return m_lent; }
    void drawInto(QImage image);
    // Draws into an ordinary image of the surface's own from now on: a copy
    // of image(), the log drawn into it. Before the memory of a lent image
    // goes away.
    void keepOwnImage();
    static constexpr int maxLogShare = 4; // a quarter of the image's bytes
    // The log's size in bytes, and the most it held since the last reset.
    std::size_t logBytes() const { return m_log.size() * sizeof(std::uint32_t); }
    std::size_t mostLogBytes() const { return m_mostLog * sizeof(std::uint32_t); }
    // How many times since the last reset the log passed its bound.
    int logOverflows() const { return m_logOverflows; }
    // Called while the image is lent, each time the log has grown by about
    // logCallbackWords words (16 KiB), so the owner can look for an image to
    // draw into before the next frame.
    static constexpr std::size_t logCallbackWords = 4096;
    void setLogCallback(std::function<void()> callback) { m_onLog = std::move(callback); }
    // The changed tiles not yet taken (takeDirty), in device pixels.
    QRegion dirtyDeviceRegion() const;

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
    // What a primitive is in the log: the top byte of its first word, below
    // which its colour's 24 bits go; its coordinates in twips follow, as
    // the bits of floats.
    enum LogKind : std::uint32_t { LogClear, LogPoint, LogLine, LogCircle };
    void record(LogKind kind, engine::Colour colour, std::initializer_list<float> values);
    // The primitives drawn into the image, whether it is lent or not: what
    // the public ones do on an image of the surface's, and what the log
    // replays.
    void paintClear(engine::Colour background);
    void paintPoint(float x, float y, engine::Colour colour);
    void paintLine(float x1, float y1, float x2, float y2, engine::Colour colour);
    void paintCircle(float x, float y, float radius, engine::Colour colour);
    void replay(const std::vector<std::uint32_t> &log);
    // Draws into image from now on, the log drawn into it first; image holds
    // the pixels of image() (drawInto, keepOwnImage).
    void adopt(QImage image);
    // Draws the log into an image of the surface's own when the image is
    // lent: before a change of what the log's twips mean.
    void settleLog();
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
    bool m_lent = false;
    std::vector<std::uint32_t> m_log;
    std::size_t m_mostLog = 0;
    int m_logOverflows = 0;
    std::size_t m_logCallbackAt = logCallbackWords;
    std::function<void()> m_onLog;
};

} // namespace surface
