#include "testenv/testmain.h"

#include "surface/canvassurface.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {
constexpr float infinityF = std::numeric_limits<float>::infinity();
constexpr float undefinedF = std::numeric_limits<float>::quiet_NaN();
// Red sits in the lowest byte of a colour value, so 255 is pure red, which reads back from the
// image as QColor(255, 0, 0).
constexpr engine::Colour red = 255;
// There are 1440 twips to an inch, and 1440 / 96 = 15. Pixel 10 therefore covers the twips from
// 150 up to, but not including, 165.
constexpr double tpp = 15.0; // twips per pixel at 96 DPI

// Counts exact matches, so a pixel blended with its background is not counted. The loops run over
// the image's own pixels, which outnumber the logical ones when the scale factor is above 1.
int countColour(const QImage &image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// The pixels of an image that are not black, and how they hang together.
class LitPixels
{
public:
    // Takes a snapshot: drawing done on the surface afterwards does not show up here, so build it
    // after the drawing call under test.
    explicit LitPixels(const QImage &image)
        : m_width(image.width())
        , m_height(image.height())
        , m_lit(size_t(m_width) * m_height)
    {
        for (int y = 0; y < m_height; ++y) {
            // Reading a row as QRgb relies on a 32-bit image format. The mask below drops the
            // alpha byte, so opaque black, 0xff000000, counts as unlit.
            const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < m_width; ++x)
                m_lit[size_t(y) * m_width + x] = (row[x] & 0xffffff) != 0;
        }
    }

    bool lit(int x, int y) const
    {
        // The bounds tests come before the lookup and short-circuit it, so coordinates off the
        // image give false. neighbours() and pieces() depend on this when they probe one step past
        // an edge.
        return x >= 0 && y >= 0 && x < m_width && y < m_height && m_lit[size_t(y) * m_width + x];
    }
    // A curve cut off by the image may end on these outermost pixels, which is why callers excuse
    // them from the loose-end check.
    bool onImageBorder(int x, int y) const { return x == 0 || y == 0 || x == m_width - 1 || y == m_height - 1; }
    // Counts lit pixels among the eight around (x, y), leaving out the pixel itself. A pixel in
    // the middle of a thin line has at least 2, one at its loose end has 1.
    int neighbours(int x, int y) const
    {
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                n += (dx != 0 || dy != 0) && lit(x + dx, y + dy);
        return n;
    }
    // Visits lit pixels row by row. The result of the callable is ignored, so it cannot stop the
    // walk; a caller that has seen enough has to set a flag and return early on later calls.
    template<typename F>
    void forEach(F &&f) const
    {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (m_lit[size_t(y) * m_width + x])
                    f(x, y);
    }
    int count() const { return int(std::count(m_lit.begin(), m_lit.end(), true)); }

    // The 8-connected pieces, found by flood fill; for each, whether it
    // reaches the image border.
    std::vector<bool> pieces() const
    {
        std::vector<int> label(m_lit.size(), -1);
        std::vector<bool> touchesBorder;
        std::vector<QPoint> stack;
        forEach([&](int x, int y) {
            if (label[size_t(y) * m_width + x] >= 0)
                return;
            const int piece = int(touchesBorder.size());
            touchesBorder.push_back(false);
            label[size_t(y) * m_width + x] = piece;
            stack.emplace_back(x, y);
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                if (onImageBorder(p.x(), p.y()))
                    touchesBorder[piece] = true;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = p.x() + dx;
                        const int ny = p.y() + dy;
                        if (lit(nx, ny) && label[size_t(ny) * m_width + nx] < 0) {
                            label[size_t(ny) * m_width + nx] = piece;
                            stack.emplace_back(nx, ny);
                        }
                    }
                }
            }
        });
        return touchesBorder;
    }

private:
    int m_width;
    int m_height;
    std::vector<bool> m_lit;
};

double uniform(QRandomGenerator &random, double low, double high)
{
    // generateDouble() returns values from 0 up to but excluding 1, so low can occur while high is
    // the open end of the range.
    return low + (high - low) * random.generateDouble();
}

// A circle in pixels, as the surface receives it in twips.
struct PixelCircle
{
    // Kept as float because that is what the drawing call is given. The accessors divide these
    // rounded values back into pixels, so the checks measure against the circle actually
    // requested, not the double it was made from. For example, x = 1500 gives cx() = 100.
    float x, y, r; // twips
    double cx() const { return x / tpp; }
    double cy() const { return y / tpp; }
    double radius() const { return r / tpp; }
};

// Random circles around a 200 x 100 image: centres inside, near and beyond
// its edges, and circles of every size passing through a random point near
// the image, so that large ones cross it too. Radii in pixels, from `low` to
// `high`, evenly spread on a logarithmic scale.
std::vector<PixelCircle> randomCircles(int count, double low, double high, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<PixelCircle> circles;
    for (int i = 0; i < count; ++i) {
        const double r = low * std::pow(high / low, random.generateDouble());
        double cx = uniform(random, -60.0, 260.0);
        double cy = uniform(random, -60.0, 160.0);
        if (i % 2) {
            const double angle = random.bounded(2 * M_PI);
            cx -= r * std::cos(angle);
            cy -= r * std::sin(angle);
        }
        circles.push_back({float(cx * tpp), float(cy * tpp), float(r * tpp)});
    }
    return circles;
}
// A primitive as the engine hands it to the surface, in twips.
struct Primitive
{
    enum Kind { Clear, Point, Line, Circle, Pen } kind;
    float a = 0, b = 0, c = 0, d = 0;
    engine::Colour colour = 0;

    void drawOn(surface::CanvasSurface &s) const
    {
        switch (kind) {
        case Clear: s.clear(colour); break;
        case Point: s.setPoint(a, b, colour); break;
        case Line: s.drawLine(a, b, c, d, colour); break;
        case Circle: s.drawCircle(a, b, c, colour); break;
        case Pen: s.setPenWidth(int(a)); break;
        }
    }
};

// Points, lines and circles over and around a 200 x 100 image, of every
// colour, some beyond it and some not finite.
std::vector<Primitive> randomPrimitives(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const auto twips = [&](double low, double high) { return float(uniform(random, low, high) * tpp); };
    std::vector<Primitive> list;
    for (int i = 0; i < count; ++i) {
        const engine::Colour colour = random.bounded(1 << 24);
        switch (random.bounded(3)) {
        case 0: list.push_back({Primitive::Point, twips(-5, 205), twips(-5, 105), 0, 0, colour}); break;
        case 1:
            list.push_back({Primitive::Line, twips(-50, 250), twips(-50, 150), twips(-50, 250),
                            i % 17 ? twips(-50, 150) : undefinedF, colour});
            break;
        default: list.push_back({Primitive::Circle, twips(-20, 220), twips(-20, 120), twips(0, 80), 0, colour}); break;
        }
    }
    return list;
}
} // namespace

Q_DECLARE_METATYPE(Primitive)

// The canvas surface: twips to pixels, clipping, and what cannot be drawn.
class SurfaceTest : public QObject
{
    Q_OBJECT

private:
    // Qt Test calls the slots on one test object, so this surface carries its state from one test
    // to the next.
    surface::CanvasSurface m_surface;

    // Gives a 200 x 100 canvas in logical pixels at the given scale factor, with a pen of one
    // pixel. Tests that want another pen must set it afterwards. The origin is not touched here.
    void fresh(qreal dpr = 1.0)
    {
        m_surface.reset(QSize(200, 100), dpr, tpp, Qt::lightGray);
        m_surface.setPenWidth(1);
        // LitPixels treats whatever is not black as drawn, so the canvas has to be black before
        // the test draws.
        m_surface.clear(0);
        // Must come last: it discards what the clear has marked, so that later dirty checks see
        // the test's own drawing alone.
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
        // Placeholder for rows where nothing is visible; the expected ends are not compared there.
        const QPointF none;
        QTest::newRow("inside") << QPointF(1, 1) << QPointF(5, 5) << true << QPointF(1, 1) << QPointF(5, 5);
        // The line is cut at x = 0 and x = 10 while y stays 5.
        QTest::newRow("crossing") << QPointF(-10, 5) << QPointF(20, 5) << true << QPointF(0, 5) << QPointF(10, 5);
        QTest::newRow("outside") << QPointF(-10, -10) << QPointF(-5, 20) << false << none << none;
        // Near 1e300 neighbouring doubles are far more than 10 apart, so a cut point found by
        // adding a fraction of the span to an end would miss the rectangle. The result must still
        // be 0 and 10.
        QTest::newRow("far ends") << QPointF(-1e300, 5) << QPointF(1e300, 5) << true << QPointF(0, 5) << QPointF(10, 5);
        QTest::newRow("near end beyond a far one")
            << QPointF(-1e300, 5) << QPointF(1e9, 5) << true << QPointF(0, 5) << QPointF(10, 5);
        QTest::newRow("infinite end") << QPointF(1, 1) << QPointF(qInf(), 1) << false << none << none;
        QTest::newRow("undefined end") << QPointF(qQNaN(), 1) << QPointF(1, 1) << false << none << none;
        // Both ends are finite, but their difference, 3.4e308, is beyond the largest double, about
        // 1.8e308. Such a line counts as not visible even though it would cross the rectangle.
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
        // clipLine() moves a and b in place. Their values are compared only when it reports a
        // visible part, so nothing is asserted about them after a rejection.
        QCOMPARE(surface::clipLine(a, b, rect), visible);
        if (visible) {
            QCOMPARE(a, clippedA);
            QCOMPARE(b, clippedB);
        }
    }

    void pointsLandOnThePixelHoldingTheirTwips()
    {
        fresh();
        // 157 / 15 is about 10.5 and 314 / 15 about 20.9, so the pixel is found by rounding down.
        // Rounding to nearest would light row 21.
        m_surface.setPoint(10 * tpp + 7, 20 * tpp + 14, red);
        QCOMPARE(m_surface.image().pixelColor(10, 20), QColor(255, 0, 0));
        QCOMPARE(countColour(m_surface.image(), QColor(255, 0, 0)), 1);
        // For a single dot the region is the exact pixel. Taking the region also empties it, which
        // the next check confirms.
        QCOMPARE(m_surface.takeDirty(), QRegion(10, 20, 1, 1));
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
        // The dot's centre lies on the edge between pixels 49 and 50, and five whole pixels cannot
        // be symmetric about an edge, so one pixel more or less is accepted.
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
        // 1e30 twips is far beyond the range of int, so the position has to be rejected before it
        // is converted to a pixel index.
        QTest::newRow("point far away") << "point" << QList<float>{1e30f, 1e30f};
        QTest::newRow("point at infinity") << "point" << QList<float>{infinityF, 10};
        QTest::newRow("point undefined") << "point" << QList<float>{undefinedF, 10};
        // -300 twips is 20 pixels left of the canvas, well beyond the 2.5 pixels that half of the
        // widest pen here reaches.
        QTest::newRow("point left of the canvas") << "point" << QList<float>{-300, 10};
        QTest::newRow("line to infinity") << "line" << QList<float>{10, 10, infinityF, 10};
        QTest::newRow("line undefined") << "line" << QList<float>{undefinedF, 10, 10, 10};
        // The x range spans the canvas, but the whole line runs far above it, so both axes have to
        // be considered.
        QTest::newRow("line outside") << "line" << QList<float>{-1e30f, -1e30f, 1e30f, -1e30f};
        QTest::newRow("circle radius 0") << "circle" << QList<float>{1500, 750, 0};
        QTest::newRow("circle radius negative") << "circle" << QList<float>{1500, 750, -300};
        QTest::newRow("circle radius infinite") << "circle" << QList<float>{1500, 750, infinityF};
        QTest::newRow("circle centre undefined") << "circle" << QList<float>{undefinedF, 750, 300};
        // The canvas lies wholly inside this circle. Only the outline is drawn, and that passes
        // nowhere near the image.
        QTest::newRow("circle around the canvas") << "circle" << QList<float>{1500, 750, 1e30f};
        QTest::newRow("circle far away") << "circle" << QList<float>{1e30f, 1e30f, 300};
        QTest::newRow("circle radius undefined") << "circle" << QList<float>{1500, 750, undefinedF};
        // The radius is positive, so the rule for radius 0 does not apply; the circle has to be
        // dropped for its position.
        QTest::newRow("circle tiny far away") << "circle" << QList<float>{-1e30f, 750, 1e-30f};
        // Squaring 1e38 overflows a float, whose largest value is about 3.4e38, so a distance
        // computed in float would become infinite.
        QTest::newRow("circle huge far away") << "circle" << QList<float>{-1e38f, -1e38f, 1e30f};
        QTest::newRow("point at minus infinity") << "point" << QList<float>{-infinityF, -infinityF};
        // Both ends coincide, so a direction or slope taken by dividing by the length would be
        // undefined.
        QTest::newRow("line of no length far away") << "line" << QList<float>{1e30f, 5, 1e30f, 5};
        // With finite ends this line would cross the canvas, as in farLinesAreClippedNotLost();
        // infinite ends make it undrawable.
        QTest::newRow("line between infinities") << "line" << QList<float>{-infinityF, 10, infinityF, 10};
    }
    void undrawableThingsAreSkipped()
    {
        QFETCH(QString, kind);
        QFETCH(QList<float>, args);
        // Each row runs with a thin and a wide pen, at a scale where device and logical pixels
        // differ.
        for (int pen : {1, 5}) {
            fresh(1.25);
            m_surface.setPenWidth(pen);
            if (kind == "point")
                m_surface.setPoint(args[0], args[1], red);
            else if (kind == "line")
                m_surface.drawLine(args[0], args[1], args[2], args[3], red);
            else
                m_surface.drawCircle(args[0], args[1], args[2], red);
            QCOMPARE(countColour(m_surface.image(), QColor(255, 0, 0)), 0);
            // A skipped figure must not request a repaint either.
            QVERIFY(!m_surface.isDirty());
        }
    }

    void farLinesAreClippedNotLost()
    {
        fresh();
        // A horizontal line whose ends lie far beyond the canvas crosses all of it.
        m_surface.drawLine(-1e30f, 50 * tpp, 1e30f, 50 * tpp, red);
        // The line lies exactly on the edge between rows 49 and 50; the lower row, whose twips
        // start at 750, is the one that must be lit.
        for (int x = 0; x < 200; ++x)
            QCOMPARE(m_surface.image().pixelColor(x, 50), QColor(255, 0, 0));
    }

    void hugeCirclesDrawTheirVisibleArc()
    {
        fresh();
        // Centre a million pixels to the left: the visible arc is almost a
        // vertical line at x = 100.
        const float r = 1e6f * tpp;
        m_surface.drawCircle(float(100 * tpp - r), float(50 * tpp), r, red);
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
        // The outline crosses row 50 on the edges between pixels 69 and 70
        // and between 129 and 130; either side of each is as close.
        QVERIFY(image.pixelColor(129, 50) == QColor(255, 0, 0) || image.pixelColor(130, 50) == QColor(255, 0, 0));
        QVERIFY(image.pixelColor(69, 50) == QColor(255, 0, 0) || image.pixelColor(70, 50) == QColor(255, 0, 0));
    }

    // A one-pixel outline is a single closed 8-connected curve: no pixel
    // with fewer than two lit neighbours except where the image edge cuts
    // it, no piece that does not reach the image edge, every pixel close to
    // the true circle and no gap where the circle crosses the image.
    void thinOutlinesAreClosedCurves_data()
    {
        QTest::addColumn<double>("low");  // pixels
        QTest::addColumn<double>("high"); // pixels
        QTest::addColumn<quint32>("seed");
        QTest::newRow("radius 1 to 10") << 1.0 << 10.0 << 11u;
        QTest::newRow("radius 10 to 100") << 10.0 << 100.0 << 12u;
        QTest::newRow("radius 33 to 200 (500 to 3000 twips)") << 33.3 << 200.0 << 13u;
        QTest::newRow("radius 100 to 5000") << 100.0 << 5000.0 << 14u;
        QTest::newRow("radius 5000 to 100000") << 5000.0 << 100000.0 << 15u;
    }
    void thinOutlinesAreClosedCurves()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(quint32, seed);
        // Half the diagonal of a pixel is about 0.7071. If the circle passes through a pixel, that
        // pixel's centre can be no farther from it than this.
        constexpr double closeEnough = 0.71; // pixels: the farthest a pixel centre may lie from the circle
        int crossing = 0;
        for (const PixelCircle &c : randomCircles(600, low, high, seed)) {
            fresh();
            m_surface.drawCircle(c.x, c.y, c.r, red);
            const LitPixels pixels(m_surface.image());
            const QString what = QStringLiteral("circle at (%1, %2) radius %3 px")
                                     .arg(c.cx(), 0, 'g', 12)
                                     .arg(c.cy(), 0, 'g', 12)
                                     .arg(c.radius(), 0, 'g', 12);
            // A QVERIFY2 inside the lambda would leave the lambda alone, so the first bad pixel
            // clears this flag, prints a warning and silences the rest; the check after the loop
            // then fails the test.
            bool good = true;
            pixels.forEach([&](int x, int y) {
                if (!good)
                    return;
                // Adding 0.5 turns a pixel index into the coordinate of the pixel's centre.
                const double d = std::hypot(x + 0.5 - c.cx(), y + 0.5 - c.cy());
                if (std::fabs(d - c.radius()) > closeEnough) {
                    good = false;
                    QWARN(qPrintable(
                        QStringLiteral("%1: (%2, %3) is %4 px off").arg(what).arg(x).arg(y).arg(d - c.radius())));
                }
                if (!pixels.onImageBorder(x, y) && pixels.neighbours(x, y) < 2) {
                    good = false;
                    QWARN(qPrintable(QStringLiteral("%1: (%2, %3) is an end").arg(what).arg(x).arg(y)));
                }
            });
            QVERIFY2(good, qPrintable(what));
            const std::vector<bool> pieces = pixels.pieces();
            // The image edge can cut a circle into several arcs, each of which must then reach
            // that edge. No piece at all is fine here: the circle may miss the image.
            if (pieces.size() > 1)
                for (bool reachesBorder : pieces)
                    QVERIFY2(reachesBorder, qPrintable(what + QStringLiteral(": a piece ends inside the image")));
            // No gap: every point of the circle well inside the image has a
            // lit pixel next to the pixel it lies in.
            bool crosses = false;
            // The circumference is about 6.28 radii, so 8 samples per radius keep neighbours less
            // than a pixel apart. The cap takes over at a radius of about 2492 and widens the
            // step, to roughly 31 pixels at radius 100000.
            const int samples = int(std::min(20000.0, 8 * c.radius() + 64));
            for (int i = 0; i < samples; ++i) {
                const double angle = i * 2 * M_PI / samples;
                const double px = c.cx() + c.radius() * std::cos(angle);
                const double py = c.cy() + c.radius() * std::sin(angle);
                // The one-pixel margin keeps the nine pixels probed below inside the image, and
                // keeps px and py positive, so that int() rounds them down.
                if (!(px >= 1 && py >= 1 && px < 199 && py < 99))
                    continue;
                crosses = true;
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = pixels.lit(int(px) + dx, int(py) + dy);
                QVERIFY2(found, qPrintable(what + QStringLiteral(": gap near (%1, %2)").arg(px).arg(py)));
            }
            crossing += crosses;
        }
        // The cases must exercise the image, not miss it.
        QVERIFY2(crossing > 150, qPrintable(QString::number(crossing)));
    }

    // Circles smaller than a pixel still light a pixel, close to the centre.
    void tinyCirclesLightAPixel()
    {
        QRandomGenerator random(21);
        for (int i = 0; i < 500; ++i) {
            fresh();
            // Centres stay a pixel away from the edges, so the pixel that must be lit cannot fall
            // outside the image.
            const double cx = uniform(random, 1.0, 199.0);
            const double cy = uniform(random, 1.0, 99.0);
            const double r = random.bounded(1.0);
            const PixelCircle c{float(cx * tpp), float(cy * tpp), float(r * tpp)};
            // The random radius can be 0, and the surface draws nothing for that, so no pixel may
            // be demanded.
            if (!(c.r > 0))
                continue;
            m_surface.drawCircle(c.x, c.y, c.r, red);
            const LitPixels pixels(m_surface.image());
            const QString what
                = QStringLiteral("circle at (%1, %2) radius %3 px").arg(c.cx()).arg(c.cy()).arg(c.radius());
            QVERIFY2(pixels.count() >= 1, qPrintable(what));
            pixels.forEach([&](int x, int y) {
                const double d = std::hypot(x + 0.5 - c.cx(), y + 0.5 - c.cy());
                QVERIFY2(d <= c.radius() + 0.71, qPrintable(what));
            });
        }
    }

    // A wide outline is a ring as wide as the pen, without holes: every
    // pixel whose centre lies within the ring's band is lit, none beyond it.
    void wideOutlinesAreRingsWithoutHoles()
    {
        QRandomGenerator random(31);
        constexpr double edge = 1e-6; // pixels: centres on the band's edge may go either way
        for (int i = 0; i < 600; ++i) {
            // Cycles through pens 2 to 10. Pen 1 is left out because thin outlines are judged by
            // other rules.
            const int pen = 2 + i % 9;
            fresh();
            m_surface.setPenWidth(pen);
            // Radii run from 0.5 to 500 pixels on a logarithmic scale; a random value of 0.5 gives
            // about 15.8.
            const double r = 0.5 * std::pow(1000.0, random.generateDouble());
            // Braced initialisers are evaluated from left to right, so the two random draws happen
            // in a fixed order and the seed yields the same circle with every compiler.
            const PixelCircle c{float(uniform(random, -40.0, 240.0) * tpp), float(uniform(random, -40.0, 140.0) * tpp),
                                float(r * tpp)};
            m_surface.drawCircle(c.x, c.y, c.r, red);
            const LitPixels pixels(m_surface.image());
            // Negative when half the pen exceeds the radius: pen 5 and radius 1 give -1.5. No
            // distance is below that, so the ring becomes a full disc and its middle must be lit.
            const double inner = c.radius() - pen / 2.0;
            const double outer = c.radius() + pen / 2.0;
            for (int y = 0; y < 100; ++y) {
                for (int x = 0; x < 200; ++x) {
                    const double d = std::hypot(x + 0.5 - c.cx(), y + 0.5 - c.cy());
                    const bool hole = d > inner + edge && d < outer - edge && !pixels.lit(x, y);
                    const bool outside = (d < inner - edge || d > outer + edge) && pixels.lit(x, y);
                    if (hole || outside)
                        QFAIL(qPrintable(
                            QStringLiteral("%1: pen %2, circle at (%3, %4) radius %5 px, pixel (%6, %7) at %8")
                                .arg(hole ? "hole" : "outside")
                                .arg(pen)
                                .arg(c.cx())
                                .arg(c.cy())
                                .arg(c.radius())
                                .arg(x)
                                .arg(y)
                                .arg(d)));
                }
            }
        }
    }

    // A one-pixel line is one 8-connected piece from the pixel holding one
    // end to the pixel holding the other, close to the segment; a wide line
    // lights exactly the pixels whose centres lie within half the pen of it.
    void linesCoverTheirSegment()
    {
        QRandomGenerator random(51);
        constexpr double edge = 1e-6; // pixels: centres on the band's edge may go either way
        for (int i = 0; i < 1200; ++i) {
            const int pen = 1 + i % 8;
            fresh();
            m_surface.setPenWidth(pen);
            // Ends inside, near and beyond the canvas, from a fraction of a
            // pixel to hundreds of pixels apart.
            const double x1 = uniform(random, -30.0, 230.0);
            const double y1 = uniform(random, -30.0, 130.0);
            // From 0.1 to 300 pixels, evenly spread on a logarithmic scale, so that lines within a
            // single pixel are tried as often as long ones.
            const double length = 0.1 * std::pow(3000.0, random.generateDouble());
            const double angle = random.bounded(2 * M_PI);
            const float t[4] = {float(x1 * tpp), float(y1 * tpp), float((x1 + length * std::cos(angle)) * tpp),
                                float((y1 + length * std::sin(angle)) * tpp)};
            m_surface.drawLine(t[0], t[1], t[2], t[3], red);
            // The ends are recovered from the floats that were passed, so rounding to float does
            // not count as a drawing error.
            const QPointF a(t[0] / tpp, t[1] / tpp);
            const QPointF b(t[2] / tpp, t[3] / tpp);
            const QPointF d = b - a;
            // Distance from a point to the segment: s is the projection onto the line, held
            // between 0 and 1 so that points past an end are measured to that end. From (0, 0) to
            // (10, 0), the point (13, 4) gives s = 1.3, held at 1, and distance 5. If both ends
            // round to the same floats, dd is 0 and the distance to a is used.
            const auto distance = [&](double x, double y) {
                const double dd = QPointF::dotProduct(d, d);
                const double s = dd > 0 ? std::clamp(((x - a.x()) * d.x() + (y - a.y()) * d.y()) / dd, 0.0, 1.0) : 0.0;
                return std::hypot(x - (a.x() + s * d.x()), y - (a.y() + s * d.y()));
            };
            const LitPixels pixels(m_surface.image());
            const QString what = QStringLiteral("pen %1, line (%2, %3) to (%4, %5)")
                                     .arg(pen)
                                     .arg(a.x())
                                     .arg(a.y())
                                     .arg(b.x())
                                     .arg(b.y());
            if (pen == 1) {
                bool close = true;
                pixels.forEach([&](int x, int y) { close = close && distance(x + 0.5, y + 0.5) <= 0.71; });
                QVERIFY2(close, qPrintable(what));
                const QRectF inside(0, 0, 200, 100);
                // The end pixels can be demanded only if both ends are on the canvas; a line that
                // leaves it is cut short or may miss it altogether.
                if (inside.contains(a) && inside.contains(b)) {
                    QVERIFY2(pixels.lit(int(a.x()), int(a.y())) && pixels.lit(int(b.x()), int(b.y())),
                             qPrintable(what));
                    QVERIFY2(pixels.pieces().size() == 1, qPrintable(what));
                }
                continue;
            }
            for (int y = 0; y < 100; ++y) {
                for (int x = 0; x < 200; ++x) {
                    const double r = distance(x + 0.5, y + 0.5);
                    // Since distance() measures to the nearest end beyond the segment, wide lines
                    // are expected to have round caps: with pen 8, pixels up to 4 beyond an end
                    // must be lit.
                    if (r < pen / 2.0 - edge && !pixels.lit(x, y))
                        QFAIL(qPrintable(what + QStringLiteral(": hole at (%1, %2)").arg(x).arg(y)));
                    if (r > pen / 2.0 + edge && pixels.lit(x, y))
                        QFAIL(qPrintable(what + QStringLiteral(": (%1, %2) outside").arg(x).arg(y)));
                }
            }
        }
    }

    // The pen in device pixels: the width in logical pixels times the scale
    // factor, to the nearest whole pixel (halves up), so that at 1.25 a pen
    // of 1 stays one device pixel and one of 5 is 6, not 7.
    void penWidthsInDevicePixels_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("pen");
        QTest::addColumn<int>("devicePixels");
        const auto rows = [](qreal dpr, std::initializer_list<int> widths) {
            int pen = 1;
            for (int devicePixels : widths) {
                QTest::addRow("dpr %g, pen %d", dpr, pen) << dpr << pen << devicePixels;
                ++pen;
            }
        };
        rows(1.0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        rows(1.25, {1, 3, 4, 5, 6, 8, 9, 10, 11, 13});
        rows(1.5, {2, 3, 5, 6, 8, 9, 11, 12, 14, 15});
        rows(2.0, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20});
    }
    void penWidthsInDevicePixels()
    {
        QFETCH(qreal, dpr);
        QFETCH(int, pen);
        QFETCH(int, devicePixels);
        fresh(dpr);
        m_surface.setPenWidth(pen);
        // A horizontal line a quarter pixel below a row's edge (device y
        // 40.25): no pixel centre lies exactly half a pen away from it, so
        // a pen of n device pixels covers exactly n rows of a column.
        const double deviceY = 40.25;
        const auto twips = [dpr](double device) { return float(device * tpp / dpr); };
        m_surface.drawLine(twips(20), twips(deviceY), twips(180), twips(deviceY), red);
        const QImage &image = m_surface.image();
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += image.pixelColor(100, y) == QColor(255, 0, 0);
        QCOMPARE(rows, devicePixels);
    }

    // At any scale factor, whatever is drawn on the image lights at least
    // one device pixel, and only pixels near the figure.
    void nothingVanishesAtFractionalScales_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("pen");
        QTest::addColumn<QString>("kind");
        // Four scales, two pens and three kinds give 24 rows. The kind is passed on as a QString
        // because the value's type must match the column's.
        for (qreal dpr : {1.0, 1.25, 1.5, 2.0})
            for (int pen : {1, 2})
                for (const char *kind : {"point", "line", "circle"})
                    QTest::addRow("%s, dpr %g, pen %d", kind, dpr, pen) << dpr << pen << QString(kind);
    }
    void nothingVanishesAtFractionalScales()
    {
        QFETCH(qreal, dpr);
        QFETCH(int, pen);
        QFETCH(QString, kind);
        QRandomGenerator random(41);
        for (int i = 0; i < 300; ++i) {
            fresh(dpr);
            m_surface.setPenWidth(pen);
            // Logical pixels, well inside the canvas; lines and circles from
            // a fraction of a pixel up to a few pixels.
            const double x = uniform(random, 2.0, 198.0);
            const double y = uniform(random, 2.0, 98.0);
            // The length of the line or the radius of the circle, in logical pixels; points ignore
            // it.
            const double size = random.bounded(2.0);
            const double angle = random.bounded(2 * M_PI);
            const double x2 = x + size * std::cos(angle);
            const double y2 = y + size * std::sin(angle);
            if (kind == "point")
                m_surface.setPoint(float(x * tpp), float(y * tpp), red);
            else if (kind == "line")
                m_surface.drawLine(float(x * tpp), float(y * tpp), float(x2 * tpp), float(y2 * tpp), red);
            else
                m_surface.drawCircle(float(x * tpp), float(y * tpp), float(size * tpp), red);
            const LitPixels pixels(m_surface.image());
            const QString what = QStringLiteral("%1 at (%2, %3) size %4").arg(kind).arg(x).arg(y).arg(size);
            QVERIFY2(pixels.count() >= 1, qPrintable(what));
            // Every lit device pixel lies within the pen's reach (rounded up
            // to whole pixels) plus a pixel diagonal of the figure.
            const double reach = std::ceil(pen * dpr) / 2 + M_SQRT2;
            pixels.forEach([&](int px, int py) {
                // Distances are measured in logical pixels, where the figure was defined, and
                // multiplied by dpr again before they are compared with reach.
                const QPointF p = QPointF(px + 0.5, py + 0.5) / dpr; // logical
                double d = 0;
                if (kind == "point") {
                    d = std::hypot(p.x() - x, p.y() - y);
                } else if (kind == "line") {
                    // size * size is the squared length of the line, because its second end was
                    // placed size away from the first.
                    const double t
                        = std::clamp(((p.x() - x) * (x2 - x) + (p.y() - y) * (y2 - y)) / (size * size), 0.0, 1.0);
                    d = std::hypot(p.x() - (x + t * (x2 - x)), p.y() - (y + t * (y2 - y)));
                } else {
                    // Measured from the outline, not from the centre, so a stray pixel inside the
                    // circle is noticed as well.
                    d = std::fabs(std::hypot(p.x() - x, p.y() - y) - size);
                }
                QVERIFY2(d * dpr <= reach, qPrintable(what + QStringLiteral(": (%1, %2) too far").arg(px).arg(py)));
            });
        }
    }

    void hugePensCoverTheCanvas_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("dpr 1") << 1.0;
        QTest::newRow("dpr 1.25") << 1.25;
        QTest::newRow("dpr 2") << 2.0;
    }
    void hugePensCoverTheCanvas()
    {
        QFETCH(qreal, dpr);
        fresh(dpr);
        // At scale 2 this width no longer fits an int once it is turned into device pixels. It
        // must not wrap round to a small or negative pen.
        m_surface.setPenWidth(std::numeric_limits<int>::max());
        m_surface.setPoint(100 * tpp, 50 * tpp, red);
        const QImage &image = m_surface.image();
        QCOMPARE(countColour(image, QColor(255, 0, 0)), image.width() * image.height());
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
        m_surface.drawCircle(float(centre.x() * tpp), float(centre.y() * tpp), float(radius * tpp), red);
        const QImage &image = m_surface.image();
        const QColor lit(255, 0, 0);
        // Every lit pixel lies on the ring...
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) != lit)
                    continue;
                const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                QVERIFY2(std::fabs(d - radius) < pen / 2.0 + 1.0,
                         qPrintable(QStringLiteral("(%1, %2) at %3").arg(x).arg(y).arg(d)));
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

    // What a repaint is asked to copy: every changed pixel, and not the
    // tiles between changes far apart. Lines are given in device pixels
    // (a line from a point to itself is a dot); `clean` are logical pixels
    // the region must leave out.
    void theDirtyRegionIsTheChangedTiles_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QList<QLine>>("lines");
        QTest::addColumn<QList<QPoint>>("clean");
        // Positions in the rows are built from the tile size, so they keep testing the same tile
        // borders if it changes.
        const int t = surface::CanvasSurface::tileSize;
        // The pixel right beside the dot must stay clean, so the region has to be tighter than a
        // whole tile.
        QTest::newRow("one dot") << 200 << 1.0 << QList<QLine>{QLine(10, 20, 10, 20)} << QList<QPoint>{QPoint(11, 20)};
        // The points at (150, 20) and (10, 80) are the other corners of the box around both dots,
        // so a single bounding rectangle would fail.
        QTest::newRow("dots far apart") << 200 << 1.0 << QList<QLine>{QLine(10, 20, 10, 20), QLine(150, 80, 150, 80)}
                                        << QList<QPoint>{QPoint(100, 50), QPoint(150, 20), QPoint(10, 80)};
        // Sixty-four tiles to a word of the tile grid: runs that end at a
        // word's last tile, go on across it, or start on the next word.
        QTest::newRow("a word's last tile") << 70 * t << 1.0 << QList<QLine>{QLine(63 * t + 1, 5, 63 * t + 1, 5)}
                                            << QList<QPoint>{QPoint(62 * t, 5), QPoint(64 * t, 5)};
        // The run covers tiles 60 to 66 and so crosses from the first word into the second. The
        // separate dot in tile 0 shows that tile 30, between them, is not filled in.
        QTest::newRow("a run across words")
            << 70 * t << 1.0 << QList<QLine>{QLine(60 * t + 5, 10, 66 * t + 5, 10), QLine(t / 2, 10, t / 2, 10)}
            << QList<QPoint>{QPoint(30 * t, 10)};
        QTest::newRow("a word's first tile")
            << 70 * t << 1.0 << QList<QLine>{QLine(64 * t + 3, 70, 64 * t + 3, 70), QLine(3, 3, 3, 3)}
            << QList<QPoint>{QPoint(63 * t + 3, 70), QPoint(65 * t + 3, 70)};
        // 130 tiles fill two words and two tiles of a third. The clean point lies one tile row
        // further down.
        QTest::newRow("a whole row of words")
            << 130 * t << 1.0 << QList<QLine>{QLine(0, 3, 130 * t - 1, 3)} << QList<QPoint>{QPoint(5, t + 3)};
        QTest::newRow("a line down tiles")
            << 200 << 1.0 << QList<QLine>{QLine(5, 1, 190, 98)} << QList<QPoint>{QPoint(199, 0), QPoint(0, 99)};
        // At scale 2, device pixel (21, 41) lies in logical pixel (10, 20), and (301, 161) in
        // (150, 80).
        QTest::newRow("scale 2, dots far apart")
            << 200 << 2.0 << QList<QLine>{QLine(21, 41, 21, 41), QLine(301, 161, 301, 161)}
            << QList<QPoint>{QPoint(100, 50), QPoint(10, 80)};
        QTest::newRow("scale 1.5, a line")
            << 200 << 1.5 << QList<QLine>{QLine(3, 140, 290, 100)} << QList<QPoint>{QPoint(5, 5), QPoint(199, 99)};
    }
    void theDirtyRegionIsTheChangedTiles()
    {
        QFETCH(int, width);
        QFETCH(qreal, dpr);
        QFETCH(QList<QLine>, lines);
        QFETCH(QList<QPoint>, clean);
        // Same sequence as fresh(), repeated here because the width differs from row to row.
        m_surface.reset(QSize(width, 100), dpr, tpp, Qt::lightGray);
        m_surface.setPenWidth(1);
        m_surface.clear(0);
        m_surface.takeDirty();
        // Twips at pixel centres, so each end lands on the pixel meant.
        const double twipsPerDevicePixel = tpp / dpr;
        // At scale 2, device pixel 21 becomes 21.5 * 7.5 = 161.25 twips. Aiming at the centre
        // leaves half a pixel for float rounding.
        const auto twips = [&](int device) { return float((device + 0.5) * twipsPerDevicePixel); };
        for (const QLine &l : lines)
            m_surface.drawLine(twips(l.x1()), twips(l.y1()), twips(l.x2()), twips(l.y2()), red);
        // Taken once and kept, because taking the region empties it.
        const QRegion dirty = m_surface.takeDirty();
        QVERIFY(!m_surface.isDirty());
        QVERIFY(m_surface.takeDirty().isEmpty());

        const QImage &image = m_surface.image();
        int changed = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((row[x] & 0xffffff) == 0)
                    continue;
                ++changed;
                // The image is indexed in device pixels but the region is in logical ones, so each
                // changed pixel is scaled down first: 21 / 2 gives 10.
                const QPoint logical(int(x / dpr), int(y / dpr));
                QVERIFY2(dirty.contains(logical),
                         qPrintable(
                             QStringLiteral("(%1, %2) changed, not in the region").arg(logical.x()).arg(logical.y())));
            }
        }
        // Without a changed pixel the loop above would have checked nothing and passed.
        QVERIFY(changed > 0);
        for (const QPoint p : clean)
            QVERIFY2(!dirty.contains(p), qPrintable(QStringLiteral("(%1, %2) in the region").arg(p.x()).arg(p.y())));
    }

    // While the window system holds the image, what is drawn waits in a log
    // and goes into the image given next: the pixels end up exactly as
    // drawn straight into one image, the lent image is never written, and
    // the changed tiles cover every pixel the log changed.
    void aLentImageGetsEverythingDrawnMeanwhile_data()
    {
        QTest::addColumn<int>("pen");
        QTest::addColumn<QList<Primitive>>("meanwhile");
        QTest::addColumn<bool>("ownImage"); // the surface goes on in an image of its own
        const auto list = [](std::vector<Primitive> v) { return QList<Primitive>(v.begin(), v.end()); };
        QTest::newRow("points, lines, circles") << 1 << list(randomPrimitives(60, 11)) << false;
        QTest::newRow("a wide pen") << 4 << list(randomPrimitives(60, 12)) << false;
        std::vector<Primitive> cleared = randomPrimitives(30, 13);
        cleared.push_back({Primitive::Clear, 0, 0, 0, 0, 0x203040});
        const std::vector<Primitive> after = randomPrimitives(30, 14);
        cleared.insert(cleared.end(), after.begin(), after.end());
        QTest::newRow("a clear among them") << 1 << list(cleared) << false;
        // More than the log may hold for a 200 x 100 image (a quarter of
        // its 80,000 bytes: about 1,700 points).
        QTest::newRow("more than the log holds") << 2 << list(randomPrimitives(3000, 15)) << true;
        std::vector<Primitive> pen = randomPrimitives(30, 16);
        pen.push_back({Primitive::Pen, 3});
        const std::vector<Primitive> wider = randomPrimitives(30, 17);
        pen.insert(pen.end(), wider.begin(), wider.end());
        QTest::newRow("a new pen among them") << 1 << list(pen) << true;
    }
    void aLentImageGetsEverythingDrawnMeanwhile()
    {
        QFETCH(int, pen);
        QFETCH(QList<Primitive>, meanwhile);
        QFETCH(bool, ownImage);
        const std::vector<Primitive> before = randomPrimitives(40, 10);

        surface::CanvasSurface straight;
        straight.reset(QSize(200, 100), 1.0, tpp, Qt::lightGray);
        straight.setPenWidth(pen);
        straight.clear(0);
        for (const Primitive &p : before)
            p.drawOn(straight);
        for (const Primitive &p : meanwhile)
            p.drawOn(straight);

        // The surface draws into memory of another's, as into a buffer that
        // the window system reads.
        fresh();
        m_surface.setPenWidth(pen);
        const auto viewOf = [](std::vector<uchar> &memory) {
            return QImage(memory.data(), 200, 100, qsizetype(200) * 4, QImage::Format_RGB32);
        };
        std::vector<uchar> lent(std::size_t(200) * 100 * 4);
        std::memcpy(lent.data(), m_surface.image().constBits(), lent.size());
        m_surface.drawInto(viewOf(lent));
        for (const Primitive &p : before)
            p.drawOn(m_surface);
        m_surface.takeDirty();
        const std::vector<uchar> handedOver = lent;

        m_surface.lend();
        for (const Primitive &p : meanwhile)
            p.drawOn(m_surface);
        QVERIFY2(lent == handedOver, "the lent image was written");
        QCOMPARE(m_surface.isLent(), !ownImage);
        QImage result;
        if (ownImage) {
            QVERIFY(m_surface.image().constBits() != lent.data());
            result = m_surface.image();
        } else {
            QCOMPARE(m_surface.image().constBits(), lent.data());
            std::vector<uchar> next = handedOver;
            m_surface.drawInto(viewOf(next));
            QVERIFY(!m_surface.isLent());
            QCOMPARE(m_surface.image().constBits(), next.data());
            result = m_surface.image().copy();
        }
        QCOMPARE(result, straight.image());
        const QImage old = viewOf(const_cast<std::vector<uchar> &>(handedOver));
        const QRegion dirty = m_surface.dirtyDeviceRegion();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if (result.pixel(x, y) != old.pixel(x, y))
                    QVERIFY2(dirty.contains(QPoint(x, y)),
                             qPrintable(QStringLiteral("(%1, %2) changed, not among the dirty tiles").arg(x).arg(y)));
        // The region the canvas repaints is those tiles.
        QCOMPARE(m_surface.takeDirty(), dirty);
    }

    // While the image is lent the owner hears of the log as it grows, at
    // every logCallbackWords words, and may give an image to draw into from
    // there: the log goes into it and the next primitive too.
    void theOwnerHearsOfTheLogAsItGrows()
    {
        // Large enough for three callbacks within the log's bound.
        m_surface.reset(QSize(256, 256), 1.0, tpp, Qt::lightGray);
        m_surface.setPenWidth(1);
        m_surface.clear(0);
        const auto viewOf = [](std::vector<uchar> &memory) {
            return QImage(memory.data(), 256, 256, qsizetype(256) * 4, QImage::Format_RGB32);
        };
        std::vector<uchar> lent(std::size_t(256) * 256 * 4);
        std::memcpy(lent.data(), m_surface.image().constBits(), lent.size());
        m_surface.drawInto(viewOf(lent));
        std::vector<uchar> next;
        std::vector<std::size_t> heard;
        m_surface.setLogCallback([&] {
            heard.push_back(m_surface.logBytes());
            if (heard.size() == 3) {
                next = lent;
                m_surface.drawInto(viewOf(next));
            }
        });
        m_surface.lend();
        // Points of three words each: three callbacks' worth and more.
        const std::size_t points = surface::CanvasSurface::logCallbackWords + 10;
        const auto at = [](std::size_t i) { return QPoint(int(i % 256), int(i / 256)); };
        for (std::size_t i = 0; i < points; ++i)
            m_surface.setPoint(float((at(i).x() + 0.5) * tpp), float((at(i).y() + 0.5) * tpp), red);
        m_surface.setLogCallback({});
        QCOMPARE(heard.size(), std::size_t(3));
        const std::size_t words = surface::CanvasSurface::logCallbackWords;
        // Each time the log has grown by the words, within a point (12 bytes).
        for (std::size_t i = 0; i < heard.size(); ++i) {
            const std::size_t grown = heard[i] - (i ? heard[i - 1] : 0);
            QVERIFY2(grown >= words * 4 && grown < words * 4 + 12,
                     qPrintable(QStringLiteral("heard after %1 more bytes").arg(grown)));
        }
        QVERIFY(!m_surface.isLent());
        QCOMPARE(m_surface.logOverflows(), 0);
        QCOMPARE(m_surface.image().constBits(), next.data());
        // Every point drawn, those after the callback too.
        for (std::size_t i = 0; i < points; ++i)
            QCOMPARE(m_surface.image().pixelColor(at(i)), QColor(255, 0, 0));
    }

    void highDensityImagesKeepDevicePixels()
    {
        fresh(2.0);
        QCOMPARE(m_surface.image().size(), QSize(400, 200));
        m_surface.setPoint(10 * tpp, 20 * tpp, red);
        // One logical pixel of pen is two device pixels wide.
        QCOMPARE(m_surface.image().pixelColor(20, 40), QColor(255, 0, 0));
        // The dot is centred on device position (20, 40), the corner of a pixel, so its two-pixel
        // width reaches back to 19 and 39. Those lie in logical pixels 9 and 19, which must be
        // repainted too.
        QCOMPARE(m_surface.takeDirty().boundingRect().topLeft(), QPoint(9, 19));
    }

    void originShiftsTheDrawing()
    {
        fresh();
        // The origin is given in twips and added to what is drawn: 30 + 10 pixels puts the point
        // in column 40.
        m_surface.setOrigin(QPointF(30 * tpp, 0));
        m_surface.setPoint(10 * tpp, 20 * tpp, red);
        QCOMPARE(m_surface.image().pixelColor(40, 20), QColor(255, 0, 0));
        // fresh() leaves the origin alone and the surface is shared, so without this later tests
        // would draw 30 pixels to the right.
        m_surface.setOrigin(QPointF());
    }
};

QUORLITH_WINDOW_TEST_MAIN(SurfaceTest)
#include "surface_test.moc"
