#include "testenv/testmain.h"

#include "canvas/form1.h"

#include <QGuiApplication>
#include <QScreen>

// A screen too large for a 16-bit centre still gets its patterns centred.
class CanvasBigScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void patternsGrowFromTheScreenCentre()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(7680, 4320));
        Form1 form;
        form.Form_Load();
        // 4320 pixels high is 64800 twips: its centre fits. 7680 wide does not.
        QCOMPARE(form.CenterY, std::int16_t(32400));
        QCOMPARE(form.CenterX, std::int16_t(32767));
        QCOMPARE(form.screenCentre(), QPointF(57600, 32400));

        // Unknown function keys keep every point at the centre.
        form.theDew = "none";
        form.theDewette = "none";
        form.Means = "point";
        form.redFun = 255;
        form.eyeStep = 0.5;
        form.Main();
        QTRY_VERIFY(form.stepper().stepCount() > 10);
        const QImage &image = form.surface().image();
        QCOMPARE(image.pixelColor(3840, 2160).green(), 0);
        QVERIFY(image.pixelColor(3840, 2160).red() > 0);
        // Nothing at the 16-bit centre's own pixel.
        QCOMPARE(image.pixelColor(32767 / 15, 2160), QColor(Qt::black));
    }
};

QUORLITH_WINDOW_TEST_MAIN(CanvasBigScreenTest)
#include "canvas_bigscreen_test.moc"
