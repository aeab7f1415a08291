#pragma once

#include <QImage>
#include <QRegion>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace desktop {

// The buffers a compositor reads a window's content from, each kept equal
// to an image by copying only what changed in it. A buffer handed over is
// the compositor's until it gives it back, and a compositor may keep the
// last one it was given until it has the next: the next frame then goes
// into another buffer, brought up to date with everything that changed
// since that one was last handed over, not copied whole.
//
// The image may itself be one of the buffers: the owner draws into a buffer
// that is not handed over (drawingBuffer), hands it over as it is, and
// draws into another once one is free, brought up to date from the one
// handed over. Then the buffers are the only images of the window's size.
class FrameBuffers
{
public:
    struct Buffer
    {
        virtual ~Buffer() = default;
        // The buffer's memory, a Format_RGB32 image as large as the window.
        QImage pixels;
        // Handed over and not yet given back.
        bool busy = false;
        // Where the buffer is behind the image.
        QRegion stale;
        // The pixels of parts are about to be written. Memory the system
        // gives a page at a time, on the first write to each, may take
        // them all in one go here.
        virtual void aboutToWrite(const QRegion &parts) { (void)parts; }
    };
    // Makes a buffer of the given size in pixels, all bits zero (black, as a
    // Format_RGB32 image shows it), or null.
    using Allocate = std::function<std::unique_ptr<Buffer>(QSize)>;

    // At most most buffers are kept at once.
    FrameBuffers(Allocate allocate, std::size_t most);

    // The buffer to hand over with the next frame, made equal to image (a
    // Format_RGB32 image), where changed is what changed in image since the
    // last call: marked busy. Null while every buffer is held and no other
    // may be made; what changed is kept in mind all the same.
    Buffer *next(const QImage &image, const QRegion &changed);
    // A buffer not handed over for the owner to draw into instead of image,
    // made equal to image, where pending is what changed in image since the
    // last call to next: image's own buffer when it is one and free, or
    // another. Null while none is free and no other may be made. The buffer
    // stays free until next hands it over.
    Buffer *drawingBuffer(const QImage &image, const std::function<QRegion()> &pending);
    // Whether image is the memory of one of the buffers.
    bool isBuffer(const QImage &image) const { return bufferOf(image) != nullptr; }
    // Whether image is the memory of a buffer handed over and not given back.
    bool isHeld(const QImage &image) const;
    // The compositor gave buffer back.
    static void release(Buffer *buffer) { buffer->busy = false; }
    // Whether next would find a buffer for an image of size.
    bool canTake(QSize size) const;
    // The buffers made and not dropped.
    std::size_t count() const { return m_buffers.size(); }

private:
    Buffer *bufferOf(const QImage &image) const;
    // Drops the free buffers of another size than image's.
    void dropOtherSizes(const QImage &image);
    static void copy(const QImage &image, Buffer &buffer, const QRegion &parts);
    static void copyAllButBlackRows(const QImage &image, Buffer &buffer);

    Allocate m_allocate;
    std::size_t m_most;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
};

} // namespace desktop
