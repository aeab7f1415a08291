#pragma once

#include "engine/patternsettings.h"

#include <cstdint>

// The step itself, without a canvas: the engine on a surface that draws
// nothing, and its arithmetic floor, the same arithmetic written plainly.
namespace bench {

struct StepFloor
{
    double engine = 0; // steps per second, engine::step on a surface that draws nothing
    double plain = 0;  // steps per second, the floor
};

// Both over `steps` steps from the settings, on a 1024 x 768 canvas's
// centre, taken turn about, the better of `rounds` runs of each.
StepFloor measureStepFloor(const PatternSettings &settings, std::uint64_t steps, int rounds);

} // namespace bench
