// Draws the program's pictures with its own pattern engine and writes them as
// PNG files: the splash picture, the application icon (32 x 32 and the
// standard hicolor sizes) and the About picture. The files are committed;
// run this only to change them (see assets/README.md).
//
//   quorlith_makepictures <assets folder>
//
// Every pattern is an ordinary run: pattern variables as the settings dialog
// would write them, engine::startRun, then engine::step a fixed number of
// times, drawn through the canvas surface. The surface draws at four times
// the final size and the result is scaled down smoothly, which gives the
// small pictures clean, antialiased edges.

#include "engine/pattern.h"
#include "quorlith/identity.h"
#include "surface/canvassurface.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
// Twips per pixel at 96 DPI: the pictures are designed in twips at that
// scale, like the program's windows.
constexpr double designTwipsPerPixel = 15.0;
// How many device pixels the surface draws per final pixel.
constexpr int supersample = 4;

constexpr QSize splashSize(384, 376);
constexpr int iconDesignSize = 32; // pixels; the icon's patterns are laid out for this size
constexpr int aboutSize = 32;
constexpr int hicolorSizes[] = {16, 32, 48, 64, 128, 256};

// A run of `steps` steps on a black canvas of `size` pixels at
// `twipsPerPixel`, with a pen `penWidth` pixels wide.
QImage drawRun(engine::PatternVariables v, QSize size, double twipsPerPixel, int penWidth, int steps)
{
    surface::CanvasSurface surface;
    surface.reset(size, supersample, twipsPerPixel, Qt::black);
    surface.setPenWidth(penWidth);
    engine::startRun(v, surface);
    for (int i = 0; i < steps; ++i)
        engine::step(v, surface);

    QImage image = surface.image();
    image.setDevicePixelRatio(1.0);
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
}

// Steps that cover `turns` full turns of the angle, plus the first step of a
// line run, which draws nothing.
int stepsFor(double turns, double eyeStep)
{
    return int(std::ceil(turns * 2 * pi / eyeStep)) + 1;
}

// The splash: a red disc of lines bound to its centre, its brightness rising
// and falling twice around it, and the title and version beneath it in white.
QImage drawSplash()
{
    engine::PatternVariables v;
    v.CenterX = 2880; // 192 pixels: the middle of the picture
    v.CenterY = 2385; // 159 pixels
    v.theDew = "sin";
    v.theDewette = "sin";
    v.ice = 3.14156; // the dialog's starting angle: y runs a quarter turn behind x, a circle
    v.radius = 2070; // 138 pixels
    v.progression = 0;
    v.eyeStep = 0.03; // rays about 4 pixels apart at the rim, so the lines stay visible
    v.Means = "line";
    v.circleStationary = true;
    v.redFun = 255;
    QImage image = drawRun(v, splashSize, designTwipsPerPixel, 2, stepsFor(1, v.eyeStep));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(34);
    title.setWeight(QFont::DemiBold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    painter.setFont(title);
    painter.drawText(QRect(0, 300, splashSize.width(), 42), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromUtf8(quorlith::identity::title));

    QFont version(QStringLiteral("DejaVu Sans"));
    version.setPixelSize(16);
    painter.setFont(version);
    painter.drawText(QRect(0, 342, splashSize.width(), 22), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("%1.%2").arg(quorlith::identity::major).arg(quorlith::identity::minor));
    return image;
}

// Cuts the picture to a square with rounded corners, transparent outside.
QImage roundCorners(const QImage &picture, double radiusFraction)
{
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const double r = picture.width() * radiusFraction;
    shape.addRoundedRect(QRectF(picture.rect()), r, r);
    painter.setClipPath(shape);
    painter.drawImage(0, 0, picture);
    painter.end();
    return out.convertToFormat(QImage::Format_ARGB32);
}

// The icon at `size` pixels: a rosette of circles, each centred on a ring
// around the middle (the program's circle mode), in magenta that pulses with
// the angle. The layout is the same at every size; the pen grows with it.
QImage drawIcon(int size)
{
    const double twipsPerPixel = designTwipsPerPixel * iconDesignSize / size;
    engine::PatternVariables v;
    v.CenterX = 240; // 16 pixels of the 32-pixel design
    v.CenterY = 240;
    v.theDew = "sin";
    v.theDewette = "sin";
    v.ice = pi + pi / 6; // no circle falls where the brightness is 0
    v.radius = 105;      // 7 pixels: the ring the circles sit on
    v.progression = 0;
    v.circleRadius = 105; // 7 pixels: each circle passes through the middle
    v.eyeStep = 2 * pi / 6;
    v.Means = "circle";
    v.redFun = 255;
    v.greenFun = 90;
    v.blueFun = 255;
    const int pen = std::max(1, (size + 8) / 20);
    return roundCorners(drawRun(v, QSize(size, size), twipsPerPixel, pen, 6), 0.18);
}

// The About picture: a star of lines from point to point (unbound line
// mode), each turning 3/7 of a circle, that widens into a spiral, in gold.
QImage drawAbout()
{
    engine::PatternVariables v;
    v.CenterX = 240;
    v.CenterY = 240;
    v.theDew = "sin";
    v.theDewette = "sin";
    v.ice = pi;
    v.radius = 75;     // 5 pixels
    v.progression = 5; // 14 pixels after the last step
    v.eyeStep = 2 * pi * 3 / 7;
    v.Means = "line";
    v.circleStationary = false;
    v.redFun = 255;
    v.greenFun = 190;
    v.blueFun = 40;
    return roundCorners(drawRun(v, QSize(aboutSize, aboutSize), designTwipsPerPixel, 1, 29), 0.18);
}

bool save(const QImage &image, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    QTextStream(stdout) << "wrote " << path << " (" << image.width() << " x " << image.height() << ")\n";
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: quorlith_makepictures <assets folder>\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    bool ok = save(drawSplash(), out.filePath(QStringLiteral("splash.png")));
    ok = save(drawAbout(), out.filePath(QStringLiteral("about.png"))) && ok;
    for (int size : hicolorSizes) {
        const QString path = QStringLiteral("icons/hicolor/%1x%1/apps/quorlith.png").arg(size);
        ok = save(drawIcon(size), out.filePath(path)) && ok;
    }
    return ok ? 0 : 1;
}
