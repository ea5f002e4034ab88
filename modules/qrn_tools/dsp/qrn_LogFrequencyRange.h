#pragma once

namespace qrn
{
/**
    A value range for frequencies in hertz whose normalised position is
    exponential in the value, with 2^10 = 1024 steps of resolution: equal slider
    travel covers equal frequency ratios near the top of the range.

    Legal values are rounded more coarsely the higher the frequency: to hundreds
    above 3000 Hz, to tens above 1000 Hz, to whole hertz below; halfway values
    go to the even neighbour. The three mapping functions are plain functions of
    (start, end, value) so that they can be used and tested on their own.
*/
struct LogFrequencyRange
{
    /** A juce::NormalisableRange<float> from start to end (start < end) using
        the three mappings below. */
    static juce::NormalisableRange<float> create (float start, float end);

    /** Normalised 0 … 1 to hertz: s + (e - s) (2^(10 x) - 1) / 1023. */
    static float from0To1 (float start, float end, float normalised);

    /** Hertz to normalised 0 … 1: log2 ((v - s) 1023 / (e - s) + 1) / 10.
        The value is clamped to the range first (the logarithm of a value below
        the start would be NaN). */
    static float to0To1 (float start, float end, float value);

    /** The nearest legal value: v > 3000 to hundreds, v > 1000 to tens, else
        to whole hertz (halves to even), then limited to start … end. */
    static float snapToLegalValue (float start, float end, float value);

    /** Rounds to the nearest integer, halfway cases to the even neighbour,
        whatever the floating-point rounding mode is. */
    static double roundHalfToEven (double value);
};
} // namespace qrn
