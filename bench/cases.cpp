/*
 * Builds the lists of named pattern settings that the benchmarks run, each starting from
 * default-constructed PatternSettings. A single table of the four drawing modes is the source, and
 * the three list functions copy their cases out of it. A variation is a small function applied to
 * such a copy, so the table itself stays as it was built. The lists are returned by value, and the
 * caller may alter them freely.
 */
#include "bench/cases.h"

#include <functional>
#include <utility>

namespace bench {
namespace {

using Change = std::function<void(PatternSettings &)>;

// The four ways of drawing, by name.
const std::vector<Case> &modes()
{
    struct Mode
    {
        const char *name;
        const char *means;
        bool bound;
    };
    // The lambda runs once, on the first call. Later calls return the same vector, which nothing
    // changes afterwards, so references into it stay valid.
    static const std::vector<Case> all = [] {
        std::vector<Case> cases;
        for (const Mode m : {Mode{"point", "point", false}, Mode{"line free", "line", false},
                             Mode{"line bound", "line", true}, Mode{"circle", "circle", false}}) {
            // Fresh defaults for each mode, so nothing carries over from the one before. The two
            // line modes share the same Means and differ in circleStationary alone.
            PatternSettings s;
            s.Means = m.means;
            s.circleStationary = m.bound;
            cases.push_back({m.name, s});
        }
        return cases;
    }();
    return all;
}

// Matches the exact name. A name that is not in the table gives its first entry, point, without
// any error, so callers must spell names as modes() does.
const Case &mode(const std::string &name)
{
    for (const Case &c : modes()) {
        if (c.name == name)
            return c;
    }
    return modes().front();
}

// The case comes in by value, so the change works on a copy. Change "pen 10" on mode "circle"
// gives a case named "pen 10, circle".
Case changed(const std::string &name, Case c, const Change &change)
{
    change(c.settings);
    return {name + ", " + c.name, c.settings};
}

} // namespace

std::vector<Case> throughputCases()
{
    // A copy, so that the extra case below is not added to the shared table.
    std::vector<Case> cases = modes();
    cases.push_back(changed("progression 0", mode("point"), [](PatternSettings &s) { s.progression = 0; }));
    return cases;
}

std::vector<Case> latencyCases()
{
    return {mode("point"), mode("line bound")};
}

std::vector<Case> extremeCases()
{
    // Changes that matter in every mode; the widest pen strokes lines and
    // outlines as areas.
    const std::vector<std::pair<const char *, Change>> everyMode{
        {"design-time", [](PatternSettings &) {}},
        {"eyeStep +1e308", [](PatternSettings &s) { s.eyeStep = 1e308; }},
        {"eyeStep -1e308", [](PatternSettings &s) { s.eyeStep = -1e308; }},
        {"progression +1e308", [](PatternSettings &s) { s.progression = 1e308; }},
        {"progression -1e308", [](PatternSettings &s) { s.progression = -1e308; }},
        {"radius 1e308", [](PatternSettings &s) { s.radius = 1e308; }},
        {"radius 1e9", [](PatternSettings &s) { s.radius = 1e9; }},
        {"tan/tan", [](PatternSettings &s) { s.theDew = s.theDewette = "tan"; }},
        {"tan/tan, radius 1e9",
         [](PatternSettings &s) {
             s.theDew = s.theDewette = "tan";
             s.radius = 1e9;
         }},
        {"pen 10", [](PatternSettings &s) { s.penWidth = 10; }},
        {"pen 10, tan/tan, radius 1e9",
         [](PatternSettings &s) {
             s.penWidth = 10;
             s.theDew = s.theDewette = "tan";
             s.radius = 1e9;
         }},
    };
    // The circle's own radius, in twips. With the centre on the screen a
    // circle of 30000 (2000 pixels) encloses a 1024 x 768 screen and is
    // skipped; with the centre as far away as the radius, the outline runs
    // through the screen: up to 38000 (2533 pixels) the circle is drawn
    // whole, beyond that as its visible arc only.
    const std::vector<std::pair<const char *, Change>> circleOnly{
        {"circleRadius 0", [](PatternSettings &s) { s.circleRadius = 0; }},
        {"circleRadius -1000", [](PatternSettings &s) { s.circleRadius = -1000; }},
        {"circleRadius 30000", [](PatternSettings &s) { s.circleRadius = 30000; }},
        {"circleRadius 1e30", [](PatternSettings &s) { s.circleRadius = 1e30; }},
        {"circleRadius 1e39", [](PatternSettings &s) { s.circleRadius = 1e39; }},
        {"radius and circleRadius 30000", [](PatternSettings &s) { s.radius = s.circleRadius = 30000; }},
        {"radius and circleRadius 38000", [](PatternSettings &s) { s.radius = s.circleRadius = 38000; }},
        {"radius and circleRadius 1e6", [](PatternSettings &s) { s.radius = s.circleRadius = 1e6; }},
        {"radius and circleRadius 1e30", [](PatternSettings &s) { s.radius = s.circleRadius = 1e30; }},
        {"pen 10, radius and circleRadius 38000",
         [](PatternSettings &s) {
             s.penWidth = 10;
             s.radius = s.circleRadius = 38000;
         }},
        {"pen 10, radius and circleRadius 1e6",
         [](PatternSettings &s) {
             s.penWidth = 10;
             s.radius = s.circleRadius = 1e6;
         }},
    };

    // Grouped by mode: eleven changes for each of four modes, then the eleven that concern only
    // the circle, 44 + 11 = 55 cases.
    std::vector<Case> cases;
    for (const Case &m : modes()) {
        for (const auto &[name, change] : everyMode)
            cases.push_back(changed(name, m, change));
    }
    for (const auto &[name, change] : circleOnly)
        cases.push_back(changed(name, mode("circle"), change));
    return cases;
}

} // namespace bench
