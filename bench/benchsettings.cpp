#include "bench/benchsettings.h"

namespace bench {

std::string modeName(const Settings &settings)
{
    if (settings.Means == "line")
        return settings.circleStationary ? "line bound" : "line free";
    return settings.Means;
}

void centreOnCanvas(engine::PatternVariables &v)
{
    v.CenterX = std::int16_t(canvasWidth * twipsPerPixel / 2);
    v.CenterY = std::int16_t(canvasHeight * twipsPerPixel / 2);
}

} // namespace bench
