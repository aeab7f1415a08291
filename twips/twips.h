#pragma once

#include <QRect>

class QScreen;

namespace twips {

// Twips are 1/1440 inch. Twips per pixel follow the screen's logical DPI:
// 15 at 96 DPI.
double twipsPerPixel(const QScreen *screen);

// The zoom that makes a design drawn in twips for the classic 8-point dialog
// font fit the toolkit's default font: one factor for a whole window, so the
// design keeps its proportions and every caption stays readable. 1 when the
// default font is no larger than the design's.
double designZoom();

// Converts a design's twips to pixels. `zoom` enlarges a whole window's
// design by one factor (used where the default font is larger than the font
// the design was drawn for), so the design keeps its proportions.
class TwipScale
{
public:
    explicit TwipScale(double twipsPerPixel = 15.0, double zoom = 1.0);

    double twipsPerPixel() const { return m_twipsPerPixel; }
    double zoom() const { return m_zoom; }

    int pixels(double twips) const;
    QRect rect(double left, double top, double width, double height) const;
    QSize size(double width, double height) const;

private:
    double m_twipsPerPixel;
    double m_zoom;
};

} // namespace twips
