#pragma once

#include "dialog/patternsettings.h"

#include <string>

// The canvas every benchmark run draws on, and the names of its cases'
// drawing modes. The settings themselves are the dialog's (PatternSettings).
namespace bench {

using Settings = PatternSettings;

// The canvas of every measurement: a 1024 x 768 pixel screen at 96 DPI.
inline constexpr int canvasWidth = 1024; // pixels
inline constexpr int canvasHeight = 768; // pixels
inline constexpr double twipsPerPixel = 15.0;

// "point", "line free", "line bound" or "circle".
std::string modeName(const Settings &settings);

// Puts the centre of the benchmark canvas into CenterX/CenterY, as the
// canvas's load handler does on a 1024 x 768 screen: (7680, 5760) twips.
void centreOnCanvas(engine::PatternVariables &v);

} // namespace bench
