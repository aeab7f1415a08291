#pragma once

#include "bench/results.h"

#include <string>

namespace bench {

// Targets the figures are held against.
inline constexpr double loopToSurfaceTarget = 0.7; // (c)/(b) in point mode under X11, at least
inline constexpr double latencyTargetMs = 5.0;     // every input wait, below
inline constexpr double stepTargetUs = 20.0;       // every single step, below

// The platform plugin as the tables name it: "offscreen" or "Xvfb".
std::string platformLabel(const std::string &platform);

// "12.3 M" for 12.3 million.
std::string millions(double value);

// The figures as Markdown tables, ready to paste into the README.
std::string markdownReport(const Results &results);

} // namespace bench
