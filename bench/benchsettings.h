#pragma once

#include "dialog/patternsettings.h"

#include <QPointF>
#include <QSize>

#include <string>

// The canvas every benchmark run draws on, and the names of its cases'
// drawing modes. The settings themselves are the dialog's (PatternSettings).
namespace bench {

using Settings = PatternSettings;

// The benchmark's own canvas: a 1024 x 768 pixel screen at 96 DPI.
inline constexpr int canvasWidth = 1024; // pixels
inline constexpr int canvasHeight = 768; // pixels
inline constexpr double twipsPerPixel = 15.0;

// A canvas as the engine sees it: the benchmark's own, or the screen's.
struct CanvasGeometry
{
    QSize size{canvasWidth, canvasHeight}; // logical pixels
    double twips = twipsPerPixel;          // twips per logical pixel
    qreal devicePixelRatio = 1.0;

    // The centre a run is drawn around, in twips, as the canvas's load
    // handler computes it.
    QPointF centre() const;
};

// The canvas that covers the primary screen: its size, DPI and pixel ratio.
CanvasGeometry screenCanvas();

// "point", "line free", "line bound" or "circle".
std::string modeName(const Settings &settings);

// Puts the centre of the canvas into CenterX/CenterY as the canvas's load
// handler does: (7680, 5760) twips on the benchmark's own canvas; on a
// screen too large for 16 bits the nearest 16-bit value.
void centreOnCanvas(engine::PatternVariables &v, const CanvasGeometry &canvas = {});

} // namespace bench
