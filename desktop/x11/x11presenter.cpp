#include "desktop/x11/x11presenter.h"

#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace desktop {
namespace {

// At most this much of an image goes into one PutImage request, in bytes:
// the rows of a rectangle are packed into a buffer of this size, so the
// program holds no second copy of a large rectangle.
constexpr std::size_t chunkBytes = 1 << 20;

// An image's memory, a memory file the X server has attached too (MIT-SHM),
// so it reads the pixels straight from it. The X connection is Qt's, open as
// long as the application: the segment may outlive the presenter that made
// it, as long as its image lives.
struct SharedSegment
{
    xcb_connection_t *const connection;
    const xcb_shm_seg_t id;
    void *const address;
    const std::size_t bytes;

    SharedSegment(xcb_connection_t *connection, xcb_shm_seg_t id, void *address, std::size_t bytes)
        : connection(connection)
        , id(id)
        , address(address)
        , bytes(bytes)
    {
    }
    SharedSegment(const SharedSegment &) = delete;
    SharedSegment &operator=(const SharedSegment &) = delete;
    ~SharedSegment()
    {
        // The server goes on with requests sent before the detach, and the
        // kernel frees the memory once both sides let go of it.
        xcb_shm_detach(connection, id);
        xcb_flush(connection);
        munmap(address, bytes);
    }
};

// The cleanup of a QImage on a shared segment, when its last copy goes.
void releaseSegment(void *segment)
{
    delete static_cast<std::shared_ptr<SharedSegment> *>(segment);
}

// Whether the X server can read memory the program hands it by file
// descriptor: MIT-SHM 1.2 or later, over a local (Unix domain) connection,
// the only kind that carries descriptors. A remote server, or one without
// MIT-SHM, is sent the pixels.
bool serverAttachesMemoryFiles(xcb_connection_t *connection)
{
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!shm || !shm->present)
        return false;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr *>(&address), &length) != 0
        || address.ss_family != AF_UNIX)
        return false;
    xcb_shm_query_version_reply_t *version
        = xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
    const bool fds
        = version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
    std::free(version);
    return fds;
}

// Sends rectangles of a Format_RGB32 image to one window. The X server
// copies what it is sent into the window (or its screen), so the image is
// the only copy of the window's content the program keeps; the server asks
// for parts again (an Expose, which Qt turns into a paint event) whenever
// another window uncovered them.
//
// Where the server attaches memory the program hands it (a local server
// with MIT-SHM 1.2), images come from newImage in shared memory and a rectangle
// is one ShmPutImage: the server copies from the image itself, and no pixel
// goes through the connection. The run may already draw into the image
// while the server copies: a frame may then show a point of the next one,
// never a stale pixel once the repaint that covers it is through.
// Elsewhere the pixels go with PutImage.
class X11Presenter final : public ImagePresenter
{
public:
    X11Presenter(xcb_connection_t *connection, xcb_window_t root, QWidget *window, std::size_t maxRequestBytes)
        : m_connection(connection)
        , m_window(window)
        , m_gc(xcb_generate_id(connection))
        , m_chunkBytes(std::min(chunkBytes, maxRequestBytes))
    {
        m_sharedMemory = serverAttachesMemoryFiles(connection);
        // No GraphicsExpose events: the window is drawn onto, never copied
        // from. A context made for the root serves every window of the same
        // screen and depth: the canvas's, whenever Qt makes it.
        const std::uint32_t noExposures = 0;
        xcb_create_gc(connection, m_gc, root, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    ~X11Presenter() override
    {
        if (m_lastPut)
            xcb_discard_reply(m_connection, *m_lastPut);
        xcb_free_gc(m_connection, m_gc);
        xcb_flush(m_connection);
    }

    QImage newImage(QSize size) override
    {
        constexpr int maxSide = std::numeric_limits<std::uint16_t>::max();
        if (!m_sharedMemory || size.isEmpty() || size.width() > maxSide || size.height() > maxSide)
            return ImagePresenter::newImage(size);
        const std::size_t stride = std::size_t(size.width()) * 4;
        const std::size_t bytes = stride * std::size_t(size.height());
        // The memory goes to the server as a file descriptor, never as a
        // name it looks up: a System V segment's id would name whatever
        // segment has it in the server's IPC namespace, which need not be
        // the program's (a sandbox sharing the X socket).
        const int fd = memfd_create("quorlith-canvas-x11", MFD_CLOEXEC);
        if (fd < 0)
            return ImagePresenter::newImage(size);
        void *address = MAP_FAILED;
        if (ftruncate(fd, off_t(bytes)) == 0)
            address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED) {
            close(fd);
            return ImagePresenter::newImage(size);
        }
        const xcb_shm_seg_t id = xcb_generate_id(m_connection);
        // The server only reads the image. xcb closes the descriptor once it
        // has sent it; a server that cannot attach the memory says so here.
        xcb_generic_error_t *error
            = xcb_request_check(m_connection, xcb_shm_attach_fd_checked(m_connection, id, fd, 1));
        if (error) {
            std::free(error);
            munmap(address, bytes);
            m_sharedMemory = false;
            return ImagePresenter::newImage(size);
        }
        const auto segment = std::make_shared<SharedSegment>(m_connection, id, address, bytes);
        m_segments.erase(std::remove_if(m_segments.begin(), m_segments.end(),
                                        [](const std::weak_ptr<SharedSegment> &s) { return s.expired(); }),
                         m_segments.end());
        m_segments.push_back(segment);
        return QImage(static_cast<uchar *>(address), size.width(), size.height(), qsizetype(stride),
                      QImage::Format_RGB32, releaseSegment, new std::shared_ptr<SharedSegment>(segment));
    }

    void put(const QImage &image, const QRegion &region) override
    {
        const auto window = xcb_window_t(m_window->winId());
        if (const auto segment = segmentOf(image)) {
            for (const QRect &part : region) {
                const QRect r = part.intersected(image.rect());
                if (!r.isEmpty())
                    xcb_shm_put_image(m_connection, window, m_gc, std::uint16_t(image.width()),
                                      std::uint16_t(image.height()), std::uint16_t(r.x()), std::uint16_t(r.y()),
                                      std::uint16_t(r.width()), std::uint16_t(r.height()), std::int16_t(r.x()),
                                      std::int16_t(r.y()), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment->id, 0);
            }
            markLastPut();
            return;
        }
        const std::size_t stride = std::size_t(image.bytesPerLine());
        for (const QRect &part : region) {
            const QRect r = part.intersected(image.rect());
            if (r.isEmpty())
                continue;
            const std::size_t rowBytes = std::size_t(r.width()) * 4;
            const int rowsEach = int(std::max<std::size_t>(1, m_chunkBytes / rowBytes));
            for (int y = r.top(); y <= r.bottom(); y += rowsEach) {
                const int rows = std::min(rowsEach, r.bottom() + 1 - y);
                const uchar *first = image.constScanLine(y) + std::size_t(r.x()) * 4;
                const uchar *data = first;
                // Whole rows of the image are contiguous already; others are
                // packed row after row, as PutImage reads them.
                if (rowBytes != stride) {
                    m_rows.resize(rowBytes * std::size_t(rows));
                    for (int i = 0; i < rows; ++i)
                        std::memcpy(m_rows.data() + rowBytes * std::size_t(i), first + stride * std::size_t(i),
                                    rowBytes);
                    data = m_rows.data();
                }
                xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, m_gc, std::uint16_t(r.width()),
                              std::uint16_t(rows), std::int16_t(r.x()), std::int16_t(y), 0, 24,
                              std::uint32_t(rowBytes * std::size_t(rows)), data);
            }
        }
        markLastPut();
    }

    bool caughtUp() override
    {
        if (!m_lastPut)
            return true;
        // Qt's reader thread files the reply away when it comes; this only
        // looks whether it is there.
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (!xcb_poll_for_reply(m_connection, *m_lastPut, &reply, &error))
            return false;
        std::free(reply);
        std::free(error);
        m_lastPut.reset();
        return true;
    }

private:
    // Follows the requests of a put with one that has a reply (the cheapest
    // there is), so caughtUp can tell when the server has done them all:
    // it answers requests in order.
    void markLastPut()
    {
        if (m_lastPut)
            xcb_discard_reply(m_connection, *m_lastPut);
        m_lastPut = xcb_get_input_focus(m_connection).sequence;
        xcb_flush(m_connection);
    }

    // The shared segment image lies in, or null: an ordinary image, or a
    // copy of a shared one that was written to (and so detached from it).
    std::shared_ptr<SharedSegment> segmentOf(const QImage &image) const
    {
        for (const auto &weak : m_segments)
            if (auto segment = weak.lock(); segment && segment->address == image.constBits()
                && image.bytesPerLine() == qsizetype(image.width()) * 4)
                return segment;
        return nullptr;
    }

    xcb_connection_t *m_connection;
    QWidget *m_window;
    xcb_gcontext_t m_gc;
    std::size_t m_chunkBytes;
    std::vector<uchar> m_rows;
    bool m_sharedMemory = false;
    // The request after the last put, until its reply came.
    std::optional<unsigned int> m_lastPut;
    // The segments of the images this presenter made that still live.
    std::vector<std::weak_ptr<SharedSegment>> m_segments;
};

// The screen Qt's windows are made on (the one $DISPLAY names), if its
// windows hold their pixels as a Format_RGB32 image does: 24 bits of depth
// in 32, least significant byte first, red, green and blue. Qt makes an
// opaque window with the screen's own visual, so the root tells, before the
// canvas's window exists: making it here, before the canvas is sized and
// made full-screen, would map it the way it was first made on some systems
// (weston's window manager for XWayland places it as an ordinary window).
const xcb_screen_t *rgb32Screen(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return nullptr;
    bool packed = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24)
            packed = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!packed)
        return nullptr;
    char *host = nullptr;
    int display = 0;
    int number = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &number))
        number = 0;
    std::free(host);
    auto s = xcb_setup_roots_iterator(setup);
    for (; s.rem && number > 0; --number)
        xcb_screen_next(&s);
    if (!s.rem || s.data->root_depth != 24)
        return nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == s.data->root_visual)
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000
                        && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff
                    ? s.data
                    : nullptr;
    return nullptr;
}

} // namespace

std::unique_ptr<ImagePresenter> x11Presenter(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    const xcb_screen_t *screen = rgb32Screen(connection);
    if (!screen)
        return nullptr;
    // The request's length counts 4-byte units; its header takes 24 bytes.
    const std::size_t maxRequestBytes = std::size_t(xcb_get_maximum_request_length(connection)) * 4 - 24;
    return std::make_unique<X11Presenter>(connection, screen->root, window, maxRequestBytes);
}

} // namespace desktop
