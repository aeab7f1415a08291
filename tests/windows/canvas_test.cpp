#include "testenv/testmain.h"

#include "canvaswatch.h"
#include "ready.h"

#include "canvas/form1.h"
#include "messagebox/messagebox.h"
#include "twips/twips.h"

#include <QApplication>
#include <QBackingStore>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPalette>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#ifdef QUORLITH_X11
#include "x11properties.h"

#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether address lies in the memory file the canvas hands the X server
// (made with memfd_create, which the kernel names "/memfd:<name>").
bool inSharedSegment(const void *address)
{
    std::FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return false;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool shared = false;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line, "%llx-%llx", &start, &end) == 2 && at >= start && at < end) {
            shared = std::strstr(line, "/memfd:quorlith-canvas-x11") != nullptr;
            break;
        }
    }
    std::fclose(maps);
    return shared;
}

// Whether the X server the application talks to offers MIT-SHM.
bool serverOffersSharedMemory()
{
#ifdef QUORLITH_X11
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    xcb_connection_t *connection = x11->connection();
    const char name[] = "MIT-SHM";
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, std::uint16_t(std::strlen(name)), name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
#else
    return false;
#endif
}

} // namespace

// Form1: load, centre, keys, runs, restarts and the pause while a modal box is open.
class CanvasTest : public QObject
{
    Q_OBJECT

private:
    QList<messagebox::MessageRequest> m_boxes;
    QList<int> m_ends;
    messagebox::Answer m_answer = messagebox::Answer::No;
    std::function<void()> m_whileBoxOpen;
    // Message boxes are answered here, and the program never really ends.
    const hook::Replacement<messagebox::Answer(const messagebox::MessageRequest &)> m_messageBox{
        messagebox::messageBox, [this](const messagebox::MessageRequest &request) {
            m_boxes << request;
            if (m_whileBoxOpen)
                m_whileBoxOpen();
            return m_answer;
        }};
    const hook::Replacement<void(int)> m_endProgram{messagebox::endProgram, [this](int code) { m_ends << code; }};

    // Runs the event loop until the run has done at least `steps` more steps.
    static void runSteps(const Form1 &form, std::uint64_t steps)
    {
        const std::uint64_t target = form.stepper().stepCount() + steps;
        QTRY_VERIFY_WITH_TIMEOUT(form.stepper().stepCount() >= target, 10000);
    }

private slots:
    void init()
    {
        m_boxes.clear();
        m_ends.clear();
        m_answer = messagebox::Answer::No;
        m_whileBoxOpen = nullptr;
    }

    void centreRoundsHalvesToEven_data()
    {
        QTest::addColumn<double>("twips");
        QTest::addColumn<double>("centre");
        QTest::newRow("1024 pixels") << 15360.0 << 7680.0;
        QTest::newRow("768 pixels") << 11520.0 << 5760.0;
        QTest::newRow("7680.5 goes down") << 15361.0 << 7680.0;
        QTest::newRow("7681.5 goes up") << 15363.0 << 7682.0;
        QTest::newRow("7680.75") << 15361.5 << 7681.0;
    }
    void centreRoundsHalvesToEven()
    {
        QFETCH(double, twips);
        QFETCH(double, centre);
        QCOMPARE(Form1::centreOf(twips), centre);
    }

    void theWindowIsNotMadeBeforeLoad()
    {
        // A native window made before load sizes the canvas and makes it
        // full-screen is mapped by some window managers the way it was
        // first made (weston through XWayland: as an ordinary window).
        Form1 form;
        QVERIFY(!form.internalWinId());
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.isFullScreen());
    }

    void loadCoversTheScreenAndFindsItsCentre()
    {
        Form1 form;
        form.Form_Load();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(form.geometry(), screen);
        const double tpp = twips::twipsPerPixel(QGuiApplication::primaryScreen());
        QCOMPARE(double(form.variables().CenterX), Form1::centreOf(screen.width() * tpp));
        QCOMPARE(double(form.variables().CenterY), Form1::centreOf(screen.height() * tpp));
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        // Not shown, as the window has no title bar, but the name the window
        // system and assistive technology know it by.
        QCOMPARE(form.windowTitle(), QStringLiteral("Form1"));
        // Full screen: the state desktops honour over panels and taskbars.
        QVERIFY(form.windowState() & Qt::WindowFullScreen);
        QVERIFY(!(form.windowState() & Qt::WindowMaximized));
        QCOMPARE(form.penWidth(), 1);
        // Until the first run the canvas shows the toolkit's default background.
        QCOMPARE(form.surface().image().pixelColor(5, 5), form.palette().color(QPalette::Window));
    }

    // The screen grew (a resolution or monitor change): the canvas grows
    // with it, keeps the pattern where it was and paints the new area with
    // the current background; the centre stays the one found at load.
    void aGrownCanvasKeepsThePatternAndPaintsTheNewArea_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("before the first run") << false;
        QTest::newRow("while a run draws") << true;
    }
    void aGrownCanvasKeepsThePatternAndPaintsTheNewArea()
    {
        QFETCH(bool, running);
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (running) {
            pressReady(form);
            runSteps(form, 200);
        }
        const QImage before = form.surface().image();
        const QColor background = running ? QColor(Qt::black) : form.palette().color(QPalette::Window);
        const auto centre = std::pair(form.variables().CenterX, form.variables().CenterY);

        form.resize(form.size() + QSize(300, 200));
        QTRY_COMPARE(form.size(), QGuiApplication::primaryScreen()->geometry().size() + QSize(300, 200));
        const QImage after = form.surface().image();
        QCOMPARE(after.size(), before.size() + QSize(300, 200));
        QCOMPARE(after.copy(before.rect()), before);
        for (const QPoint p : {QPoint(before.width() + 5, 5), QPoint(5, before.height() + 5),
                               QPoint(after.width() - 1, after.height() - 1)})
            QCOMPARE(after.pixelColor(p), background);
        QCOMPARE(std::pair(form.variables().CenterX, form.variables().CenterY), centre);

        // Made smaller again, it keeps what the smaller window hides.
        form.resize(before.size());
        QTRY_COMPARE(form.size(), before.size());
        QCOMPARE(form.surface().image().size(), after.size());
    }

    void escapeAsksToQuit_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<int>>("ends");
        QTest::newRow("yes ends with 0") << int(messagebox::Answer::Yes) << QList<int>{0};
        QTest::newRow("no goes on") << int(messagebox::Answer::No) << QList<int>{};
    }
    void escapeAsksToQuit()
    {
        QFETCH(int, answer);
        QFETCH(QList<int>, ends);
        m_answer = messagebox::Answer(answer);
        Form1 form;
        form.Form_Load();
        form.show();
        QTest::keyClick(&form, Qt::Key_Escape);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("Sure you wanna quit?"));
        QCOMPARE(m_boxes[0].title, QStringLiteral("Exit"));
        QCOMPARE(m_boxes[0].buttons, messagebox::Buttons::YesNo);
        QCOMPARE(m_ends, ends);
    }

    void otherKeysDoNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("return") << int(Qt::Key_Return) << QStringLiteral("\r");
        QTest::newRow("letter") << int(Qt::Key_Q) << QStringLiteral("q");
        QTest::newRow("space") << int(Qt::Key_Space) << QStringLiteral(" ");
        QTest::newRow("arrow") << int(Qt::Key_Left) << QString();
        QTest::newRow("F1") << int(Qt::Key_F1) << QString();
    }
    void otherKeysDoNothing()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        Form1 form;
        form.show();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&form, &press);
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(m_ends.isEmpty());
    }

    void closingTheCanvasAsksToQuitAndKeepsIt()
    {
        Form1 form;
        form.show();
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].title, QStringLiteral("Exit"));
    }

    void aClickAnywhereOnTheCanvasShowsTheDialog_data()
    {
        // Where the button is released, in the canvas's fractional pixels
        // (compositors report sub-pixel pointer positions), as a share of
        // its size plus pixels.
        QTest::addColumn<QPointF>("share");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<bool>("shows");
        QTest::newRow("middle") << QPointF(0.5, 0.5) << QPointF() << true;
        QTest::newRow("top left pixel") << QPointF(0, 0) << QPointF(0.2, 0.2) << true;
        QTest::newRow("last pixel, right of its middle") << QPointF(1, 1) << QPointF(-0.2, -0.4) << true;
        QTest::newRow("beyond the right edge") << QPointF(1, 0.5) << QPointF(0.5, 0) << false;
        QTest::newRow("above the top edge") << QPointF(0.5, 0) << QPointF(0, -0.5) << false;
    }
    void aClickAnywhereOnTheCanvasShowsTheDialog()
    {
        QFETCH(QPointF, share);
        QFETCH(QPointF, offset);
        QFETCH(bool, shows);
        Form1 form;
        form.resize(1024, 768);
        int shown = 0;
        form.setHandlers({.activate = {}, .click = [&shown] { ++shown; }, .shownWithoutActivation = {}});
        const QPointF at(share.x() * form.width() + offset.x(), share.y() * form.height() + offset.y());
        QMouseEvent release(QEvent::MouseButtonRelease, at, form.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&form, &release);
        QCOMPARE(shown, shows ? 1 : 0);
    }

    void mainStartsARunThatDrawsIntoTheKeptImage()
    {
        Form1 form;
        form.Form_Load();
        pressReady(form);
        QCOMPARE(form.stepper().stepCount(), 0u);
        runSteps(form, 100);
        // The first point of the worked example, in pixels at this screen's scale.
        const double tpp = twips::twipsPerPixel(form.screen());
        const QImage &image = form.surface().image();
        const QPoint first(int(std::floor(7580.198 / tpp)), int(std::floor(6755.016 / tpp)));
        // Later turns of the circle pass the same pixel, so only the hue is fixed.
        const QColor seen = image.pixelColor(first);
        QVERIFY2(seen.red() > 0 && seen.green() == 0 && seen.blue() == 0, qPrintable(seen.name()));
        // Everything else stays black away from the circle.
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::black));
    }

    void theScreenFollowsTheRun()
    {
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Repaints come at the display's pace while the run draws. The ring
        // draws for good: the design-time run finishes its picture within a
        // fraction of a second and rests, and a busy X server may show only
        // a frame or two of it before then.
        QVERIFY(runRingForFrames(form, 3));
    }

    // The canvas repaints only the tiles that changed; what it shows must
    // still be all of the kept image, also where another window covered it
    // and went (on X11 the canvas then repaints what the server says was
    // uncovered). The run is frozen by a modal box meanwhile.
    void theCanvasShowsTheWholeKeptImage_data()
    {
        QTest::addColumn<bool>("covered");
        QTest::newRow("while a run draws") << false;
        QTest::newRow("after a window over it went") << true;
    }
    void theCanvasShowsTheWholeKeptImage()
    {
        QFETCH(bool, covered);
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        pressReady(form);
        runSteps(form, 20000);

        QImage shown;
        QImage kept;
        QImage grabbed;
        bool shared = false;
        const auto screenShot
            = [&] { return form.screen()->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32); };
        m_whileBoxOpen = [&] {
            // The repaint timer takes what changed and asks for its repaint;
            // the repaint itself is a posted update request.
            QVERIFY(waitInModalLoop([&] { return !form.surface().isDirty(); }));
            QCoreApplication::sendPostedEvents(&form, QEvent::UpdateRequest);
            if (covered) {
                QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint);
                cover.setAutoFillBackground(true);
                cover.setPalette(QPalette(Qt::green));
                cover.setGeometry(form.width() / 4, form.height() / 4, form.width() / 2, form.height() / 2);
                cover.show();
                QVERIFY(waitInModalLoop([&] { return cover.windowHandle() && cover.windowHandle()->isExposed(); }));
                cover.hide();
                // What the cover hid comes back (on X11 by the canvas's own
                // paint, when the server says it was uncovered).
                waitInModalLoop([&] { return screenShot() == form.surface().image(); });
            }
            shown = screenShot();
            // (before the copy below, which the next step detaches from)
            shared = inSharedSegment(form.surface().image().constBits());
            kept = form.surface().image();
            grabbed = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        QTimer::singleShot(0, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
        QTRY_COMPARE(m_boxes.size(), 1);
        QCOMPARE(shown.size(), kept.size());
        // The pattern, not only its black background, is compared.
        int drawn = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x)
                drawn += (kept.pixel(x, y) & 0xffffff) != 0;
        QVERIFY2(drawn > 1000, qPrintable(QString::number(drawn)));
        QCOMPARE(shown, kept);
        // A picture of the canvas (QWidget::grab) holds the whole pattern too.
        QCOMPARE(grabbed, kept);
        // On X11 the canvas shows its image itself: Qt keeps no second,
        // screen-sized copy of the pattern in a backing store.
        const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
        QCOMPARE(form.backingStore()->size().isEmpty(), x11);
        // A local X server with MIT-SHM reads the image from memory the
        // program shares with it; without MIT-SHM (a remote server) the
        // pixels go through the connection, and what is shown is the same.
        QCOMPARE(shared, x11 && serverOffersSharedMemory());
    }

    void restartReplacesTheRunAtOnce()
    {
        Form1 form;
        form.Form_Load();
        pressReady(form);
        runSteps(form, 50);
        const engine::PatternVariables &v = form.variables();
        QVERIFY(v.X != v.CenterX);
        const double advancedIce = v.ice;
        // A restart from a handler resets the point and starts counting again,
        // continuing from whatever the variables now hold.
        form.Main();
        QCOMPARE(v.X, double(v.CenterX));
        QCOMPARE(v.Y, double(v.CenterY));
        QVERIFY(v.firstLine);
        QCOMPARE(form.stepper().stepCount(), 0u);
        QCOMPARE(v.j, advancedIce / 2);
        runSteps(form, 10);
    }

    void tenThousandRestartsKeepWorking()
    {
        Form1 form;
        form.Form_Load();
        // Each restart is a press of "Ready!" during a run, from a handler
        // run by the event loop.
        int restarts = 0;
        QTimer presser;
        Form2 &dialog = pressReady(form);
        QObject::connect(&presser, &QTimer::timeout, &form, [&] {
            dialog.Command1_Click();
            ++restarts;
        });
        presser.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(restarts >= 10000, 60000);
        presser.stop();
        // The last run is alive and draws from its own start.
        runSteps(form, 20);
        QVERIFY(form.stepper().isRunning());
    }

    void aModalBoxFreezesTheRunUntilItCloses()
    {
        Form1 form;
        form.Form_Load();
        form.show();
        pressReady(form);
        runSteps(form, 50);

        std::uint64_t stepsWhenOpened = 0;
        std::uint64_t stepsWhenClosed = 0;
        double xWhenOpened = 0;
        double xWhenClosed = 0;
        m_whileBoxOpen = [&] {
            stepsWhenOpened = form.stepper().stepCount();
            xWhenOpened = form.variables().X;
            // A modal box runs a nested event loop for a while.
            QEventLoop loop;
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
            loop.exec();
            stepsWhenClosed = form.stepper().stepCount();
            xWhenClosed = form.variables().X;
        };
        m_answer = messagebox::Answer::No;
        // Esc arrives from the event loop while the run draws.
        QTimer::singleShot(0, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
        QTRY_COMPARE(m_boxes.size(), 1);
        QVERIFY(stepsWhenOpened > 0);
        QCOMPARE(stepsWhenClosed, stepsWhenOpened);
        QCOMPARE(xWhenClosed, xWhenOpened);
        // After No the run goes on from the same state.
        runSteps(form, 10);
        QVERIFY(m_ends.isEmpty());
    }

    // The design-time ring leaves a 1024 x 768 canvas after about 860,000
    // steps: from then on the run rests, its state that of its last step,
    // until something could change the picture again.
    void aFinishedPictureRestsUntilReadyOrAResize()
    {
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        pressReady(form);
        QTRY_VERIFY_WITH_TIMEOUT(form.stepper().isResting(), 60000);
        QVERIFY(form.stepper().stepCount() > 800'000);
        const std::uint64_t steps = form.stepper().stepCount();
        const double ice = form.variables().ice;
        const double radius = form.variables().radius;
        const QImage picture = form.surface().image().copy();
        // Several times the interval at which a run asks whether it is done.
        QTest::qWait(5 * run::Stepper::finishedCheckMs);
        QCOMPARE(form.stepper().stepCount(), steps);
        QCOMPARE(form.variables().ice, ice);
        QCOMPARE(form.variables().radius, radius);
        QVERIFY(form.surface().image() == picture);
        QVERIFY(form.stepper().isRunning());

        // A larger canvas may show the ring again: it steps at once.
        const QSize grown = form.size() + QSize(400, 300);
        form.resize(grown);
        QTRY_COMPARE(form.size(), grown);
        QVERIFY(!form.stepper().isResting());
        runSteps(form, 1000);

        // Ready! starts a run from what the variables hold: the advanced
        // angle and radius, as after the last step that ran.
        form.Main();
        QVERIFY(!form.stepper().isResting());
        QCOMPARE(form.stepper().stepCount(), 0u);
        runSteps(form, 1000);
    }

    // A fixed radius keeps the ring on the canvas: the run never rests.
    void aPictureThatStillChangesKeepsStepping()
    {
        Form1 form;
        form.Form_Load();
        form.show();
        PatternSettings ring;
        ring.progression = 0;
        pressReady(form, ring);
        QElapsedTimer clock;
        clock.start();
        std::uint64_t last = 0;
        while (clock.elapsed() < 5LL * run::Stepper::finishedCheckMs) {
            runSteps(form, 1000);
            QVERIFY(!form.stepper().isResting());
            QVERIFY(form.stepper().stepCount() > last);
            last = form.stepper().stepCount();
        }
    }
};

#ifdef QUORLITH_X11
// What the canvas asks of an X11 window manager: the test's entries on an X
// server run these besides the rest.
class CanvasX11Test : public QObject
{
    Q_OBJECT

private slots:
    // Out of the taskbar and the pager, at its first show and when shown
    // again (a window manager drops the states of a window it withdraws).
    void keptOutOfTaskbarAndPager()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY(x11 && x11->connection());
        xcb_connection_t *connection = x11->connection();
        const xcb_atom_t netWmState = atomNamed(connection, "_NET_WM_STATE");
        Form1 form;
        form.Form_Load();
        for (const char *when : {"first shown", "shown again"}) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const xcb_window_t window = xcb_window_t(form.winId());
            for (const char *state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
                const xcb_atom_t wanted = atomNamed(connection, state);
                const std::vector<std::uint32_t> states = property32(connection, window, netWmState);
                QVERIFY2(std::find(states.begin(), states.end(), wanted) != states.end(),
                         QByteArray("no ").append(state).append(" on the canvas ").append(when).constData());
            }
            form.hide();
            // Shown again only once the window manager has withdrawn it
            // (ICCCM: WM_STATE Withdrawn or gone), or the states it drops
            // from a withdrawn window could go after the new ones were set.
            const xcb_atom_t wmState = atomNamed(connection, "WM_STATE");
            QTRY_VERIFY([&] {
                const std::vector<std::uint32_t> state = property32(connection, window, wmState);
                return state.empty() || state[0] == 0;
            }());
        }
    }
};
#endif

int main(int argc, char *argv[])
{
    useTestEnvironment();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CanvasTest test;
    int status = QTest::qExec(&test, argc, argv);
#ifdef QUORLITH_X11
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        CanvasX11Test x11;
        status |= QTest::qExec(&x11, argc, argv);
    }
#endif
    return status;
}
#include "canvas_test.moc"
