/*
 * Keeps a bounded set of image buffers and brings a free one up to date by copying only what it
 * lacks. Each buffer gathers the changes it missed in its stale region, so successive calls of
 * next have to report every change between them.
 */
#include "canvas/framebuffers.h"

#include <algorithm>
#include <cstring>

namespace canvas {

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

// Null when no buffer is free and no more may be made, or when allocation fails; the change stays
// recorded for the next call. The set keeps ownership of the buffer returned.
FrameBuffers::Buffer *FrameBuffers::next(const QImage &image, const QRegion &changed)
{
    // Buffers of another size (the screen changed) go as soon as they are
    // given back.
    std::erase_if(m_buffers, [&](const auto &b) { return !b->busy && b->pixels.size() != image.size(); });
    // Busy buffers too, since they miss this change as well.
    for (const auto &b : m_buffers)
        b->stale += changed;

    Buffer *buffer = nullptr;
    for (const auto &b : m_buffers)
        if (!b->busy && b->pixels.size() == image.size())
            buffer = b.get();
    if (!buffer && m_buffers.size() < m_most) {
        auto made = m_allocate(image.size());
        if (!made || made->pixels.size() != image.size())
            return nullptr;
        // A new buffer holds nothing of the picture yet, so all of it is copied.
        made->stale = image.rect();
        buffer = made.get();
        m_buffers.push_back(std::move(made));
    }
    if (!buffer)
        return nullptr;

    const std::size_t bytesPerPixel = 4;
    for (const QRect &part : buffer->stale) {
        // A changed region may reach past the image, where the copy must not.
        const QRect r = part.intersected(image.rect());
        if (r.isEmpty())
            continue;
        const std::size_t rowBytes = std::size_t(r.width()) * bytesPerPixel;
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(buffer->pixels.scanLine(y) + std::size_t(r.x()) * bytesPerPixel,
                        image.constScanLine(y) + std::size_t(r.x()) * bytesPerPixel, rowBytes);
    }
    buffer->stale = QRegion();
    buffer->busy = true;
    return buffer;
}

} // namespace canvas
