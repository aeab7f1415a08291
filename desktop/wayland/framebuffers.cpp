#include "desktop/wayland/framebuffers.h"

#include <algorithm>
#include <cstring>

namespace desktop {

FrameBuffers::FrameBuffers(Allocate allocate, std::size_t most)
    : m_allocate(std::move(allocate))
    , m_most(std::max<std::size_t>(1, most))
{
}

bool FrameBuffers::canTake(QSize size) const
{
    std::size_t kept = 0;
    for (const auto &b : m_buffers) {
        if (b->busy)
            ++kept;
        else if (b->pixels.size() == size)
            return true;
    }
    // Free buffers of another size make room when next drops them.
    return kept < m_most;
}

FrameBuffers::Buffer *FrameBuffers::bufferOf(const QImage &image) const
{
    for (const auto &b : m_buffers)
        if (b->pixels.constBits() == image.constBits() && b->pixels.size() == image.size())
            return b.get();
    return nullptr;
}

bool FrameBuffers::isHeld(const QImage &image) const
{
    const Buffer *buffer = bufferOf(image);
    return buffer && buffer->busy;
}

void FrameBuffers::dropOtherSizes(const QImage &image)
{
    // Buffers of another size (the screen changed) go as soon as they are
    // given back; never the memory image is a view of.
    std::erase_if(m_buffers, [&](const auto &b) {
        return !b->busy && b->pixels.size() != image.size() && b->pixels.constBits() != image.constBits();
    });
}

FrameBuffers::Buffer *FrameBuffers::next(const QImage &image, const QRegion &changed)
{
    dropOtherSizes(image);
    Buffer *own = bufferOf(image);
    for (const auto &b : m_buffers)
        b->stale += changed;
    // The image's own buffer is the image: nothing to copy, the best to
    // hand over when free.
    if (own) {
        own->stale = QRegion();
        if (!own->busy) {
            own->busy = true;
            return own;
        }
    }

    Buffer *buffer = nullptr;
    for (const auto &b : m_buffers)
        if (!b->busy && b->pixels.size() == image.size())
            buffer = b.get();
    if (!buffer && m_buffers.size() < m_most) {
        auto made = m_allocate(image.size());
        if (!made || made->pixels.size() != image.size())
            return nullptr;
        // A new buffer is black already, and so is most of a run's screen
        // when it starts: only the rows with something on them are copied.
        // Copying the rest would touch every page of a buffer the size of
        // the screen for nothing.
        copyAllButBlackRows(image, *made);
        made->busy = true;
        buffer = made.get();
        m_buffers.push_back(std::move(made));
        return buffer;
    }
    if (!buffer)
        return nullptr;

    copy(image, *buffer, buffer->stale.intersected(image.rect()));
    buffer->stale = QRegion();
    buffer->busy = true;
    return buffer;
}

FrameBuffers::Buffer *FrameBuffers::drawingBuffer(const QImage &image, const std::function<QRegion()> &pending)
{
    dropOtherSizes(image);
    if (Buffer *own = bufferOf(image); own && !own->busy)
        return own;
    for (const auto &b : m_buffers) {
        if (!b->busy && b->pixels.size() == image.size()) {
            copy(image, *b, (b->stale + pending()).intersected(image.rect()));
            b->stale = QRegion();
            return b.get();
        }
    }
    if (m_buffers.size() >= m_most)
        return nullptr;
    auto made = m_allocate(image.size());
    if (!made || made->pixels.size() != image.size())
        return nullptr;
    copyAllButBlackRows(image, *made);
    m_buffers.push_back(std::move(made));
    return m_buffers.back().get();
}

void FrameBuffers::copy(const QImage &image, Buffer &buffer, const QRegion &parts)
{
    buffer.aboutToWrite(parts);
    const std::size_t bytesPerPixel = 4;
    for (const QRect &part : parts) {
        const std::size_t rowBytes = std::size_t(part.width()) * bytesPerPixel;
        const std::size_t offset = std::size_t(part.x()) * bytesPerPixel;
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::memcpy(buffer.pixels.scanLine(y) + offset, image.constScanLine(y) + offset, rowBytes);
    }
}

void FrameBuffers::copyAllButBlackRows(const QImage &image, Buffer &buffer)
{
    const int width = image.width();
    QRegion drawn;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        // The colour bits of every pixel or'ed together: no branch in the
        // loop, so the compiler reads the row a vector at a time.
        quint32 colours = 0;
        for (int x = 0; x < width; ++x)
            colours |= row[x];
        if (colours & 0x00ffffff)
            drawn += QRect(0, y, width, 1);
    }
    copy(image, buffer, drawn);
}

} // namespace desktop
