#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QRegion>

class QWidget;

namespace desktop {

// Shows parts of an image on a window without Qt's backing store. On X11
// the window system keeps nothing of a window and asks for its content again
// when another window uncovers it (an Expose, which Qt turns into a paint
// event): the program keeps its image, and the X server shows what it is
// sent, so no second copy of the window's pixels is kept. On Wayland the
// compositor reads buffers the program hands it: the presenter keeps them,
// the owner draws into one the compositor does not hold, and each is
// brought up to date by copying only what changed since it was last shown.
class ImagePresenter
{
public:
    virtual ~ImagePresenter() = default;
    // A Format_RGB32 image of size (device pixels) for the window's content:
    // where the window system can read the program's memory, one shared with
    // it, so put sends no pixels at all; otherwise an ordinary image.
    virtual QImage newImage(QSize size) { return QImage(size, QImage::Format_RGB32); }
    // Shows the rectangles of region, in device pixels of image (32-bit,
    // QImage::Format_RGB32), at the same place on the window.
    virtual void put(const QImage &image, const QRegion &region) = 0;
    // False while the window system is still busy with what the last put
    // sent: a frame sent now would only wait behind it, and the window
    // would block the program until the system caught up. Asks without
    // waiting.
    virtual bool caughtUp() { return true; }
    // What put could not show yet (the window system still held every
    // buffer): the owner puts it again once caughtUp.
    virtual bool hasUnshown() const { return false; }
    virtual QRegion takeUnshown();
    // False once the window system cannot be handed images this way any
    // more (the memory for them cannot be had): the owner then shows them
    // through Qt's backing store, from the image it keeps.
    virtual bool usable() const { return true; }
    // How many images as large as the window the presenter keeps (buffers
    // the window system reads from); the owner's image may be one of them.
    virtual int imagesKept() const { return 0; }

    // Where the owner's image can be one of the presenter's buffers, so that
    // put hands it over as it is: once handed over it is the window system's
    // until given back, and the owner must not write it (holds) but draw
    // into the image this gives, or keep what it draws until one comes.
    // The image given holds current's pixels, pending (what changed in
    // current since the last put, asked only when needed) included. A null
    // image where there is none to give.
    virtual QImage imageToDrawInto(const QImage &current, const std::function<QRegion()> &pending)
    {
        (void)current;
        (void)pending;
        return QImage();
    }
    // Whether imageToDrawInto can give an image in place of image once the
    // window system gives a buffer back.
    virtual bool canDrawInto(const QImage &image) const
    {
        (void)image;
        return false;
    }
    // Whether image is one of the presenter's buffers.
    virtual bool keeps(const QImage &image) const
    {
        (void)image;
        return false;
    }
    // Whether image is a buffer the window system holds.
    virtual bool holds(const QImage &image) const
    {
        (void)image;
        return false;
    }
};

// An image presenter for window, or null where Qt's backing store is the way
// to show it: neither X11 nor Wayland, a screen whose windows' pixels are
// not 32-bit RGB as a Format_RGB32 image holds them, a fractional scale on
// Wayland, or a build without Qt's private interface (Wayland). It does not
// make the window's native window: the owner makes it once the window is
// sized and in its state. With a presenter the window paints on screen
// (Qt::WA_PaintOnScreen, no paint engine) and calls put from its paint
// events.
std::unique_ptr<ImagePresenter> presentImagesItself(QWidget *window);

} // namespace desktop
