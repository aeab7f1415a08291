// The canvas as a Wayland client (run on a headless weston by
// tests/with-weston.sh): it hands the compositor buffers of its own, draws
// into one of them (no image beside them, though weston holds both for a
// while each frame), and once the run stands still every buffer holds the
// whole picture.

#include "testenv/testmain.h"

#include "canvaswatch.h"
#include "ready.h"

#include "canvas/form1.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Mapping
{
    const uchar *start;
    std::size_t bytes;
};

// This process's mappings of the canvas's buffers (shared memory made with
// memfd_create, which the kernel names "/memfd:<name>").
std::vector<Mapping> canvasBuffers()
{
    std::vector<Mapping> found;
    std::FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return found;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long long start = 0, end = 0;
        if (std::strstr(line, "/memfd:quorlith-canvas") && std::sscanf(line, "%llx-%llx", &start, &end) == 2)
            found.push_back({reinterpret_cast<const uchar *>(start), std::size_t(end - start)});
    }
    std::fclose(maps);
    return found;
}

// Whether every buffer holds exactly image's colours, and there is one. The
// compositor reads them as XRGB8888 and ignores the top byte, which a
// buffer's new memory holds as zero where the image's opaque black has 0xff.
bool everyBufferHolds(const QImage &image)
{
    const std::size_t pixels = std::size_t(image.width()) * std::size_t(image.height());
    const auto *wanted = reinterpret_cast<const quint32 *>(image.constBits());
    const std::vector<Mapping> buffers = canvasBuffers();
    return !buffers.empty() && image.bytesPerLine() == qsizetype(image.width()) * 4
        && std::all_of(buffers.begin(), buffers.end(), [&](const Mapping &m) {
               const auto *held = reinterpret_cast<const quint32 *>(m.start);
               return m.bytes >= pixels * 4 && std::equal(held, held + pixels, wanted, [](quint32 a, quint32 b) {
                          return ((a ^ b) & 0xffffff) == 0;
                      });
           });
}

// Stops a process (SIGSTOP) at the next paint event of a widget, before the
// widget paints.
class StopBeforeAFrame : public QObject
{
public:
    StopBeforeAFrame(QWidget *widget, pid_t pid)
        : m_widget(widget)
        , m_pid(pid)
    {
        widget->installEventFilter(this);
    }
    ~StopBeforeAFrame() override { m_widget->removeEventFilter(this); }
    bool done() const { return m_done; }
    bool stopped() const { return m_stopped; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            m_stopped = ::kill(m_pid, SIGSTOP) == 0;
        }
        return false;
    }

private:
    QWidget *m_widget;
    pid_t m_pid;
    bool m_done = false;
    bool m_stopped = false;
};

} // namespace

class CanvasWaylandTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    void theCanvasHandsTheCompositorItsWholeImage()
    {
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Frames keep going out as the compositor shows them: a presenter
        // that never heard a frame was shown would stop after the first.
        QVERIFY(runRingForFrames(form, 60));
        QVERIFY(form.stepper().stepCount() > 1000);
        // weston gives a buffer back only once it has the next one (weston 14
        // only at its repaint after that): the canvas drew on meanwhile, into
        // neither, and no third image of the window's size appeared; one may
        // only where weston kept both longer than the log's bound lasts
        // (weston 14 at its slower repaints, or a machine so busy that weston
        // waits for a CPU).
        QVERIFY2(form.surface().mostLogBytes() > 0, "the canvas never had to log what it drew");
        QVERIFY2(
            form.mostFullScreenImages() <= 2 || form.surface().logOverflows() > 0,
            qPrintable(
                QStringLiteral("%1 full-screen images at once, the log never full").arg(form.mostFullScreenImages())));

        bool held = false;
        QImage kept;
        QTimer::singleShot(0, &form, [&] {
            held = waitInModalLoop([&] {
                return !form.surface().isDirty() && !form.surface().isLent() && form.fullScreenImages() == 2
                    && everyBufferHolds(form.surface().image());
            });
            kept = form.surface().image().copy();
        });
        QTRY_VERIFY(!kept.isNull());
        QVERIFY2(held,
                 qPrintable(QStringLiteral("not every buffer of the canvas holds its whole image (%1 full-screen "
                                           "images)")
                                .arg(form.fullScreenImages())));
        QCOMPARE(form.presenterBuffers(), 2);
        // The ring (about 420 pixels round), not only the black background.
        int drawn = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x)
                drawn += (kept.pixel(x, y) & 0xffffff) != 0;
        QVERIFY2(drawn > 400, qPrintable(QString::number(drawn)));

        // No second screen-sized copy in a Qt backing store, and at most two
        // buffers of the window's size.
        QVERIFY(form.backingStore()->size().isEmpty());
        const std::vector<Mapping> buffers = canvasBuffers();
        QVERIFY(!buffers.empty() && buffers.size() <= 2);
    }

    // A compositor that answers nothing while it holds both buffers (weston
    // stopped, as one that shows the window no more): the canvas draws on,
    // its log fills up to its bound, and it goes on in an image of its own;
    // once the compositor answers again, a buffer given back takes the
    // picture and the canvas's own image goes.
    void aCompositorThatAnswersNothingCostsAnImageUntilItAnswers()
    {
        const pid_t weston = pid_t(qEnvironmentVariableIntValue("QUORLITH_TEST_WESTON_PID"));
        QVERIFY2(weston > 0, "QUORLITH_TEST_WESTON_PID names no weston (tests/with-weston.sh sets it)");
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(runRingForFrames(form, 10));
        // Stopped as a frame is about to go out: the compositor has shown the
        // last one and sent all it had to say about it (the buffer given
        // back at its repaint, then the frame callback), and now holds the
        // one it shows; the frame goes to it too, and neither comes back.
        StopBeforeAFrame stop(&form, weston);
        QTRY_VERIFY_WITH_TIMEOUT(stop.done(), 5000);
        QVERIFY2(stop.stopped(), "weston could not be stopped");
        const std::uint64_t stepsWhenStopped = form.stepper().stepCount();
        const bool ownImage = QTest::qWaitFor([&] { return form.fullScreenImages() == 3; }, 10000);
        const std::uint64_t stepsOwn = form.stepper().stepCount();
        QTest::qWait(200);
        const std::uint64_t stepsLater = form.stepper().stepCount();
        QCOMPARE(::kill(weston, SIGCONT), 0);
        QVERIFY2(ownImage,
                 qPrintable(QStringLiteral("%1 full-screen images with the compositor stopped, log %2 bytes")
                                .arg(form.fullScreenImages())
                                .arg(form.surface().logBytes())));
        QVERIFY(!form.surface().isLent());
        // Not throttled: the run drew on all the while.
        QVERIFY2(stepsOwn >= stepsWhenStopped && stepsLater > stepsOwn,
                 qPrintable(QStringLiteral("steps %1, %2, %3").arg(stepsWhenStopped).arg(stepsOwn).arg(stepsLater)));

        bool held = false;
        QTimer::singleShot(0, &form, [&] {
            held = waitInModalLoop([&] {
                return !form.surface().isDirty() && !form.surface().isLent() && form.fullScreenImages() == 2
                    && everyBufferHolds(form.surface().image());
            });
        });
        QTRY_VERIFY(held);
    }

    // The output shrinks or turns: the window is configured smaller, and the
    // canvas keeps its larger image (the pattern is there again when the
    // output grows back). The buffers it hands over follow the window's
    // size: a buffer of the image's size would make the surface that large,
    // spilling onto a neighbouring output. The test makes the window smaller
    // itself, so it is not full screen: a compositor configures a full-screen
    // window back to its output's size (weston 14 does).
    void buffersFollowTheWindowsSize()
    {
        Form1 form;
        form.Form_Load();
        form.setWindowState(Qt::WindowNoState);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        PatternSettings ring;
        ring.progression = 0;
        pressReady(form, ring);
        const QSize first = form.surface().image().size();

        const QSize smaller(first.width() / 2, first.height() * 2 / 3);
        form.resize(smaller);
        QTRY_COMPARE(form.size(), smaller);
        QCOMPARE(form.surface().image().size(), first);
        // A page-rounded mapping of a whole buffer of the window's size.
        const long page = sysconf(_SC_PAGESIZE);
        const std::size_t windowBytes
            = (std::size_t(smaller.width()) * std::size_t(smaller.height()) * 4 + std::size_t(page) - 1)
            / std::size_t(page) * std::size_t(page);
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                const std::vector<Mapping> buffers = canvasBuffers();
                return !buffers.empty() && std::all_of(buffers.begin(), buffers.end(), [&](const Mapping &m) {
                    return m.bytes == windowBytes;
                });
            }(),
            qPrintable(QStringLiteral("the canvas's buffers should be %1 bytes, the window's %2 x %3; they are %4")
                           .arg(windowBytes)
                           .arg(smaller.width())
                           .arg(smaller.height())
                           .arg([&] {
                               QStringList sizes;
                               for (const Mapping &m : canvasBuffers())
                                   sizes << QString::number(m.bytes);
                               return sizes.join(QLatin1String(", "));
                           }())),
            10000);
    }
};

QUORLITH_WINDOW_TEST_MAIN(CanvasWaylandTest)
#include "canvas_wayland_test.moc"
