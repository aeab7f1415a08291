// The buffers the canvas hands a Wayland compositor: whatever the compositor
// holds and gives back, every buffer handed over shows the whole image, and
// only what changed is copied into it.

#include "desktop/wayland/framebuffers.h"

#include "testenv/testmain.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <vector>

using desktop::FrameBuffers;

namespace {

struct Compositor
{
    enum Policy {
        // Copies each buffer when it is handed over and gives it back at
        // once (GNOME, Plasma).
        ReleasesAtOnce,
        // Reads the buffer it shows until it has the next (weston's pixman
        // renderer).
        HoldsTheShownOne,
    };
    Policy policy;
    FrameBuffers::Buffer *shown = nullptr;

    void handOver(FrameBuffers::Buffer *buffer)
    {
        if (policy == ReleasesAtOnce) {
            FrameBuffers::release(buffer);
            return;
        }
        if (shown && shown != buffer)
            FrameBuffers::release(shown);
        shown = buffer;
    }
};

// A buffer that remembers the pixels it was told are about to be written.
struct Buffer final : FrameBuffers::Buffer
{
    QRegion announced;
    void aboutToWrite(const QRegion &parts) override { announced += parts; }
};

class FrameBuffersTest : public QObject
{
    Q_OBJECT

    int m_made = 0;
    std::vector<Buffer *> m_buffers;

    FrameBuffers buffers(std::size_t most)
    {
        return FrameBuffers(
            [this](QSize size) {
                auto buffer = std::make_unique<Buffer>();
                m_buffers.push_back(buffer.get());
                // New memory, as the system gives it: all bits zero.
                buffer->pixels = QImage(size, QImage::Format_RGB32);
                // (QImage::fill would make the pixels opaque.)
                std::memset(buffer->pixels.bits(), 0, std::size_t(buffer->pixels.sizeInBytes()));
                ++m_made;
                return buffer;
            },
            most);
    }

    static QImage blackImage(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }

    static void paint(QImage &image, const QRect &r, QColor colour) { QPainter(&image).fillRect(r, colour); }

    // An image of the owner's over a buffer's memory, as the presenter
    // gives it to draw into.
    static QImage viewOf(FrameBuffers::Buffer *buffer)
    {
        QImage &pixels = buffer->pixels;
        return QImage(pixels.bits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), QImage::Format_RGB32);
    }

private slots:
    void init()
    {
        m_made = 0;
        m_buffers.clear();
    }

    void everyFrameShowsTheWholeImage_data()
    {
        QTest::addColumn<int>("policy");
        QTest::newRow("released at once") << int(Compositor::ReleasesAtOnce);
        QTest::newRow("shown one held") << int(Compositor::HoldsTheShownOne);
    }
    void everyFrameShowsTheWholeImage()
    {
        QFETCH(int, policy);
        Compositor compositor{Compositor::Policy(policy)};
        FrameBuffers frames = buffers(2);
        QImage image = blackImage(QSize(40, 30));
        FrameBuffers::Buffer *first = frames.next(image, image.rect());
        QVERIFY(first);
        QCOMPARE(first->pixels, image);
        compositor.handOver(first);

        // Changes that overlap, and one frame that changes nothing.
        const std::vector<std::pair<QRect, QColor>> changes = {
            {QRect(0, 0, 10, 10), Qt::red},    {QRect(5, 5, 20, 3), Qt::green},  {QRect(), Qt::black},
            {QRect(30, 20, 10, 10), Qt::blue}, {QRect(0, 0, 40, 30), Qt::white}, {QRect(12, 12, 1, 1), Qt::red},
        };
        for (const auto &[rect, colour] : changes) {
            if (!rect.isEmpty())
                paint(image, rect, colour);
            std::vector<QImage> before;
            for (Buffer *b : m_buffers) {
                before.push_back(b->pixels.copy());
                b->announced = QRegion();
            }
            FrameBuffers::Buffer *buffer = frames.next(image, rect);
            QVERIFY(buffer);
            QCOMPARE(buffer->pixels, image);
            // Every pixel written was announced first.
            for (std::size_t i = 0; i < before.size(); ++i)
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (before[i].pixel(x, y) != m_buffers[i]->pixels.pixel(x, y))
                            QVERIFY2(m_buffers[i]->announced.contains(QPoint(x, y)),
                                     qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            compositor.handOver(buffer);
        }
        // Where the compositor gives buffers back at once, one is enough.
        QCOMPARE(m_made, policy == Compositor::ReleasesAtOnce ? 1 : 2);
    }

    // weston's pixman renderer holds the buffer it shows until its repaint
    // after the next one came: for a while it holds both. The owner draws
    // into one of the two buffers, hands it over as it is, keeps what it
    // draws meanwhile (the canvas logs it) and goes on in the buffer given
    // back once it is brought up to date: two buffers, no image beside them.
    void twoBuffersAreAllWhileTheCompositorHoldsBoth()
    {
        FrameBuffers frames = buffers(2);
        QImage reference = blackImage(QSize(40, 30));
        FrameBuffers::Buffer *shown = nullptr;
        FrameBuffers::Buffer *pending = nullptr;
        const auto repaint = [&] {
            if (shown && shown != pending)
                FrameBuffers::release(shown);
            shown = pending;
        };
        // A new canvas's own image goes first.
        const QImage own = reference.copy();
        pending = frames.next(own, own.rect());
        QVERIFY(pending);
        FrameBuffers::Buffer *drawing = frames.drawingBuffer(own, [] { return QRegion(); });
        QVERIFY(drawing && drawing != pending && !drawing->busy);
        QCOMPARE(drawing->pixels, reference);
        repaint();

        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::white, Qt::yellow};
        for (int frame = 0; frame < 20; ++frame) {
            QImage image = viewOf(drawing);
            const QRect drawn(frame % 37, frame % 27, 3, 3);
            paint(image, drawn, colours[frame % 5]);
            paint(reference, drawn, colours[frame % 5]);
            FrameBuffers::Buffer *handed = frames.next(image, drawn);
            QCOMPARE(handed, drawing); // as it is, nothing copied
            pending = handed;
            QVERIFY(frames.isHeld(image));
            QVERIFY2(!frames.drawingBuffer(image, [] { return QRegion(); }), "a buffer while both are held");

            const QRect meanwhile(39 - frame % 37, 29 - frame % 27, 2, 2);
            paint(reference, meanwhile, colours[(frame + 2) % 5]);
            repaint();
            FrameBuffers::Buffer *next = frames.drawingBuffer(image, [] { return QRegion(); });
            QVERIFY(next && next != drawing && !next->busy);
            // The picture handed over, what was kept meanwhile aside.
            QCOMPARE(next->pixels, handed->pixels);
            QImage nextImage = viewOf(next);
            paint(nextImage, meanwhile, colours[(frame + 2) % 5]);
            QCOMPARE(next->pixels, reference);
            // What was kept meanwhile changed the next frame.
            drawing = next;
            QImage again = viewOf(drawing);
            FrameBuffers::Buffer *out = frames.next(again, meanwhile);
            QCOMPARE(out, drawing);
            pending = out;
            repaint();
            drawing = frames.drawingBuffer(again, [] { return QRegion(); });
            QVERIFY(drawing);
            QCOMPARE(drawing->pixels, reference);
        }
        QCOMPARE(m_made, 2);
        QCOMPARE(frames.count(), std::size_t(2));
    }

    // A canvas that drew into an image of its own (the compositor held both
    // buffers too long) goes on in a buffer again, brought up to date with
    // what it drew since its last frame too.
    void anImageOfItsOwnGivesWayToABuffer()
    {
        FrameBuffers frames = buffers(2);
        QImage own = blackImage(QSize(40, 30));
        paint(own, QRect(2, 2, 5, 5), Qt::red);
        FrameBuffers::Buffer *a = frames.next(own, own.rect());
        QVERIFY(a);
        FrameBuffers::release(a);
        QVERIFY(!frames.isBuffer(own));
        // Drawn after the last frame: not among the changes handed over.
        const QRect since(20, 10, 6, 6);
        paint(own, since, Qt::green);
        FrameBuffers::Buffer *drawing = frames.drawingBuffer(own, [&] { return QRegion(since); });
        QCOMPARE(drawing, a);
        QVERIFY(!drawing->busy);
        QCOMPARE(drawing->pixels, own);
        QVERIFY(frames.isBuffer(viewOf(drawing)));
        QCOMPARE(m_made, 1);
    }

    void aNewBufferTakesOnlyTheRowsWithSomethingOnThem()
    {
        FrameBuffers frames = buffers(2);
        // Black as the canvas clears to it: opaque, unlike the new memory.
        QImage image = blackImage(QSize(40, 30));
        paint(image, QRect(7, 5, 1, 1), Qt::red);
        paint(image, QRect(0, 20, 3, 2), QColor(0, 0, 1));
        FrameBuffers::Buffer *buffer = frames.next(image, image.rect());
        QVERIFY(buffer);
        QCOMPARE(buffer->pixels, image);
        // The black rows were not written: their memory is still all zero.
        for (int y = 0; y < image.height(); ++y) {
            const bool drawn = y == 5 || y == 20 || y == 21;
            const auto *row = reinterpret_cast<const quint32 *>(buffer->pixels.constScanLine(y));
            const bool untouched = std::all_of(row, row + image.width(), [](quint32 p) { return p == 0; });
            QVERIFY2(untouched != drawn, qPrintable(QStringLiteral("row %1").arg(y)));
        }
        // Nor were they announced: a buffer takes memory for them only when
        // something is drawn there.
        QCOMPARE(m_buffers.front()->announced, QRegion(0, 5, 40, 1) + QRegion(0, 20, 40, 2));
    }

    void onlyWhatChangedIsCopied()
    {
        FrameBuffers frames = buffers(2);
        QImage image = blackImage(QSize(40, 30));
        FrameBuffers::Buffer *a = frames.next(image, image.rect());
        FrameBuffers::Buffer *b = frames.next(image, QRegion()); // a still held
        QVERIFY(a && b && a != b);
        FrameBuffers::release(a);
        // A mark in a's memory where the image has not changed since a was
        // handed over: a whole copy would wipe it out.
        a->pixels.setPixel(39, 29, qRgb(1, 2, 3));
        paint(image, QRect(0, 0, 4, 4), Qt::red);
        QCOMPARE(frames.next(image, QRect(0, 0, 4, 4)), a);
        QCOMPARE(a->pixels.pixel(39, 29), qRgb(1, 2, 3));
        QCOMPARE(a->pixels.copy(0, 0, 4, 4), image.copy(0, 0, 4, 4));
    }

    void whileEveryBufferIsHeldNothingIsLost()
    {
        FrameBuffers frames = buffers(2);
        QImage image = blackImage(QSize(40, 30));
        FrameBuffers::Buffer *a = frames.next(image, image.rect());
        FrameBuffers::Buffer *b = frames.next(image, QRegion());
        QVERIFY(a && b);
        QVERIFY(!frames.canTake(image.size()));
        // Two changes while the compositor holds both: no buffer for them,
        // none made beyond the two.
        paint(image, QRect(1, 1, 5, 5), Qt::red);
        QVERIFY(!frames.next(image, QRect(1, 1, 5, 5)));
        paint(image, QRect(20, 10, 5, 5), Qt::green);
        QVERIFY(!frames.next(image, QRect(20, 10, 5, 5)));
        QCOMPARE(m_made, 2);

        FrameBuffers::release(b);
        QVERIFY(frames.canTake(image.size()));
        // The next frame, with nothing new, still brings both changes.
        QCOMPARE(frames.next(image, QRegion()), b);
        QCOMPARE(b->pixels, image);
        FrameBuffers::release(a);
        QCOMPARE(frames.next(image, QRegion()), a);
        QCOMPARE(a->pixels, image);
    }

    void aNewSizeReplacesTheBuffersOnceGivenBack()
    {
        FrameBuffers frames = buffers(2);
        QImage small = blackImage(QSize(40, 30));
        FrameBuffers::Buffer *held = frames.next(small, small.rect());
        FrameBuffers::Buffer *free = frames.next(small, QRegion());
        QVERIFY(held && free);
        FrameBuffers::release(free);

        // The screen grew: the free small buffer goes, the held one stays
        // until given back, and never more than two are kept.
        QImage large = blackImage(QSize(64, 48));
        paint(large, QRect(50, 40, 5, 5), Qt::red);
        FrameBuffers::Buffer *first = frames.next(large, large.rect());
        QVERIFY(first);
        QCOMPARE(first->pixels, large);
        QVERIFY(!frames.next(large, QRegion()));
        QCOMPARE(m_made, 3);
        FrameBuffers::release(held);
        FrameBuffers::Buffer *second = frames.next(large, QRegion());
        QVERIFY(second && second != first);
        QCOMPARE(second->pixels, large);
    }
};

} // namespace

QUORLITH_WINDOW_TEST_MAIN(FrameBuffersTest)
#include "framebuffers_test.moc"
