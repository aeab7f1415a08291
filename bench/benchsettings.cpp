/*
 * Measures a canvas in twips and centres runs on it through Form1's static helpers, so the
 * benchmark shares the program's own arithmetic.
 */
#include "bench/benchsettings.h"

#include "canvas/form1.h"
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace bench {

QPointF CanvasGeometry::centre() const
{
    return {Form1::centreOf(size.width() * twips), Form1::centreOf(size.height() * twips)};
}

CanvasGeometry screenCanvas()
{
    CanvasGeometry canvas;
    // With no primary screen the defaults stay: 1024 x 768 pixels at 15 twips, ratio 1.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        canvas.size = screen->geometry().size();
        canvas.twips = ui::twipsPerPixel(screen);
        canvas.devicePixelRatio = screen->devicePixelRatio();
    }
    return canvas;
}

std::string modeName(const Settings &settings)
{
    // Only "line" consults circleStationary; any other Means is returned unchanged.
    if (settings.Means == "line")
        return settings.circleStationary ? "line bound" : "line free";
    return settings.Means;
}

void centreOnCanvas(engine::PatternVariables &v, const CanvasGeometry &canvas)
{
    const QPointF centre = canvas.centre();
    // Each axis is narrowed separately, so one may be limited while the other is not.
    v.CenterX = Form1::centre16(centre.x());
    v.CenterY = Form1::centre16(centre.y());
}

} // namespace bench
