#include "bench/benchsettings.h"

#include "canvas/form1.h"
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace bench {

QPointF CanvasGeometry::centre() const
{
    return {Form1::centreOf(size.width() * twips), Form1::centreOf(size.height() * twips)};
}

CanvasGeometry screenCanvas()
{
    CanvasGeometry canvas;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        canvas.size = screen->geometry().size();
        canvas.twips = ui::twipsPerPixel(screen);
        canvas.devicePixelRatio = screen->devicePixelRatio();
    }
    return canvas;
}

std::string modeName(const Settings &settings)
{
    if (settings.Means == "line")
        return settings.circleStationary ? "line bound" : "line free";
    return settings.Means;
}

void centreOnCanvas(engine::PatternVariables &v, const CanvasGeometry &canvas)
{
    const auto to16 = [](double twips) {
        return std::int16_t(std::clamp(twips, double(std::numeric_limits<std::int16_t>::min()),
                                       double(std::numeric_limits<std::int16_t>::max())));
    };
    const QPointF centre = canvas.centre();
    v.CenterX = to16(centre.x());
    v.CenterY = to16(centre.y());
}

} // namespace bench
