// Answers questions about the pixels of a screenshot for the end-to-end
// tests, one question per call, on standard output.
//
//   e2e_pixelprobe IMAGE size
//       "W H"
//   e2e_pixelprobe IMAGE pixel X Y
//       the colour at (X, Y) as "#rrggbb"
//   e2e_pixelprobe IMAGE count COLOUR TOL [X Y W H]
//       how many pixels in the rectangle match COLOUR
//   e2e_pixelprobe IMAGE points COLOUR TOL [X Y W H]
//       "x y" of every matching pixel, one per line, row by row
//   e2e_pixelprobe IMAGE bbox BACKGROUND TOL [X Y W H]
//       "x y w h" of the pixels that do NOT match BACKGROUND, or "none"
//   e2e_pixelprobe IMAGE top N [X Y W H]
//       the N most frequent colours, "#rrggbb count" per line, most first
//   e2e_pixelprobe IMAGE lit BACKGROUND TOL [X Y W H]
//       "x y R G B" of every pixel that does NOT match BACKGROUND, one per
//       line, row by row, the components in decimal
//   e2e_pixelprobe IMAGE diff OTHER TOL [X Y W H]
//       how many pixels of the rectangle differ between IMAGE and the image
//       OTHER (of the same size) by more than TOL in a component
//   e2e_pixelprobe IMAGE channels [X Y W H]
//       "R G B": the largest red, green and blue component in the rectangle
//   e2e_pixelprobe IMAGE radii CX CY BACKGROUND TOL [X Y W H]
//       "count min max": how many pixels do NOT match BACKGROUND, and the
//       least and the greatest distance of their centres from (CX, CY), to
//       two decimals ("0 none none" when there are none)
//   e2e_pixelprobe IMAGE ring CX CY RMIN RMAX BACKGROUND TOL [X Y W H]
//       "total lit": how many pixels have their centre at a distance from
//       (CX, CY) between RMIN and RMAX (both included), and how many of
//       those do NOT match BACKGROUND
//   e2e_pixelprobe IMAGE sectors CX CY N BACKGROUND TOL [X Y W H]
//       how many of N equal angular sectors around (CX, CY) hold at least
//       one pixel that does NOT match BACKGROUND
//
// COLOUR is "#rrggbb" or "rrggbb". A pixel matches when each of its red,
// green and blue components is within TOL (0-255) of the colour's. The
// rectangle defaults to the whole image and is clipped to it. CX, CY, RMIN
// and RMAX are in pixels and may have a fraction; pixel (x, y) covers the
// square from (x, y) to (x + 1, y + 1), so its centre is at (x + 0.5,
// y + 0.5). Exit status: 0 with an answer, 2 for a bad call or an unreadable
// image.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int badCall = 2;

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "e2e_pixelprobe: %s\n", qPrintable(message));
    std::exit(badCall);
}

int toInt(const QString &text, const char *what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        fail(QStringLiteral("%1 is not a whole number: \"%2\"").arg(QLatin1String(what), text));
    return value;
}

double toReal(const QString &text, const char *what)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        fail(QStringLiteral("%1 is not a number: \"%2\"").arg(QLatin1String(what), text));
    return value;
}

QRgb toColour(const QString &text)
{
    QString name = text;
    if (!name.startsWith(QLatin1Char('#')))
        name.prepend(QLatin1Char('#'));
    if (name.size() != 7)
        fail(QStringLiteral("a colour is #rrggbb, not \"%1\"").arg(text));
    const QColor colour = QColor::fromString(name);
    if (!colour.isValid())
        fail(QStringLiteral("a colour is #rrggbb, not \"%1\"").arg(text));
    return colour.rgb();
}

int toTolerance(const QString &text)
{
    const int tolerance = toInt(text, "the tolerance");
    if (tolerance < 0 || tolerance > 255)
        fail(QStringLiteral("the tolerance is 0 to 255, not %1").arg(tolerance));
    return tolerance;
}

bool matches(QRgb pixel, QRgb colour, int tolerance)
{
    return std::abs(qRed(pixel) - qRed(colour)) <= tolerance
        && std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance
        && std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance;
}

QString hex(QRgb pixel)
{
    return QColor(pixel).name(QColor::HexRgb);
}

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
}

// The optional trailing "X Y W H", clipped to the image. An empty result is
// a valid answer (nothing to count), not an error.
QRect area(const QStringList &args, qsizetype from, const QImage &image)
{
    if (args.size() == from)
        return image.rect();
    if (args.size() != from + 4)
        fail(QStringLiteral("a rectangle is X Y W H"));
    const QRect rect(toInt(args[from], "X"), toInt(args[from + 1], "Y"), toInt(args[from + 2], "W"),
                     toInt(args[from + 3], "H"));
    return rect.intersected(image.rect());
}

template<typename Visit>
void forEachPixel(const QImage &image, const QRect &rect, Visit visit)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x)
            visit(x, y, line[x]);
    }
}

void requireArgs(const QStringList &args, qsizetype count, const char *usage)
{
    if (args.size() < count)
        fail(QStringLiteral("usage: e2e_pixelprobe IMAGE %1").arg(QLatin1String(usage)));
}

// The distance of pixel (x, y)'s centre from a point.
double distance(int x, int y, const QPointF &from)
{
    return std::hypot(x + 0.5 - from.x(), y + 0.5 - from.y());
}

QPointF toPoint(const QStringList &args, qsizetype from)
{
    return QPointF(toReal(args[from], "CX"), toReal(args[from + 1], "CY"));
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 2)
        fail(QStringLiteral("usage: e2e_pixelprobe IMAGE "
                            "size|pixel|count|points|bbox|top|lit|diff|channels|radii|ring|sectors ..."));

    QImage image(args[0]);
    if (image.isNull())
        fail(QStringLiteral("cannot read the image \"%1\"").arg(args[0]));
    // One known layout, so every question reads pixels the same way.
    image = image.convertToFormat(QImage::Format_RGB32);

    const QString question = args[1];
    if (question == QLatin1String("size")) {
        print(QStringLiteral("%1 %2").arg(image.width()).arg(image.height()));
    } else if (question == QLatin1String("pixel")) {
        requireArgs(args, 4, "pixel X Y");
        const QPoint at(toInt(args[2], "X"), toInt(args[3], "Y"));
        if (!image.rect().contains(at))
            fail(QStringLiteral("(%1, %2) is outside the %3x%4 image")
                     .arg(at.x()).arg(at.y()).arg(image.width()).arg(image.height()));
        print(hex(image.pixel(at)));
    } else if (question == QLatin1String("count") || question == QLatin1String("points")) {
        requireArgs(args, 4, "count|points COLOUR TOL [X Y W H]");
        const QRgb colour = toColour(args[2]);
        const int tolerance = toTolerance(args[3]);
        const QRect rect = area(args, 4, image);
        const bool listPoints = question == QLatin1String("points");
        qint64 count = 0;
        forEachPixel(image, rect, [&](int x, int y, QRgb pixel) {
            if (!matches(pixel, colour, tolerance))
                return;
            ++count;
            if (listPoints)
                std::printf("%d %d\n", x, y);
        });
        if (!listPoints)
            print(QString::number(count));
    } else if (question == QLatin1String("bbox")) {
        requireArgs(args, 4, "bbox BACKGROUND TOL [X Y W H]");
        const QRgb background = toColour(args[2]);
        const int tolerance = toTolerance(args[3]);
        const QRect rect = area(args, 4, image);
        std::optional<QRect> box;
        forEachPixel(image, rect, [&](int x, int y, QRgb pixel) {
            if (matches(pixel, background, tolerance))
                return;
            const QRect point(x, y, 1, 1);
            box = box ? box->united(point) : point;
        });
        print(box ? QStringLiteral("%1 %2 %3 %4").arg(box->x()).arg(box->y()).arg(box->width()).arg(box->height())
                  : QStringLiteral("none"));
    } else if (question == QLatin1String("top")) {
        requireArgs(args, 3, "top N [X Y W H]");
        const int wanted = toInt(args[2], "N");
        const QRect rect = area(args, 3, image);
        QHash<QRgb, qint64> histogram;
        forEachPixel(image, rect, [&](int, int, QRgb pixel) { ++histogram[pixel & RGB_MASK]; });
        std::vector<std::pair<QRgb, qint64>> colours(histogram.constKeyValueBegin(), histogram.constKeyValueEnd());
        // Most frequent first; equal counts in colour order, so the answer
        // does not depend on the hash's order.
        std::sort(colours.begin(), colours.end(), [](const auto &a, const auto &b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        colours.resize(std::min(colours.size(), size_t(std::max(0, wanted))));
        for (const auto &[colour, count] : colours)
            print(QStringLiteral("%1 %2").arg(hex(colour)).arg(count));
    } else if (question == QLatin1String("lit")) {
        requireArgs(args, 4, "lit BACKGROUND TOL [X Y W H]");
        const QRgb background = toColour(args[2]);
        const int tolerance = toTolerance(args[3]);
        forEachPixel(image, area(args, 4, image), [&](int x, int y, QRgb pixel) {
            if (!matches(pixel, background, tolerance))
                std::printf("%d %d %d %d %d\n", x, y, qRed(pixel), qGreen(pixel), qBlue(pixel));
        });
    } else if (question == QLatin1String("diff")) {
        requireArgs(args, 4, "diff OTHER TOL [X Y W H]");
        QImage other(args[2]);
        if (other.isNull())
            fail(QStringLiteral("cannot read the image \"%1\"").arg(args[2]));
        if (other.size() != image.size())
            fail(QStringLiteral("the images differ in size"));
        other = other.convertToFormat(QImage::Format_RGB32);
        const int tolerance = toTolerance(args[3]);
        qint64 count = 0;
        forEachPixel(image, area(args, 4, image), [&](int x, int y, QRgb pixel) {
            if (!matches(pixel, other.pixel(x, y), tolerance))
                ++count;
        });
        print(QString::number(count));
    } else if (question == QLatin1String("channels")) {
        const QRect rect = area(args, 2, image);
        int red = 0;
        int green = 0;
        int blue = 0;
        forEachPixel(image, rect, [&](int, int, QRgb pixel) {
            red = std::max(red, qRed(pixel));
            green = std::max(green, qGreen(pixel));
            blue = std::max(blue, qBlue(pixel));
        });
        print(QStringLiteral("%1 %2 %3").arg(red).arg(green).arg(blue));
    } else if (question == QLatin1String("radii")) {
        requireArgs(args, 6, "radii CX CY BACKGROUND TOL [X Y W H]");
        const QPointF centre = toPoint(args, 2);
        const QRgb background = toColour(args[4]);
        const int tolerance = toTolerance(args[5]);
        qint64 count = 0;
        double least = 0;
        double greatest = 0;
        forEachPixel(image, area(args, 6, image), [&](int x, int y, QRgb pixel) {
            if (matches(pixel, background, tolerance))
                return;
            const double d = distance(x, y, centre);
            least = count == 0 ? d : std::min(least, d);
            greatest = count == 0 ? d : std::max(greatest, d);
            ++count;
        });
        if (count == 0)
            print(QStringLiteral("0 none none"));
        else
            print(QStringLiteral("%1 %2 %3").arg(count).arg(least, 0, 'f', 2).arg(greatest, 0, 'f', 2));
    } else if (question == QLatin1String("ring")) {
        requireArgs(args, 8, "ring CX CY RMIN RMAX BACKGROUND TOL [X Y W H]");
        const QPointF centre = toPoint(args, 2);
        const double inner = toReal(args[4], "RMIN");
        const double outer = toReal(args[5], "RMAX");
        const QRgb background = toColour(args[6]);
        const int tolerance = toTolerance(args[7]);
        qint64 total = 0;
        qint64 lit = 0;
        forEachPixel(image, area(args, 8, image), [&](int x, int y, QRgb pixel) {
            const double d = distance(x, y, centre);
            if (d < inner || d > outer)
                return;
            ++total;
            if (!matches(pixel, background, tolerance))
                ++lit;
        });
        print(QStringLiteral("%1 %2").arg(total).arg(lit));
    } else if (question == QLatin1String("sectors")) {
        requireArgs(args, 7, "sectors CX CY N BACKGROUND TOL [X Y W H]");
        const QPointF centre = toPoint(args, 2);
        const int sectors = toInt(args[4], "N");
        if (sectors < 1)
            fail(QStringLiteral("N is at least 1, not %1").arg(sectors));
        const QRgb background = toColour(args[5]);
        const int tolerance = toTolerance(args[6]);
        std::vector<bool> hit(size_t(sectors), false);
        forEachPixel(image, area(args, 7, image), [&](int x, int y, QRgb pixel) {
            if (matches(pixel, background, tolerance))
                return;
            // The angle from 0 to one turn, measured from the x axis.
            constexpr double turn = 2 * std::numbers::pi;
            const double angle = std::fmod(std::atan2(y + 0.5 - centre.y(), x + 0.5 - centre.x()) + turn, turn);
            hit[std::min(size_t(sectors) - 1, size_t(angle / turn * sectors))] = true;
        });
        print(QString::number(std::count(hit.begin(), hit.end(), true)));
    } else {
        fail(QStringLiteral("unknown question \"%1\"").arg(question));
    }
    return 0;
}
