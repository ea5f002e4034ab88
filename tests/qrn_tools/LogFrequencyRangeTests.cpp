/*
 * Checks the static conversions of qrn::LogFrequencyRange between a frequency range and a 0 to 1
 * position, its snapping of values to legal steps, and its round-half-to-even helper. from0To1 and
 * to0To1 must invert each other, clamp out-of-range input and survive a zero-width range. The
 * framework range built by create must convert and snap exactly as the static functions do.
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include <cmath>

namespace
{
using Range = qrn::LogFrequencyRange;

struct MappingCase
{
    // The table's positions agree with s + (2^(10x) - 1) / 1023 (e - s): 0.1 gives 1/1023 of the
    // width, and 0.8 on 0 … 1023 gives 255.
    float start, end, normalised, value;
};

// Ends, and the halfway position s + 31/1023 (e - s), on ranges of different widths.
const MappingCase mappingCases[] = {
    { 20.0f, 20000.0f, 0.0f, 20.0f },
    { 20.0f, 20000.0f, 1.0f, 20000.0f },
    { 20.0f, 20000.0f, 0.5f, 20.0f + 31.0f / 1023.0f * 19980.0f },
    { 20.0f, 20000.0f, 0.1f, 20.0f + 1.0f / 1023.0f * 19980.0f },
    { 100.0f, 1123.0f, 0.5f, 131.0f },
    { 0.0f, 1023.0f, 0.8f, 255.0f },
    { 300.0f, 600.0f, 0.0f, 300.0f },
    { 300.0f, 600.0f, 1.0f, 600.0f },
};

TEST (LogFrequencyRange, MapsBothWaysAtTheEndsAndInBetween)
{
    for (const auto& c : mappingCases)
    {
        SCOPED_TRACE (juce::String (c.start) + " … " + juce::String (c.end) + " at " + juce::String (c.normalised));
        // The value tolerance scales with the width, about 0.2 Hz on 20 … 20000, while positions
        // use a fixed 1e-5 because they lie in 0 … 1.
        const auto tolerance = 1.0e-5f * (c.end - c.start);

        EXPECT_NEAR (Range::from0To1 (c.start, c.end, c.normalised), c.value, tolerance);
        EXPECT_NEAR (Range::to0To1 (c.start, c.end, c.value), c.normalised, 1.0e-5f);

        // The framework range built from the functions gives the same.
        const auto range = Range::create (c.start, c.end);
        EXPECT_NEAR (range.convertFrom0to1 (c.normalised), c.value, tolerance);
        EXPECT_NEAR (range.convertTo0to1 (c.value), c.normalised, 1.0e-5f);
    }
}

TEST (LogFrequencyRange, InverseRoundTripsAcrossTheRange)
{
    // The loop runs 101 evenly spaced positions, both ends included.
    for (int i = 0; i <= 100; ++i)
    {
        const auto x = (float) i / 100.0f;
        EXPECT_NEAR (Range::to0To1 (20.0f, 20000.0f, Range::from0To1 (20.0f, 20000.0f, x)), x, 1.0e-5f) << x;
    }
}

TEST (LogFrequencyRange, ValuesOutsideTheRangeAreClampedBeforeTheLogarithm)
{
    // Below the start the logarithm's argument would be negative (NaN).
    EXPECT_EQ (Range::to0To1 (20.0f, 20000.0f, 5.0f), 0.0f);
    EXPECT_EQ (Range::to0To1 (20.0f, 20000.0f, -1000.0f), 0.0f);
    EXPECT_EQ (Range::to0To1 (20.0f, 20000.0f, 30000.0f), 1.0f);
    // A value below the start must also be clamped on the framework path.
    EXPECT_FALSE (std::isnan (Range::create (20.0f, 20000.0f).convertTo0to1 (1.0f)));
}

TEST (LogFrequencyRange, ARangeOfZeroWidthGivesItsStartWithoutDividingByZero)
{
    const auto position = Range::to0To1 (440.0f, 440.0f, 440.0f);
    EXPECT_EQ (position, 0.0f);
    EXPECT_EQ (Range::from0To1 (440.0f, 440.0f, 0.7f), 440.0f);
    EXPECT_EQ (Range::snapToLegalValue (440.0f, 440.0f, 500.0f), 440.0f);
}

struct SnapCase
{
    float in, out;
};

// Half-way cases go to the even neighbour at each of the three resolutions.
const SnapCase snapCases[] = {
    { 3050.0f, 3000.0f },  { 3150.0f, 3200.0f },  { 3250.0f, 3200.0f },  { 3000.0f, 3000.0f },
    { 3001.0f, 3000.0f },  { 3049.0f, 3000.0f },  { 3051.0f, 3100.0f },  { 2995.0f, 3000.0f },
    { 2985.0f, 2980.0f },  { 1234.5f, 1230.0f },  { 1235.0f, 1240.0f },  { 1245.0f, 1240.0f },
    { 1000.4f, 1000.0f },  { 1005.0f, 1000.0f },  { 1015.0f, 1020.0f },  { 1000.0f, 1000.0f },
    { 999.5f, 1000.0f },   { 998.5f, 998.0f },    { 0.5f, 0.0f },        { 1.5f, 2.0f },
    { 2.5f, 2.0f },        { 440.4f, 440.0f },    { 440.6f, 441.0f },    { 19950.0f, 20000.0f },
    { 19850.0f, 19800.0f },
};

// The cases imply step 1 below 1000, step 10 up to 3000 and step 100 from 3000. For example, 2995
// is halfway between 2990 and 3000 at step 10 and goes to the even 3000.
TEST (LogFrequencyRange, SnapsWithTheResolutionOfItsBandAndHalvesToEven)
{
    for (const auto& c : snapCases)
        EXPECT_EQ (Range::snapToLegalValue (0.0f, 20000.0f, c.in), c.out) << c.in;
}

TEST (LogFrequencyRange, SnapsIntoTheRange)
{
    EXPECT_EQ (Range::snapToLegalValue (20.0f, 20000.0f, 12.0f), 20.0f);
    EXPECT_EQ (Range::snapToLegalValue (20.0f, 20000.0f, 25000.0f), 20000.0f);
    // 1996 snaps to 2000, which is inside 20 … 2000. On 20 … 1995 the same snap overshoots and is
    // clamped back to the end.
    EXPECT_EQ (Range::snapToLegalValue (20.0f, 2000.0f, 1996.0f), 2000.0f);
    EXPECT_EQ (Range::snapToLegalValue (20.0f, 1995.0f, 1996.0f), 1995.0f);

    // The framework range snaps through the same function.
    EXPECT_EQ (Range::create (20.0f, 20000.0f).snapToLegalValue (3150.0f), 3200.0f);
}

TEST (LogFrequencyRange, RoundsHalfToEvenWhateverTheSign)
{
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of zero is not checked. 2.4999 and
    // 2.5001 show that only exact halves go to the even neighbour.
    const std::pair<double, double> cases[] = { { 0.5, 0.0 }, { 1.5, 2.0 }, { 2.5, 2.0 }, { -0.5, -0.0 },
                                                { -1.5, -2.0 }, { -2.5, -2.0 }, { 2.4999, 2.0 }, { 2.5001, 3.0 } };

    for (const auto& [in, out] : cases)
        EXPECT_EQ (Range::roundHalfToEven (in), out) << in;
}
} // namespace
