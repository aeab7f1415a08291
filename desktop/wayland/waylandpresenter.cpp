// The canvas on a Wayland compositor: its own buffers on the surface Qt made
// for the window, instead of Qt's backing store. Qt's copies its whole
// previous buffer into the next whenever the compositor still holds the
// previous one (weston does until it has the next), a full screen a frame;
// the canvas draws into one of these, and each is brought up to date by
// copying only the tiles that changed since it was last shown.

#include "desktop/wayland/waylandpresenter.h"

#include "desktop/wayland/framebuffers.h"
#include "desktop/wayland/qtwayland.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtMath>

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace desktop {

hook::Hook<int(const char *)> makeBufferMemory(+[](const char *name) { return memfd_create(name, MFD_CLOEXEC); });

namespace {

// Two buffers: one the compositor shows, one the canvas draws the next frame
// into. A third would only let frames go out faster than the compositor
// takes them.
constexpr std::size_t buffersKept = 2;

// A buffer in shared memory the compositor reads the window's pixels from.
struct ShmBuffer final : FrameBuffers::Buffer
{
    wl_buffer *buffer = nullptr;
    void *memory = MAP_FAILED;
    std::size_t bytes = 0;
    // Which of the buffer's pages are in memory already.
    std::vector<bool> pagesInMemory;

    // The system gives a memory file's pages one at a time, each on the
    // first write to it, and a page fault costs about as much as copying
    // the page. The pages under parts that are not in memory yet are taken
    // in as few calls as there are runs of them; the pages never written,
    // most of the screen in most runs, still take no memory.
    void aboutToWrite(const QRegion &parts) override
    {
        if (!canPopulate)
            return;
        const std::size_t stride = std::size_t(pixels.bytesPerLine());
        std::vector<std::size_t> missing;
        for (const QRect &part : parts) {
            for (int y = part.top(); y <= part.bottom(); ++y) {
                const std::size_t begin = std::size_t(y) * stride + std::size_t(part.left()) * 4;
                const std::size_t end = begin + std::size_t(part.width()) * 4;
                for (std::size_t page = begin / pageSize(); page <= (end - 1) / pageSize(); ++page) {
                    if (!pagesInMemory[page]) {
                        pagesInMemory[page] = true;
                        missing.push_back(page);
                    }
                }
            }
        }
        std::sort(missing.begin(), missing.end());
        for (std::size_t i = 0; i < missing.size();) {
            const std::size_t first = missing[i];
            std::size_t last = first;
            for (++i; i < missing.size() && missing[i] == last + 1; ++i)
                last = missing[i];
            populate(first, last);
        }
    }

    // Takes pages first to last into memory; where the system cannot (Linux
    // before 5.14), the first writes fault as ever.
    void populate(std::size_t first, std::size_t last)
    {
        const std::size_t begin = first * pageSize();
        const std::size_t end = std::min(bytes, (last + 1) * pageSize());
        if (madvise(static_cast<char *>(memory) + begin, end - begin, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
            canPopulate = false;
    }

    static std::size_t pageSize()
    {
        static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
        return size;
    }
    static inline bool canPopulate = true;

    ~ShmBuffer() override
    {
        pixels = QImage();
        if (buffer)
            wl_buffer_destroy(buffer);
        if (memory != MAP_FAILED)
            munmap(memory, bytes);
    }
};

class WaylandPresenter final : public ImagePresenter
{
public:
    WaylandPresenter(wl_display *display, wl_event_queue *queue, wl_shm *shm, QWidget *window)
        : m_display(display)
        , m_queue(queue)
        , m_shm(shm)
        , m_window(window)
        , m_buffers([this](QSize size) { return makeBuffer(size); }, buffersKept)
    {
    }
    ~WaylandPresenter() override
    {
        if (m_frame)
            wl_callback_destroy(m_frame);
        // The buffers' proxies live on the queue: they go before it.
        m_buffers = FrameBuffers({}, 1);
        wl_shm_destroy(m_shm);
        wl_event_queue_destroy(m_queue);
    }

    void put(const QImage &whole, const QRegion &region) override
    {
        wl_surface *surface = windowSurface();
        const QImage image = windowPart(whole);
        const QRegion changed = region.intersected(image.rect());
        if (!surface || changed.isEmpty()) {
            m_unshown += changed;
            return;
        }
        dispatchPending();
        FrameBuffers::Buffer *next = m_buffers.next(image, changed);
        if (!next || !m_usable) {
            m_unshown += changed;
            return;
        }
        wl_surface_attach(surface, static_cast<ShmBuffer *>(next)->buffer, 0, 0);
        // Damage in buffer pixels where the surface takes it (version 4);
        // older surfaces take it in their own coordinates.
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy *>(surface)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
            for (const QRect &r : changed)
                wl_surface_damage_buffer(surface, r.x(), r.y(), r.width(), r.height());
        } else {
            wl_surface_damage(surface, 0, 0, std::numeric_limits<std::int32_t>::max(),
                              std::numeric_limits<std::int32_t>::max());
        }
        // The compositor says when it has shown this frame: until then the
        // changes wait in the surface, and go together with the next one.
        if (m_frame)
            wl_callback_destroy(m_frame);
        auto *ours = static_cast<wl_surface *>(wl_proxy_create_wrapper(surface));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(ours), m_queue);
        m_frame = wl_surface_frame(ours);
        wl_proxy_wrapper_destroy(ours);
        static const wl_callback_listener frameDone = {
            [](void *data, wl_callback *callback, std::uint32_t) {
                auto *self = static_cast<WaylandPresenter *>(data);
                wl_callback_destroy(callback);
                self->m_frame = nullptr;
            },
        };
        wl_callback_add_listener(m_frame, &frameDone, this);
        m_frameSurface = surface;
        wl_surface_commit(surface);
        wl_display_flush(m_display);
    }

    bool caughtUp() override
    {
        dispatchPending();
        // A surface Qt made anew shows no frame of the old one.
        if (m_frame && m_frameSurface != windowSurface()) {
            wl_callback_destroy(m_frame);
            m_frame = nullptr;
        }
        const QSize size = m_window->size() * m_window->devicePixelRatio();
        return !m_frame && m_buffers.canTake(size);
    }

    bool hasUnshown() const override { return !m_unshown.isEmpty(); }
    bool usable() const override { return m_usable; }
    QRegion takeUnshown() override { return std::exchange(m_unshown, QRegion()); }
    int imagesKept() const override { return int(m_buffers.count()); }
    bool keeps(const QImage &image) const override { return m_buffers.isBuffer(image); }
    bool holds(const QImage &image) const override { return m_buffers.isHeld(image); }

    // The buffers are the window's part of the image: an image larger than
    // the window (the output shrank) cannot be one.
    bool canDrawInto(const QImage &image) const override
    {
        return m_usable && windowPart(image).size() == image.size();
    }

    QImage imageToDrawInto(const QImage &current, const std::function<QRegion()> &pending) override
    {
        dispatchPending();
        if (!canDrawInto(current))
            return QImage();
        auto *buffer = static_cast<ShmBuffer *>(m_buffers.drawingBuffer(current, pending));
        if (!buffer)
            return QImage();
        // An image of its own over the buffer's memory: one that shared
        // buffer->pixels's data would be copied at the owner's first write.
        return QImage(static_cast<uchar *>(buffer->memory), buffer->pixels.width(), buffer->pixels.height(),
                      buffer->pixels.bytesPerLine(), QImage::Format_RGB32);
    }

private:
    // The part of image the window shows: its top-left part, the window's
    // size in device pixels. The compositor takes the surface's size from its
    // buffer, and the image keeps a larger size when the output shrinks or
    // turns (so that the pattern is there again when it grows): a buffer of
    // the image's size would spill onto, and take clicks from, a neighbouring
    // output. A view of the image's rows, not a copy.
    QImage windowPart(const QImage &image) const
    {
        const qreal dpr = m_window->devicePixelRatio();
        const QSize window(qCeil(m_window->width() * dpr), qCeil(m_window->height() * dpr));
        const QSize size = window.boundedTo(image.size());
        if (size == image.size())
            return image;
        return QImage(image.constBits(), size.width(), size.height(), image.bytesPerLine(), image.format());
    }

    // The surface Qt made for the window, or null before it exists. Never
    // makes it: the window is made once it is sized and in its state.
    wl_surface *windowSurface() const { return wayland::qtSurface(m_window->windowHandle()); }

    // Handles what the compositor sent this presenter (buffers given back,
    // frames shown); Qt's threads read it from the connection.
    void dispatchPending() { wl_display_dispatch_queue_pending(m_display, m_queue); }

    std::unique_ptr<FrameBuffers::Buffer> makeBuffer(QSize size)
    {
        if (size.isEmpty())
            return nullptr;
        const std::size_t stride = std::size_t(size.width()) * 4;
        const std::size_t bytes = stride * std::size_t(size.height());
        if (bytes > std::size_t(std::numeric_limits<std::int32_t>::max())) {
            m_usable = false;
            return nullptr;
        }
        // A new memory file reads as zeros: the black FrameBuffers expects.
        const int fd = makeBufferMemory("quorlith-canvas");
        if (fd < 0) {
            m_usable = false;
            return nullptr;
        }
        auto made = std::make_unique<ShmBuffer>();
        if (ftruncate(fd, off_t(bytes)) == 0)
            made->memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (made->memory == MAP_FAILED) {
            close(fd);
            m_usable = false;
            return nullptr;
        }
        made->bytes = bytes;
        made->pagesInMemory.assign((bytes + ShmBuffer::pageSize() - 1) / ShmBuffer::pageSize(), false);
        wl_shm_pool *pool = wl_shm_create_pool(m_shm, fd, std::int32_t(bytes));
        made->buffer = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), std::int32_t(stride),
                                                 WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        static const wl_buffer_listener released = {
            [](void *data, wl_buffer *) { FrameBuffers::release(static_cast<ShmBuffer *>(data)); },
        };
        wl_buffer_add_listener(made->buffer, &released, made.get());
        made->pixels = QImage(static_cast<uchar *>(made->memory), size.width(), size.height(), qsizetype(stride),
                              QImage::Format_RGB32);
        return made;
    }

    wl_display *m_display;
    wl_event_queue *m_queue;
    wl_shm *m_shm;
    QWidget *m_window;
    FrameBuffers m_buffers;
    // The frame last handed over, until the compositor has shown it.
    wl_callback *m_frame = nullptr;
    wl_surface *m_frameSurface = nullptr;
    QRegion m_unshown;
    // Memory for a buffer could be had every time it was asked for.
    bool m_usable = true;
};

// The compositor's shared-memory global, bound on queue; null without one.
wl_shm *bindShm(wl_display *display, wl_event_queue *queue)
{
    auto *ours = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(ours), queue);
    wl_registry *registry = wl_display_get_registry(ours);
    wl_proxy_wrapper_destroy(ours);
    wl_shm *shm = nullptr;
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t) {
            auto **shm = static_cast<wl_shm **>(data);
            if (!*shm && std::strcmp(interface, wl_shm_interface.name) == 0)
                *shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        },
        [](void *, wl_registry *, std::uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, static_cast<void *>(&shm));
    // Every compositor offers XRGB8888, the format of a Format_RGB32 image.
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    return shm;
}

} // namespace

std::unique_ptr<ImagePresenter> waylandPresenter(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    const qreal dpr = window->devicePixelRatio();
    if (dpr != std::round(dpr) || !wayland::qtSurfacesKnown())
        return nullptr;
    wl_display *display = wayland::qtDisplay();
    if (!display)
        return nullptr;
    wl_event_queue *queue = wl_display_create_queue(display);
    wl_shm *shm = bindShm(display, queue);
    if (!shm) {
        wl_event_queue_destroy(queue);
        return nullptr;
    }
    return std::make_unique<WaylandPresenter>(display, queue, shm, window);
}

} // namespace desktop
