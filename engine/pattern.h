#pragma once

// The pattern engine.
//
// A run draws an endless parametric pattern: each step advances the x angle
// `ice`, the y angle `j` and the `radius`, places a point with the chosen
// trig function per axis around the canvas centre, derives a colour whose
// brightness follows sin(ice), and draws a point, a line or a circle on a
// Surface. The settings dialog writes the variables, startRun() resets the
// point and clears the surface, and whoever owns the run calls step() again
// and again, handling user-interface events between steps.

#include "engine/numeric.h"
#include "engine/surface.h"

#include <cstdint>
#include <string>

namespace engine {

// The pattern variables, in their declaration order. Units: twips for
// coordinates and radii, radians for angles.
struct PatternVariables
{
    std::int16_t CenterX = 0;
    std::int16_t CenterY = 0;
    double radius = 0; // grows by `progression` every step
    double X = 0;      // current point
    double Y = 0;
    double preX = 0; // previous point
    double preY = 0;
    std::string Means;      // "point", "line" or "circle"
    std::string theDew;     // x function: "sin", "cos" or "tan"
    std::string theDewette; // y function: "sin", "cos" or "tan"
    double circleX = 0;     // far end of the line drawn in line mode
    double circleY = 0;
    double circleRadius = 0; // radius of the circles of circle mode
    std::int16_t red = 0;    // current colour, 0..255 each
    std::int16_t green = 0;
    std::int16_t blue = 0;
    std::int16_t redFun = 0; // colour strengths, 0..255 each
    std::int16_t greenFun = 0;
    std::int16_t blueFun = 0;
    double j = 0;                  // y angle
    double eyeStep = 0;            // added to both angles every step
    double progression = 0;        // added to the radius every step
    double ice = 0;                // x angle; its start value also fixes j's
    bool circleStationary = false; // lines from the centre instead of the previous point
    bool firstLine = false;        // true until a run's first step is drawn

    bool operator==(const PatternVariables &) const = default;
};

// Starts a run: resets the point to the centre, clears the surface to black
// and sets the y angle to half the x angle.
void startRun(PatternVariables &v, Surface &surface);

// One complete step of a run. Never fails: a statement whose arithmetic has no
// defined result keeps going with the next, as the run must never stop.
void step(PatternVariables &v, Surface &surface);

} // namespace engine
