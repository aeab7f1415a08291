#include "testenv/testmain.h"

#include "x11properties.h"

#include "splash/clock.h"
#include "splash/frmsplash.h"
#include "splash/splashsequence.h"
#include "twips/twips.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr double secondsPerDay = 86400.0;

// A seconds-since-midnight clock that moves on by a fixed step at every
// reading and restarts at 0 at midnight. Steps and starts in the tests are
// exact binary fractions, so every reading is exact.
struct FakeClock
{
    double start = 0;
    double step = 0.5;
    int reads = 0;
    // Called at each reading with the seconds since the first one.
    std::function<void(double elapsed)> onRead;

    double read()
    {
        const double elapsed = reads++ * step;
        if (onRead)
            onRead(elapsed);
        double now = start + elapsed;
        // A wait that mishandles midnight would never end; after ten seconds
        // the clock stops restarting, so such a wait ends late and fails
        // the test instead of hanging it.
        constexpr double hangGuard = 10.0;
        if (now >= secondsPerDay && elapsed < hangGuard)
            now -= secondsPerDay;
        return now;
    }
};

// What there was of the splash at one clock reading.
struct Reading
{
    double elapsed;
    bool splashExists;
    bool splashVisible;
};

frmSplash *findSplash()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *splash = qobject_cast<frmSplash *>(widget))
            return splash;
    }
    return nullptr;
}

bool splashVisible()
{
    const frmSplash *splash = findSplash();
    return splash && splash->isVisible();
}

} // namespace

// The splash picture and the other pictures in the resources, the splash
// window, and the three-second splash sequence with its key handling.
class SplashTest : public QObject
{
    Q_OBJECT

private:
    FakeClock m_clock;
    std::optional<hook::Replacement<double()>> m_fakeClock;
    QList<Reading> m_readings;
    QFont m_font;

    // Runs the splash sequence on the fake clock, noting at each reading
    // what there is of the splash, then calling atReading.
    void runSequence(double start, double step, const std::function<void(double)> &atReading = {})
    {
        m_clock = FakeClock{start, step, 0, {}};
        m_readings.clear();
        m_clock.onRead = [this, atReading](double elapsed) {
            m_readings << Reading{elapsed, findSplash() != nullptr, splashVisible()};
            if (atReading)
                atReading(elapsed);
        };
        m_fakeClock.emplace(splash::secondsSinceMidnight, [this] { return m_clock.read(); });
        runSplashSequence();
    }

    // The wait ended at the first reading three seconds or more after the
    // start: not before, and not one reading later.
    void verifyEndedAfterThreeSeconds()
    {
        QVERIFY(m_readings.size() >= 2);
        QCOMPARE(m_readings.first().elapsed, 0.0);
        const QByteArray ended = QByteArray("ended after ") + QByteArray::number(m_readings.last().elapsed) + " s";
        QVERIFY2(m_readings.last().elapsed >= 3.0, ended.constData());
        QVERIFY2(m_readings.at(m_readings.size() - 2).elapsed < 3.0, ended.constData());
    }

private slots:
    void initTestCase() { m_font = QApplication::font(); }

    void cleanup()
    {
        m_fakeClock.reset();
        while (frmSplash *splash = findSplash())
            delete splash;
        QApplication::setFont(m_font);
    }

    // The pictures come from the resources of the static assets library.
    void picturesAreInTheResources_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("splash") << ":/splash.png" << QSize(384, 376);
        QTest::newRow("icon") << ":/icon.png" << QSize(32, 32);
        QTest::newRow("about") << ":/about.png" << QSize(32, 32);
    }
    void picturesAreInTheResources()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
    }

    void iconComesInTheStandardSizes_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {16, 32, 48, 64, 128, 256})
            QTest::addRow("%dx%d", size, size) << size;
    }
    void iconComesInTheStandardSizes()
    {
        QFETCH(int, size);
        const QString path = QStringLiteral(QUORLITH_ASSETS_DIR "/icons/hicolor/%1x%1/apps/quorlith.png").arg(size);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(size, size));
    }

    // On black, a disc of red alone whose brightness rises and falls around
    // it, and white text beneath it.
    void splashPictureShowsARedDiscAndWhiteText()
    {
        const QImage image = QImage(QStringLiteral(":/splash.png")).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!image.isNull());
        constexpr int textTop = 300; // the disc lies above, the text below

        for (const QPoint corner : {QPoint(0, 0), QPoint(383, 0), QPoint(0, 375), QPoint(383, 375)})
            QCOMPARE(image.pixelColor(corner), QColor(Qt::black));

        // The disc: only red; its centre and radius from its area.
        double redPixels = 0;
        double sumX = 0;
        double sumY = 0;
        for (int y = 0; y < textTop; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.green() != 0 || c.blue() != 0)
                    QFAIL(qPrintable(QStringLiteral("not red at (%1, %2)").arg(x).arg(y)));
                if (c.red() > 0) {
                    ++redPixels;
                    sumX += x;
                    sumY += y;
                }
            }
        }
        const double area = image.width() * textTop;
        QVERIFY2(redPixels > 0.3 * area, "the disc covers less than 30 % of the upper part");
        const QPointF centre(sumX / redPixels, sumY / redPixels);
        const double radius = std::sqrt(redPixels / std::numbers::pi);
        // Centred across the picture, within a few pixels for the ray ends.
        QVERIFY(std::abs(centre.x() - image.width() / 2.0) < 5);

        // Around a circle at half the radius the brightness sweeps from dark
        // to full. Short arcs are averaged, so no single ray or gap decides.
        constexpr int arcs = 72;
        constexpr int samplesPerArc = 10;
        int darkest = 255;
        int brightest = 0;
        for (int arc = 0; arc < arcs; ++arc) {
            int sum = 0;
            for (int s = 0; s < samplesPerArc; ++s) {
                const double angle = 2 * std::numbers::pi * (arc * samplesPerArc + s) / (arcs * samplesPerArc);
                const QPoint p = (centre + QPointF(std::cos(angle), std::sin(angle)) * radius / 2).toPoint();
                sum += image.pixelColor(p).red();
            }
            darkest = std::min(darkest, sum / samplesPerArc);
            brightest = std::max(brightest, sum / samplesPerArc);
        }
        QVERIFY2(brightest > 180, qPrintable(QStringLiteral("brightest arc %1").arg(brightest)));
        QVERIFY2(darkest < 40, qPrintable(QStringLiteral("darkest arc %1").arg(darkest)));

        // The title and the version: white letters below the disc.
        int white = 0;
        for (int y = textTop; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                white += image.pixelColor(x, y) == QColor(Qt::white);
        QVERIFY2(white > 150, qPrintable(QStringLiteral("%1 white pixels").arg(white)));
    }

    // No caption, no title bar, no buttons and no window-manager frame:
    // the splash draws its thin frame itself, the same on every desktop.
    void windowIsAPictureWithoutTitleBar()
    {
        frmSplash splash;
        const Qt::WindowFlags flags = splash.windowFlags();
        QVERIFY(splash.windowTitle().isEmpty());
        // A splash window, which window managers float undecorated: on X11
        // a plain window to the toolkit, whose type the X11 tests read.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QCOMPARE(splash.windowType(), Qt::SplashScreen);
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        for (Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                    Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
            QVERIFY2(!flags.testFlag(hint), qPrintable(QString::number(hint, 16)));
    }

    // 5745 x 5610 twips: 383 x 374 pixels at 96 DPI whatever the font,
    // since the picture has a fixed size in pixels.
    void clientAreaIsFixedInTwipsAndCentred_data()
    {
        QTest::addColumn<int>("fontPixels");
        QTest::newRow("default font") << 0;
        QTest::newRow("large font") << 24;
    }
    void clientAreaIsFixedInTwipsAndCentred()
    {
        QFETCH(int, fontPixels);
        if (fontPixels > 0) {
            QFont font = QApplication::font();
            font.setPixelSize(fontPixels);
            QApplication::setFont(font);
            QVERIFY(twips::designZoom() > 1.0);
        }
        QScreen *screen = QGuiApplication::primaryScreen();
        // The runs at other DPIs say which DPI their screen has.
        if (qEnvironmentVariableIsSet("QUORLITH_TEST_DPI"))
            QCOMPARE(screen->logicalDotsPerInchX(), double(qEnvironmentVariableIntValue("QUORLITH_TEST_DPI")));
        const double twipsPerPixel = twips::twipsPerPixel(screen);
        const QSize expected(int(std::lround(5745 / twipsPerPixel)), int(std::lround(5610 / twipsPerPixel)));
        if (twipsPerPixel == 15.0)
            QCOMPARE(expected, QSize(383, 374));

        frmSplash splash;
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        // The client area inside a one-pixel frame on every side.
        QCOMPARE(splash.clientRect(), QRect(QPoint(1, 1), expected));
        const QSize framed = expected + QSize(2, 2);
        QCOMPARE(splash.size(), framed);
        QCOMPARE(splash.minimumSize(), framed);
        QCOMPARE(splash.maximumSize(), framed);
        // Centred, the window and anything a window manager may put around
        // it: an odd difference in size leaves half a pixel to one side.
        for (const QRect &window : {splash.geometry(), splash.frameGeometry()}) {
            const QPoint offset = window.center() - screen->geometry().center();
            QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
                     qPrintable(QStringLiteral("off centre by (%1, %2)").arg(offset.x()).arg(offset.y())));
        }
    }

    // The picture is the client area's background, from its top-left
    // corner; around it a one-pixel frame that stands out from the
    // picture's black ground.
    void pictureIsDrawnAtTheTopLeftCornerInsideAFrame()
    {
        frmSplash splash;
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        const QImage grabbed = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The grab is in device pixels: at a scale factor above 1 each
        // logical pixel is read at its centre.
        QImage shown = grabbed;
        if (grabbed.devicePixelRatio() != 1) {
            const qreal dpr = grabbed.devicePixelRatio();
            shown = QImage(splash.size(), QImage::Format_RGB32);
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    shown.setPixel(x, y, grabbed.pixel(int((x + 0.5) * dpr), int((y + 0.5) * dpr)));
        }
        const QImage picture = QImage(QStringLiteral(":/splash.png")).convertToFormat(QImage::Format_RGB32);
        const QRect client = splash.clientRect();
        const QSize overlap = client.size().boundedTo(picture.size());
        QVERIFY(overlap.width() > 300 && overlap.height() > 300);
        // Above 96 DPI the client area is larger than the picture, which then
        // shows whole; at 96 DPI it lacks the last column and two rows.
        if (QGuiApplication::primaryScreen()->logicalDotsPerInchX() > 96)
            QCOMPARE(overlap, picture.size());
        else
            QCOMPARE(picture.size() - overlap, QSize(1, 2));
        QCOMPARE(shown.copy(QRect(client.topLeft(), overlap)), picture.copy(QRect(QPoint(), overlap)));

        const QRgb frame = shown.pixel(0, 0);
        QVERIFY2(qGray(frame) > 64, qPrintable(QString::number(frame, 16)));
        for (int x = 0; x < shown.width(); ++x) {
            QCOMPARE(shown.pixel(x, 0), frame);
            QCOMPARE(shown.pixel(x, shown.height() - 1), frame);
        }
        for (int y = 0; y < shown.height(); ++y) {
            QCOMPARE(shown.pixel(0, y), frame);
            QCOMPARE(shown.pixel(shown.width() - 1, y), frame);
        }
    }

    void sequenceShowsTheSplashForThreeSeconds_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("step");
        QTest::newRow("morning") << 36000.0 << 0.25;
        QTest::newRow("just after midnight") << 0.0 << 0.5;
        QTest::newRow("across midnight") << 86399.5 << 0.5;
        QTest::newRow("across midnight, fine steps") << 86398.75 << 0.125;
        QTest::newRow("ending at midnight") << 86397.0 << 0.5;
        QTest::newRow("coarse clock across midnight") << 86399.0 << 2.0;
        QTest::newRow("one coarse step") << 500.0 << 4.0;
    }
    void sequenceShowsTheSplashForThreeSeconds()
    {
        QFETCH(double, start);
        QFETCH(double, step);
        runSequence(start, step);

        verifyEndedAfterThreeSeconds();
        // Shown before the start was read and at every reading of the wait;
        // gone once the sequence returns.
        for (int i = 0; i + 1 < m_readings.size(); ++i) {
            const QByteArray at = QByteArray::number(m_readings.at(i).elapsed) + " s";
            QVERIFY2(m_readings.at(i).splashVisible, ("hidden at " + at).constData());
        }
        QVERIFY(!splashVisible());
    }

    // Any key that types a character closes the splash at once; keys
    // without a character do nothing. Either way the wait goes on to the
    // end of the three seconds. Each key comes with the text X11 gives it.
    void keysDuringTheWait_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closes");
        const Qt::KeyboardModifiers none;
        QTest::newRow("letter") << int(Qt::Key_Q) << none << QStringLiteral("q") << true;
        QTest::newRow("capital letter") << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                        << QStringLiteral("Q") << true;
        QTest::newRow("digit") << int(Qt::Key_7) << none << QStringLiteral("7") << true;
        QTest::newRow("space") << int(Qt::Key_Space) << none << QStringLiteral(" ") << true;
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << QStringLiteral("\r") << true;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << none << QStringLiteral("\x1b") << true;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << QStringLiteral("\b") << true;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << QStringLiteral("\t") << true;
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << QStringLiteral("\x01") << true;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << QStringLiteral("\x7f") << false;
        QTest::newRow("up arrow") << int(Qt::Key_Up) << none << QString() << false;
        QTest::newRow("F1") << int(Qt::Key_F1) << none << QString() << false;
        QTest::newRow("Shift") << int(Qt::Key_Shift) << none << QString() << false;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << QString() << false;
    }
    void keysDuringTheWait()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, closes);
        constexpr double keyAt = 1.0;

        bool sent = false;
        bool visibleRightAfterKey = true;
        runSequence(100.0, 0.25, [&](double elapsed) {
            frmSplash *splash = findSplash();
            if (elapsed != keyAt || !splash)
                return;
            QPointer<frmSplash> watched = splash;
            QTest::sendKeyEvent(QTest::Click, splash->windowHandle(), Qt::Key(key), text, modifiers);
            sent = true;
            visibleRightAfterKey = watched && watched->isVisible();
        });
        QVERIFY2(sent, "the splash was not there to take the key");

        verifyEndedAfterThreeSeconds();
        QCOMPARE(visibleRightAfterKey, !closes);
        // Closed means unloaded: off the screen at once, deleted by the next
        // reading, and the sequence's final hide must cope with that.
        for (const Reading &reading : std::as_const(m_readings)) {
            if (reading.elapsed >= 3.0)
                continue;
            const bool shown = reading.elapsed <= keyAt || !closes;
            const QByteArray at = QByteArray::number(reading.elapsed) + " s";
            QVERIFY2(reading.splashVisible == shown, ("visibility wrong at " + at).constData());
            QVERIFY2(reading.splashExists == shown, ("existence wrong at " + at).constData());
        }
        QVERIFY(!splashVisible());
    }
};

// The splash's window-manager hints, which exist on X11 only: the test's
// entry on an X server runs these besides the rest.
class SplashX11Test : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        while (frmSplash *splash = findSplash())
            delete splash;
    }

    // On X11 the window manager is asked for no decoration at all (Motif
    // hints: decorations 0), which every window manager honours, to keep
    // the window off the taskbar, and is told it is a splash (EWMH) that
    // belongs to no other window (window managers that take a transient
    // window for a dialog give it a title bar).
    void x11WindowManagerHints()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY(x11 && x11->connection());
        xcb_connection_t *connection = x11->connection();
        frmSplash splash;
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        const xcb_window_t window = xcb_window_t(splash.winId());

        const std::vector<std::uint32_t> motif
            = property32(connection, window, atomNamed(connection, "_MOTIF_WM_HINTS"));
        QVERIFY(motif.size() >= 3);
        constexpr std::uint32_t decorationsGiven = 0x2;
        QCOMPARE(motif[0] & decorationsGiven, decorationsGiven);
        QCOMPARE(motif[2], 0u);

        const std::vector<std::uint32_t> states
            = property32(connection, window, atomNamed(connection, "_NET_WM_STATE"));
        const xcb_atom_t skipTaskbar = atomNamed(connection, "_NET_WM_STATE_SKIP_TASKBAR");
        QVERIFY(std::find(states.begin(), states.end(), skipTaskbar) != states.end());

        const std::vector<std::uint32_t> types
            = property32(connection, window, atomNamed(connection, "_NET_WM_WINDOW_TYPE"));
        QVERIFY(!types.empty());
        QCOMPARE(types[0], atomNamed(connection, "_NET_WM_WINDOW_TYPE_SPLASH"));
        QVERIFY(property32(connection, window, XCB_ATOM_WM_TRANSIENT_FOR).empty());
    }
};

int main(int argc, char *argv[])
{
    useTestEnvironment();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    SplashTest test;
    int status = QTest::qExec(&test, argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        SplashX11Test x11;
        status |= QTest::qExec(&x11, argc, argv);
    }
    return status;
}
#include "splash_test.moc"
