/*
 * Derives twips per pixel from a screen's horizontal logical DPI, and turns zoomed twip lengths
 * into whole pixels.
 */
#include "ui/twips.h"

#include <QScreen>

#include <cmath>

namespace ui {
namespace {
constexpr double twipsPerInch = 1440.0;
constexpr double fallbackDpi = 96.0;
} // namespace

double twipsPerPixel(const QScreen *screen)
{
    const double dpi = screen ? screen->logicalDotsPerInchX() : fallbackDpi;
    // A DPI of zero or less falls back too, keeping the divisor positive; 96 DPI gives 15.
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
    // At 15 twips per pixel and zoom 1, left 20 and width 20 give edges 1 and 3, so 2 pixels,
    // where size() gives 1.
    return QRect(x, y, pixels(left + width) - x, pixels(top + height) - y);
}

QSize TwipScale::size(double width, double height) const
{
    return QSize(pixels(width), pixels(height));
}

} // namespace ui
