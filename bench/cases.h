#pragma once

#include "bench/benchsettings.h"

#include <string>
#include <vector>

// What the benchmark measures: the named settings of each table row.
namespace bench {

struct Case
{
    std::string name;
    Settings settings;
};

// Steps per second: the four ways of drawing at the design-time settings,
// and point mode with a radius that stays put, where every point lands on
// the screen (at the design-time growth the pattern leaves the 1024 x 768
// screen after about 900,000 steps, and points off the screen cost less).
std::vector<Case> throughputCases();

// Input latency while these runs draw.
std::vector<Case> latencyCases();

// Single-step cost: extreme settings in every mode, on the canvas surface.
std::vector<Case> extremeCases();

} // namespace bench
