#include "bench/benchsettings.h"

namespace bench {

const char *modeName(Mode mode)
{
    switch (mode) {
    case Mode::Point: return "point";
    case Mode::LineFree: return "line free";
    case Mode::LineBound: return "line bound";
    case Mode::Circle: return "circle";
    }
    return "?";
}

namespace {

const char *meansOf(Mode mode)
{
    switch (mode) {
    case Mode::Point: return "point";
    case Mode::LineFree:
    case Mode::LineBound: return "line";
    case Mode::Circle: return "circle";
    }
    return "";
}

} // namespace

void centreOnCanvas(engine::PatternVariables &v)
{
    v.CenterX = std::int16_t(canvasWidth * twipsPerPixel / 2);
    v.CenterY = std::int16_t(canvasHeight * twipsPerPixel / 2);
}

void apply(const Settings &settings, engine::PatternVariables &v)
{
    v.theDew = settings.theDew;
    v.theDewette = settings.theDewette;
    v.Means = meansOf(settings.mode);
    v.circleRadius = settings.circleRadius;
    v.radius = settings.radius;
    v.eyeStep = settings.eyeStep;
    v.progression = settings.progression;
    v.redFun = std::int16_t(settings.redFun);
    v.blueFun = std::int16_t(settings.blueFun);
    v.greenFun = std::int16_t(settings.greenFun);
    v.circleStationary = settings.mode == Mode::LineBound;
    v.ice = settings.ice;
}

std::string differences(const Settings &settings, const engine::PatternVariables &v, int penWidth)
{
    engine::PatternVariables expected;
    apply(settings, expected);
    std::string out;
    const auto check = [&out](bool same, const char *name) {
        if (!same)
            out += std::string(out.empty() ? "" : ", ") + name;
    };
    check(v.theDew == expected.theDew, "theDew");
    check(v.theDewette == expected.theDewette, "theDewette");
    check(v.Means == expected.Means, "Means");
    check(v.circleRadius == expected.circleRadius, "circleRadius");
    check(penWidth == settings.penWidth, "pen width");
    check(v.radius == expected.radius, "radius");
    check(v.eyeStep == expected.eyeStep, "eyeStep");
    check(v.progression == expected.progression, "progression");
    check(v.redFun == expected.redFun, "redFun");
    check(v.blueFun == expected.blueFun, "blueFun");
    check(v.greenFun == expected.greenFun, "greenFun");
    check(v.circleStationary == expected.circleStationary, "circleStationary");
    check(v.ice == expected.ice, "ice");
    return out;
}

} // namespace bench
