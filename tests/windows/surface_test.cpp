#include "testmain.h"

#include "ui/canvassurface.h"

#include <cmath>
#include <limits>

namespace {
constexpr float infinityF = std::numeric_limits<float>::infinity();
constexpr float undefinedF = std::numeric_limits<float>::quiet_NaN();
constexpr engine::Colour red = 255;
constexpr double tpp = 15.0; // twips per pixel at 96 DPI

int countColour(const QImage &image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}
} // namespace

// The canvas surface: twips to pixels, clipping, and what cannot be drawn.
class SurfaceTest : public QObject
{
    Q_OBJECT

private:
    ui::CanvasSurface m_surface;

    void fresh(qreal dpr = 1.0)
    {
        m_surface.reset(QSize(200, 100), dpr, tpp, Qt::lightGray);
        m_surface.setPenWidth(1);
        m_surface.clear(0);
        m_surface.takeDirty();
    }

private slots:
    void clipLine_data()
    {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QPointF>("clippedA");
        QTest::addColumn<QPointF>("clippedB");
        const QPointF none;
        QTest::newRow("inside") << QPointF(1, 1) << QPointF(5, 5) << true << QPointF(1, 1) << QPointF(5, 5);
        QTest::newRow("crossing") << QPointF(-10, 5) << QPointF(20, 5) << true << QPointF(0, 5) << QPointF(10, 5);
        QTest::newRow("outside") << QPointF(-10, -10) << QPointF(-5, 20) << false << none << none;
        QTest::newRow("far ends") << QPointF(-1e300, 5) << QPointF(1e300, 5) << true << QPointF(0, 5)
                                  << QPointF(10, 5);
        QTest::newRow("infinite end") << QPointF(1, 1) << QPointF(qInf(), 1) << false << none << none;
        QTest::newRow("undefined end") << QPointF(qQNaN(), 1) << QPointF(1, 1) << false << none << none;
        QTest::newRow("overflowing span") << QPointF(-1.7e308, 5) << QPointF(1.7e308, 5) << false << none << none;
    }
    void clipLine()
    {
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(bool, visible);
        QFETCH(QPointF, clippedA);
        QFETCH(QPointF, clippedB);
        const QRectF rect(0, 0, 10, 10);
        QCOMPARE(ui::clipLine(a, b, rect), visible);
        if (visible) {
            QCOMPARE(a, clippedA);
            QCOMPARE(b, clippedB);
        }
    }

    void pointsLandOnThePixelHoldingTheirTwips()
    {
        fresh();
        m_surface.setPoint(10 * tpp + 7, 20 * tpp + 14, red);
        QCOMPARE(m_surface.image().pixelColor(10, 20), QColor(255, 0, 0));
        QCOMPARE(countColour(m_surface.image(), QColor(255, 0, 0)), 1);
        QCOMPARE(m_surface.takeDirty(), QRect(10, 20, 1, 1));
        QVERIFY(!m_surface.isDirty());
    }

    void widePensDrawDotsAsWideAsThePen()
    {
        fresh();
        m_surface.setPenWidth(5);
        m_surface.setPoint(50 * tpp, 50 * tpp, red);
        const QImage &image = m_surface.image();
        int width = 0;
        for (int x = 40; x < 60; ++x)
            width += image.pixelColor(x, 50) == QColor(255, 0, 0);
        QVERIFY2(width >= 4 && width <= 6, qPrintable(QString::number(width)));
    }

    void colourValuesPackRedGreenBlue()
    {
        fresh();
        m_surface.setPoint(0, 0, 0x112233); // red 0x33, green 0x22, blue 0x11
        QCOMPARE(m_surface.image().pixelColor(0, 0), QColor(0x33, 0x22, 0x11));
    }

    void clearFillsEverything()
    {
        fresh();
        m_surface.setPoint(0, 0, red);
        m_surface.clear(0x00ff00);
        QCOMPARE(countColour(m_surface.image(), QColor(0, 255, 0)), 200 * 100);
    }

    void undrawableThingsAreSkipped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<float>>("args");
        QTest::newRow("point far away") << "point" << QList<float>{1e30f, 1e30f};
        QTest::newRow("point at infinity") << "point" << QList<float>{infinityF, 10};
        QTest::newRow("point undefined") << "point" << QList<float>{undefinedF, 10};
        QTest::newRow("point left of the canvas") << "point" << QList<float>{-30, 10};
        QTest::newRow("line to infinity") << "line" << QList<float>{10, 10, infinityF, 10};
        QTest::newRow("line undefined") << "line" << QList<float>{undefinedF, 10, 10, 10};
        QTest::newRow("line outside") << "line" << QList<float>{-1e30f, -1e30f, 1e30f, -1e30f};
        QTest::newRow("circle radius 0") << "circle" << QList<float>{1500, 750, 0};
        QTest::newRow("circle radius negative") << "circle" << QList<float>{1500, 750, -300};
        QTest::newRow("circle radius infinite") << "circle" << QList<float>{1500, 750, infinityF};
        QTest::newRow("circle centre undefined") << "circle" << QList<float>{undefinedF, 750, 300};
        QTest::newRow("circle around the canvas") << "circle" << QList<float>{1500, 750, 1e30f};
        QTest::newRow("circle far away") << "circle" << QList<float>{1e30f, 1e30f, 300};
    }
    void undrawableThingsAreSkipped()
    {
        QFETCH(QString, kind);
        QFETCH(QList<float>, args);
        fresh();
        if (kind == "point")
            m_surface.setPoint(args[0], args[1], red);
        else if (kind == "line")
            m_surface.drawLine(args[0], args[1], args[2], args[3], red);
        else
            m_surface.drawCircle(args[0], args[1], args[2], red);
        QCOMPARE(countColour(m_surface.image(), QColor(255, 0, 0)), 0);
    }

    void farLinesAreClippedNotLost()
    {
        fresh();
        // A horizontal line whose ends lie far beyond the canvas crosses all of it.
        m_surface.drawLine(-1e30f, 50 * tpp, 1e30f, 50 * tpp, red);
        for (int x = 0; x < 200; ++x)
            QCOMPARE(m_surface.image().pixelColor(x, 50), QColor(255, 0, 0));
    }

    void hugeCirclesDrawTheirVisibleArc()
    {
        fresh();
        // Centre a million pixels to the left: the visible arc is almost a
        // vertical line at x = 100.
        const float r = 1e6f * tpp;
        m_surface.drawCircle(100 * tpp - r, 50 * tpp, r, red);
        const QImage &image = m_surface.image();
        for (int y = 0; y < 100; y += 10) {
            bool found = false;
            for (int x = 98; x <= 102; ++x)
                found = found || image.pixelColor(x, y) == QColor(255, 0, 0);
            QVERIFY2(found, qPrintable(QStringLiteral("no arc at y=%1").arg(y)));
        }
        QVERIFY(countColour(image, QColor(255, 0, 0)) < 400);
    }

    void ordinaryCirclesAreOutlines()
    {
        fresh();
        m_surface.drawCircle(100 * tpp, 50 * tpp, 30 * tpp, red);
        const QImage &image = m_surface.image();
        QCOMPARE(image.pixelColor(100, 50), QColor(Qt::black)); // no fill
        QCOMPARE(image.pixelColor(130, 50), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(70, 50), QColor(255, 0, 0));
    }

    void circlesAreClosedRingsClippedToTheImage_data()
    {
        QTest::addColumn<QPointF>("centre"); // pixels
        QTest::addColumn<double>("radius");  // pixels
        QTest::addColumn<int>("pen");        // pixels
        for (int pen : {1, 2, 7}) {
            QTest::addRow("inside, pen %d", pen) << QPointF(100.5, 50.5) << 30.0 << pen;
            QTest::addRow("across the left edge, pen %d", pen) << QPointF(10.2, 50.7) << 45.0 << pen;
            QTest::addRow("centre outside, pen %d", pen) << QPointF(-40.0, -20.0) << 90.0 << pen;
            QTest::addRow("around the corner, pen %d", pen) << QPointF(190.0, 95.0) << 12.0 << pen;
            QTest::addRow("huge, pen %d", pen) << QPointF(-5000.0, 50.0) << 5100.0 << pen;
            QTest::addRow("smaller than the pen, pen %d", pen) << QPointF(60.0, 40.0) << 2.0 << pen;
        }
    }
    void circlesAreClosedRingsClippedToTheImage()
    {
        QFETCH(QPointF, centre);
        QFETCH(double, radius);
        QFETCH(int, pen);
        fresh();
        m_surface.setPenWidth(pen);
        m_surface.drawCircle(centre.x() * tpp, centre.y() * tpp, radius * tpp, red);
        const QImage &image = m_surface.image();
        const QColor lit(255, 0, 0);
        // Every lit pixel lies on the ring...
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) != lit)
                    continue;
                const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                QVERIFY2(std::fabs(d - radius) < pen / 2.0 + 1.0, qPrintable(QStringLiteral("(%1, %2) at %3").arg(x).arg(y).arg(d)));
            }
        }
        // ...and the ring has no gap wherever it crosses the image.
        for (int step = 0; step < 3600; ++step) {
            const double angle = step * 2 * M_PI / 3600;
            const double px = centre.x() + radius * std::cos(angle);
            const double py = centre.y() + radius * std::sin(angle);
            if (px < 1 || py < 1 || px >= image.width() - 1 || py >= image.height() - 1)
                continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = image.pixelColor(int(px) + dx, int(py) + dy) == lit;
            QVERIFY2(found, qPrintable(QStringLiteral("gap near (%1, %2)").arg(px).arg(py)));
        }
    }

    void highDensityImagesKeepDevicePixels()
    {
        fresh(2.0);
        QCOMPARE(m_surface.image().size(), QSize(400, 200));
        m_surface.setPoint(10 * tpp, 20 * tpp, red);
        // One logical pixel of pen is two device pixels wide.
        QCOMPARE(m_surface.image().pixelColor(20, 40), QColor(255, 0, 0));
        QCOMPARE(m_surface.takeDirty().topLeft(), QPoint(9, 19));
    }

    void originShiftsTheDrawing()
    {
        fresh();
        m_surface.setOrigin(QPointF(30 * tpp, 0));
        m_surface.setPoint(10 * tpp, 20 * tpp, red);
        QCOMPARE(m_surface.image().pixelColor(40, 20), QColor(255, 0, 0));
        m_surface.setOrigin(QPointF());
    }
};

QUORLITH_WINDOW_TEST_MAIN(SurfaceTest)
#include "surface_test.moc"
