// The canvas on a screen of one scale, moved to a screen of another (two
// screens of the offscreen platform, twoscales.json, at Qt's scale factors
// 1 and 1.25): its image is made
// anew at the new scale, the pattern drawn so far scaled with it, and the
// run goes on drawing at the new scale. A Wayland window learns its
// fractional scale the same way, after it is made.

#include "testenv/testmain.h"

#include "ready.h"

#include "canvas/form1.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

// The least and greatest distance of the image's lit pixels from centre,
// and how many there are.
struct Spread
{
    double least = 1e9, most = 0;
    int lit = 0;
};

Spread spreadAround(const QImage &image, QPointF centre)
{
    Spread s;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffff) == 0)
                continue;
            const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            s.least = std::min(s.least, d);
            s.most = std::max(s.most, d);
            ++s.lit;
        }
    }
    return s;
}

} // namespace

class CanvasScaleTest : public QObject
{
    Q_OBJECT

private slots:
    void imageFollowsTheScale()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens[1]->devicePixelRatio(), 1.25);

        Form1 form;
        form.Form_Load();
        // The same ring over and over.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        PatternSettings ring;
        ring.progression = 0;
        pressReady(form, ring);
        QTRY_VERIFY(form.stepper().stepCount() > 1000);
        const Spread before = spreadAround(form.surface().image(), QPointF(512, 384));
        QVERIFY2(before.lit > 100 && before.most - before.least < 2,
                 qPrintable(QStringLiteral("a ring %1 to %2 px round, %3 pixels")
                                .arg(before.least)
                                .arg(before.most)
                                .arg(before.lit)));

        // Moved as a window system moves a full-screen window to another
        // screen: onto it, at its size (Qt 6.8 takes a window's screen from
        // where the window is).
        form.windowHandle()->setScreen(screens[1]);
        form.setGeometry(screens[1]->geometry());
        QTRY_COMPARE(form.devicePixelRatioF(), 1.25);
        QCOMPARE(form.surface().devicePixelRatio(), 1.25);
        QCOMPARE(form.surface().image().size(), QSize(qCeil(form.width() * 1.25), qCeil(form.height() * 1.25)));
        const auto steps = form.stepper().stepCount();
        QTRY_VERIFY(form.stepper().stepCount() > steps + 1000);

        // The ring drawn before, scaled, and the ring drawn since: one ring
        // at the new scale round the same centre in device pixels.
        const Spread after = spreadAround(form.surface().image(), QPointF(640, 480));
        QVERIFY2(after.lit > before.lit && after.least > before.least * 1.25 - 2 && after.most < before.most * 1.25 + 2,
                 qPrintable(QStringLiteral("at 1.25 the ring should lie %1 to %2 px round; its %3 pixels lie %4 to %5")
                                .arg(before.least * 1.25 - 2)
                                .arg(before.most * 1.25 + 2)
                                .arg(after.lit)
                                .arg(after.least)
                                .arg(after.most)));
    }
};

QUORLITH_WINDOW_TEST_MAIN(CanvasScaleTest)
#include "canvas_scale_test.moc"
