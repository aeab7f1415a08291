#pragma once

#include "engine/patternsettings.h"

#include <string>
#include <vector>

// What the benchmark measures: the named settings of each figure's rows.
// The settings are the dialog's, as "Ready!" hands them over.
namespace bench {

struct Case
{
    std::string name;
    PatternSettings settings;
};

// Throughput: the four ways of drawing at the design-time settings, and
// point mode with a radius that stays put, where every point lands on the
// screen (at the design-time growth the pattern leaves a 1024 x 768 screen
// after about 900,000 steps, and points off the screen cost less).
std::vector<Case> throughputCases();

// Input latency while these runs draw.
std::vector<Case> latencyCases();

// The slowest step: extreme settings in every mode.
std::vector<Case> extremeCases();

} // namespace bench
