/*
 * Pins the engine's number conversions with tables of inputs and exact expected results: rounding
 * to the even neighbour, narrowing to 16 bits and to single precision, and packing a colour into
 * one integer. The rows sit where a plausible shortcut would differ: at halves, at the ends of a
 * range and at values that are not finite. toInt16 is checked against literal values and also
 * serves as the reference for storeInt16 over a dense grid.
 */
#include "engine/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr float fmax = std::numeric_limits<float>::max();
constexpr float finf = std::numeric_limits<float>::infinity();

struct RoundCase
{
    double in;
    double out;
};

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour)
{
    // Doubles near 4503599627370497 are 1 apart, so adding 0.5 there would already round to
    // 4503599627370498. Rounding by floor(x + 0.5) fails on that row as it does on 0.5 and 2.5.
    const RoundCase cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {7680.5, 7680},
        {7681.5, 7682},
        {0.49, 0},
        {0.51, 1},
        {-0.51, -1},
        {2.4999999999999996, 2},
        {1e15 + 0.5, 1e15},
        {4503599627370497.0, 4503599627370497.0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(engine::roundHalfEven(c.in), c.out) << "round(" << c.in << ")";
}

TEST(RoundHalfEven, NonFiniteStaysNonFinite)
{
    EXPECT_EQ(engine::roundHalfEven(inf), inf);
    EXPECT_EQ(engine::roundHalfEven(-inf), -inf);
    // NaN is unequal even to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(engine::roundHalfEven(nan)));
}

TEST(ToInt16, FitsOrNothing)
{
    struct Case
    {
        double in;
        std::optional<std::int16_t> out;
    };
    const Case cases[] = {
        {25.4, 25},
        {32767.0, 32767},
        {32767.5, std::nullopt}, // rounds to 32768
        {32766.5, 32766},
        {-32768.0, -32768},
        {-32768.5, -32768}, // even neighbour fits
        {-32769.5, std::nullopt},
        {1e10, std::nullopt},
        {inf, std::nullopt},
        {nan, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(engine::toInt16(c.in), c.out) << "toInt16(" << c.in << ")";
}

// The step's inline conversion gives what toInt16 gives, and leaves its
// target alone where toInt16 gives nothing: at the cases above, at every
// quarter from -40000 to 40000, and next to every half up to 4.5.
TEST(StoreInt16, AgreesWithToInt16)
{
    std::vector<double> values{25.4,  32767.0, 32767.5, 32766.5, -32768.0, -32768.5, -32769.5, 1e10,
                               -1e10, inf,     -inf,    nan,     0.0,      -0.0,     0.5,      1.5,
                               2.5,   3.5,     -0.5,    -1.5,    -2.5,     32767.25, 32767.49, 1e-300};
    // Every quarter from -40000 to 40000, each exact in binary.
    for (int quarters = -160000; quarters <= 160000; ++quarters)
        values.push_back(quarters * 0.25);
    for (int whole = 0; whole < 5; ++whole) {
        const double half = whole + 0.5;
        // The double just below 0.5 must give 0, yet adding 0.5 to it rounds to exactly 1; a
        // conversion that adds a half and cuts off would be caught here.
        values.push_back(std::nextafter(half, 0.0));
        values.push_back(std::nextafter(half, 10.0));
    }
    for (const double v : values) {
        // 1234 marks an untouched target. It is also a value on the grid, so the returned flag is
        // checked separately.
        std::int16_t stored = 1234;
        const bool done = engine::storeInt16(v, stored);
        const std::optional<std::int16_t> expected = engine::toInt16(v);
        EXPECT_EQ(done, expected.has_value()) << "storeInt16(" << v << ")";
        EXPECT_EQ(stored, expected.value_or(1234)) << "storeInt16(" << v << ")";
    }
}

TEST(ToSingle, BeyondTheFloatRangeGivesInfinities)
{
    // The largest float is 2^128 - 2^104 and one more step would be 2^128, so half a step is
    // 2^103. The sum is exact in a double and is the smallest value that no longer rounds to the
    // largest float.
    const double halfUlpAboveMax = double(fmax) + std::ldexp(1.0, 103);
    struct Case
    {
        double in;
        float out;
    };
    const Case cases[] = {
        {7580.198, 7580.198f},
        {double(fmax), fmax},
        {-double(fmax), -fmax},
        {std::nextafter(halfUlpAboveMax, 0.0), fmax}, // still rounds down
        {halfUlpAboveMax, finf},                      // the tie goes to even: infinity
        {1e39, finf},
        {-1e39, -finf},
        {1e308, finf},
        {inf, finf},
        {-inf, -finf},
        {1e-50, 0.0f},
    };
    for (const auto &c : cases)
        EXPECT_EQ(engine::toSingle(c.in), c.out) << "toSingle(" << c.in << ")";
    EXPECT_TRUE(std::isnan(engine::toSingle(nan)));
}

TEST(PackColour, RedPlus256GreenPlus65536Blue)
{
    EXPECT_EQ(engine::packColour(0, 0, 0), 0);
    EXPECT_EQ(engine::packColour(255, 0, 0), 0x0000ff);
    EXPECT_EQ(engine::packColour(0, 255, 0), 0x00ff00);
    EXPECT_EQ(engine::packColour(0, 0, 255), 0xff0000);
    // Three different components expose a swapped order: 1 + 512 + 196608 = 197121.
    EXPECT_EQ(engine::packColour(1, 2, 3), 1 + 2 * 256 + 3 * 65536);
}

} // namespace
