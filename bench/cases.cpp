#include "bench/cases.h"

#include <functional>

namespace bench {
namespace {

// The four ways of drawing: point, line free, line bound, circle.
struct Mode
{
    const char *means;
    bool bound;
};
constexpr Mode allModes[] = {{"point", false}, {"line", false}, {"line", true}, {"circle", false}};
constexpr Mode point = allModes[0];
constexpr Mode lineBound = allModes[2];
constexpr Mode circle = allModes[3];

Settings inMode(Mode mode)
{
    Settings s;
    s.Means = mode.means;
    s.circleStationary = mode.bound;
    return s;
}

} // namespace

std::vector<Case> throughputCases()
{
    std::vector<Case> cases;
    for (Mode mode : allModes)
        cases.push_back({modeName(inMode(mode)), inMode(mode)});
    Settings still = inMode(point);
    still.progression = 0;
    cases.push_back({"point, progression 0", still});
    return cases;
}

std::vector<Case> latencyCases()
{
    return {{"point", inMode(point)}, {"line bound", inMode(lineBound)}};
}

std::vector<Case> extremeCases()
{
    struct Change
    {
        const char *name;
        std::function<void(Settings &)> apply;
    };
    // Changes that matter in every mode.
    const std::vector<Change> everyMode{
        {"design-time", [](Settings &) {}},
        {"eyeStep +1e308", [](Settings &s) { s.eyeStep = 1e308; }},
        {"eyeStep -1e308", [](Settings &s) { s.eyeStep = -1e308; }},
        {"progression +1e308", [](Settings &s) { s.progression = 1e308; }},
        {"progression -1e308", [](Settings &s) { s.progression = -1e308; }},
        {"radius 1e308", [](Settings &s) { s.radius = 1e308; }},
        {"radius 1e9", [](Settings &s) { s.radius = 1e9; }},
        {"tan/tan", [](Settings &s) { s.theDew = s.theDewette = "tan"; }},
        {"tan/tan, radius 1e9",
         [](Settings &s) {
             s.theDew = s.theDewette = "tan";
             s.radius = 1e9;
         }},
    };
    // The circle's own radius, in twips. With the centre on the screen a
    // circle of 30000 (2000 pixels) encloses the screen and is skipped; with
    // the centre as far away as the radius, the outline runs through the
    // screen: up to 38000 (2533 pixels) the circle is drawn whole, beyond
    // that as its visible arc only.
    const std::vector<Change> circleOnly{
        {"circleRadius 0", [](Settings &s) { s.circleRadius = 0; }},
        {"circleRadius -1000", [](Settings &s) { s.circleRadius = -1000; }},
        {"circleRadius 30000", [](Settings &s) { s.circleRadius = 30000; }},
        {"circleRadius 1e30", [](Settings &s) { s.circleRadius = 1e30; }},
        {"circleRadius 1e39", [](Settings &s) { s.circleRadius = 1e39; }},
        {"radius and circleRadius 30000", [](Settings &s) { s.radius = s.circleRadius = 30000; }},
        {"radius and circleRadius 38000", [](Settings &s) { s.radius = s.circleRadius = 38000; }},
        {"radius and circleRadius 1e6", [](Settings &s) { s.radius = s.circleRadius = 1e6; }},
        {"radius and circleRadius 1e30", [](Settings &s) { s.radius = s.circleRadius = 1e30; }},
    };

    std::vector<Case> cases;
    for (Mode mode : allModes) {
        for (const Change &change : everyMode) {
            Settings s = inMode(mode);
            change.apply(s);
            cases.push_back({std::string(change.name) + ", " + modeName(s), s});
        }
    }
    for (const Change &change : circleOnly) {
        Settings s = inMode(circle);
        change.apply(s);
        cases.push_back({std::string(change.name) + ", circle", s});
    }
    // The widest pen, where lines and outlines are stroked as areas.
    for (Mode mode : allModes) {
        Settings s = inMode(mode);
        s.penWidth = 10;
        cases.push_back({"pen 10, " + modeName(s), s});
    }
    const std::vector<Change> widePen{
        {"pen 10, tan/tan, radius 1e9, line free",
         [](Settings &s) {
             s.Means = "line";
             s.theDew = s.theDewette = "tan";
             s.radius = 1e9;
         }},
        {"pen 10, radius and circleRadius 38000, circle",
         [](Settings &s) {
             s.Means = "circle";
             s.radius = s.circleRadius = 38000;
         }},
        {"pen 10, radius and circleRadius 1e6, circle",
         [](Settings &s) {
             s.Means = "circle";
             s.radius = s.circleRadius = 1e6;
         }},
    };
    for (const Change &change : widePen) {
        Settings s;
        s.penWidth = 10;
        change.apply(s);
        cases.push_back({change.name, s});
    }
    return cases;
}

} // namespace bench
