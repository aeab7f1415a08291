#pragma once

#include "engine/pattern.h"

#include <string>

// The settings a benchmark run starts from, as the "Pattern Maker" dialog
// hands them to the engine, and the canvas every run draws on.
namespace bench {

// The canvas of every measurement: a 1024 x 768 pixel screen at 96 DPI.
inline constexpr int canvasWidth = 1024;   // pixels
inline constexpr int canvasHeight = 768;   // pixels
inline constexpr double twipsPerPixel = 15.0;

enum class Mode { Point, LineFree, LineBound, Circle };

// The dialog's design-time values unless a case changes them.
struct Settings
{
    std::string theDew = "sin";
    std::string theDewette = "sin";
    Mode mode = Mode::Point;
    double circleRadius = 1000;  // twips
    int penWidth = 1;            // pixels
    double radius = 1000;        // twips
    double eyeStep = 0.1;        // radians per step
    double progression = 0.01;   // twips per step
    int redFun = 255;
    int greenFun = 0;
    int blueFun = 0;
    double ice = 3.14156;        // radians
};

// "point", "line free", "line bound", "circle".
const char *modeName(Mode mode);

// Writes the settings into the pattern variables as "Ready!" does. The pen
// width is the surface's business and is left to the caller.
void apply(const Settings &settings, engine::PatternVariables &v);

// Puts the centre of the benchmark canvas into CenterX/CenterY, as the
// canvas's load handler does on a 1024 x 768 screen: (7680, 5760) twips.
void centreOnCanvas(engine::PatternVariables &v);

// What differs between the variables and the settings (empty when they
// agree), for the variables "Ready!" writes. Angles and radius are compared
// before any step has advanced them.
std::string differences(const Settings &settings, const engine::PatternVariables &v, int penWidth);

} // namespace bench
