#pragma once

#include "engine/pattern.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What "Ready!" hands from the "Pattern Maker" to the canvas: one field per
// setting, starting at the dialog's design-time values. Form2 reads it from
// its controls (Form2::settings) and can show one (Form2::setSettings);
// applySettings() writes it into the pattern variables. Plain C++, so the
// engine's tests and the benchmark start from the same values as the dialog.
struct PatternSettings
{
    // The selected option of each group; empty when none is selected.
    std::string theDew = "sin";     // x function: "sin", "cos" or "tan"
    std::string theDewette = "sin"; // y function
    std::string Means = "point";    // "point", "line" or "circle"
    // Text boxes: nothing when the text is not a number.
    std::optional<double> circleRadius = 1000; // twips
    int penWidth = 1;                          // pixels, 1..10
    std::optional<double> radius = 1000;       // twips
    std::optional<double> eyeStep = 0.1;       // radians per step
    std::optional<double> progression = 0.01;  // twips per step
    int redFun = 255;                          // colour strengths, 0..255
    int blueFun = 0;
    int greenFun = 0;
    bool circleStationary = false;       // lines bound to the centre
    std::optional<double> ice = 3.14156; // starting angle, radians

    bool operator==(const PatternSettings &) const = default;
};

// The first nineteen statements of "Ready!", in its order, each on its own: a
// setting that is missing (no option selected, a text that is not a number)
// leaves its variable as it was, and the others still apply. The pen width
// belongs to the canvas, not to the variables; it goes to setPenWidth.
inline void applySettings(const PatternSettings &s, engine::PatternVariables &v,
                          const std::function<void(int)> &setPenWidth = {})
{
    if (!s.theDew.empty())
        v.theDew = s.theDew; // 1-3
    if (!s.theDewette.empty())
        v.theDewette = s.theDewette; // 4-6
    if (!s.Means.empty())
        v.Means = s.Means; // 7-9
    if (s.circleRadius)
        v.circleRadius = *s.circleRadius; // 10
    if (setPenWidth)
        setPenWidth(s.penWidth); // 11
    if (s.radius)
        v.radius = *s.radius; // 12
    if (s.eyeStep)
        v.eyeStep = *s.eyeStep; // 13
    if (s.progression)
        v.progression = *s.progression;      // 14
    v.redFun = std::int16_t(s.redFun);       // 15
    v.blueFun = std::int16_t(s.blueFun);     // 16
    v.greenFun = std::int16_t(s.greenFun);   // 17
    v.circleStationary = s.circleStationary; // 18
    if (s.ice)
        v.ice = *s.ice; // 19
}
