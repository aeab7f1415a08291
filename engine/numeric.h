#pragma once

#include <cstdint>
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

// Single precision as IEEE round-to-nearest gives it: values beyond the float
// range become infinities (a plain cast would be undefined there).
float toSingle(double value);

} // namespace engine
