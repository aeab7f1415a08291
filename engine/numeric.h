#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

// Numeric rules the pattern engine shares with its callers.
namespace engine {

// A colour value: red + 256 * green + 65536 * blue, each component 0..255.
// Wide enough that components beyond 255 (possible when the strengths are
// written directly) still pack without overflow.
using Colour = std::int64_t;

inline constexpr Colour packColour(std::int16_t red, std::int16_t green, std::int16_t blue)
{
    return Colour(red) + 256 * Colour(green) + 65536 * Colour(blue);
}

// Rounds to the nearest integer, halves to the even neighbour
// (0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 3.5 -> 4). Non-finite input stays non-finite.
double roundHalfEven(double value);

// The 16-bit integer that round-half-even of value gives, or nothing when
// value is not finite or its rounded value does not fit 16 bits.
std::optional<std::int16_t> toInt16(double value);

// The same in a step's hot path: stores the 16-bit integer into out and
// returns true, or returns false and leaves out alone. Inline and without an
// optional, so that a step's three colour components stay in registers.
inline bool storeInt16(double value, std::int16_t &out)
{
    // Between the 16-bit ends the whole part fits a 32-bit integer, whose
    // conversion truncates towards zero: the floor for values >= 0, one above
    // it for negative values with a fraction.
    if (value >= 0 && value < 32767.5) {
        const auto whole = static_cast<std::int32_t>(value);
        const double fraction = value - whole;
        // Without branches: whether the fraction rounds up is as random as
        // the colour's brightness, and a branch on it would mispredict.
        const int up = int(fraction > 0.5) | (int(fraction == 0.5) & whole);
        out = static_cast<std::int16_t>(whole + (up & 1));
        return true;
    }
    if (const auto converted = toInt16(value)) {
        out = *converted;
        return true;
    }
    return false;
}

// Single precision as IEEE round-to-nearest gives it: values beyond the float
// range become infinities (a plain cast would be undefined there).
float toSingleBeyondRange(double value);
inline float toSingle(double value)
{
    // Within the range, a cast rounds to nearest; NaN fails the test too.
    if (std::fabs(value) <= std::numeric_limits<float>::max())
        return static_cast<float>(value);
    return toSingleBeyondRange(value);
}

} // namespace engine
