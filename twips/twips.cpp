#include "twips/twips.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace twips {
namespace {
constexpr double twipsPerInch = 1440.0;
constexpr double fallbackDpi = 96.0;
// The width of an average character of running text in the font the twips
// designs were drawn for (the classic 8-point dialog font), in pixels at
// 96 DPI; like any font it grows with the DPI. Its captions fill their
// controls almost to the pixel, so the default font is measured against it.
constexpr double designAverageCharWidth = 4.5;
constexpr double designDpi = 96.0;
} // namespace

double designZoom()
{
    // The default font is measured in pixels at the screen's logical DPI, and
    // twips per pixel already follow that DPI; so the design font's width is
    // taken at the same DPI, and only the fonts' own difference in size is
    // left to zoom.
    const double dpi = twipsPerInch / twipsPerPixel(QGuiApplication::primaryScreen());
    const double designWidth = designAverageCharWidth * dpi / designDpi;
    const QFontMetricsF metrics(QApplication::font());
    return std::max(1.0, metrics.averageCharWidth() / designWidth);
}

double twipsPerPixel(const QScreen *screen)
{
    const double dpi = screen ? screen->logicalDotsPerInchX() : fallbackDpi;
    return twipsPerInch / (dpi > 0 ? dpi : fallbackDpi);
}

TwipScale::TwipScale(double twipsPerPixel, double zoom)
    : m_twipsPerPixel(twipsPerPixel)
    , m_zoom(zoom)
{
}

int TwipScale::pixels(double twips) const
{
    return static_cast<int>(std::lround(twips * m_zoom / m_twipsPerPixel));
}

QRect TwipScale::rect(double left, double top, double width, double height) const
{
    // Edges are converted, not sizes, so neighbouring controls stay flush.
    const int x = pixels(left);
    const int y = pixels(top);
    return QRect(x, y, pixels(left + width) - x, pixels(top + height) - y);
}

QSize TwipScale::size(double width, double height) const
{
    return QSize(pixels(width), pixels(height));
}

} // namespace twips
