#include "engine/numeric.h"

#include <cmath>
#include <limits>

namespace engine {

double roundHalfEven(double value)
{
    // Halves go to the even neighbour; this does not depend on the current
    // floating-point rounding mode.
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5)
        return floor;
    if (diff > 0.5)
        return floor + 1.0;
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

std::optional<std::int16_t> toInt16(double value)
{
    const double rounded = roundHalfEven(value);
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int16_t>::min()
        || rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

float toSingleBeyondRange(double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(value) <= largest)
        return static_cast<float>(value);
    // Beyond the largest float, round-to-nearest still gives the largest
    // float up to half a unit in the last place (2^103) above it.
    const double halfUlp = std::ldexp(1.0, 103);
    const float magnitude = std::fabs(value) < largest + halfUlp ? std::numeric_limits<float>::max()
                                                                 : std::numeric_limits<float>::infinity();
    return value < 0 ? -magnitude : magnitude;
}

} // namespace engine
