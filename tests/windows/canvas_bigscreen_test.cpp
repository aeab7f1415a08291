#include "testenv/testmain.h"

#include "ready.h"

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
        QCOMPARE(form.variables().CenterY, std::int16_t(32400));
        QCOMPARE(form.variables().CenterX, std::int16_t(32767));
        QCOMPARE(form.screenCentre(), QPointF(57600, 32400));

        // A radius of 0 that stays 0 keeps every point at the centre.
        PatternSettings atTheCentre;
        atTheCentre.radius = 0;
        atTheCentre.progression = 0;
        atTheCentre.eyeStep = 0.5;
        pressReady(form, atTheCentre);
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
