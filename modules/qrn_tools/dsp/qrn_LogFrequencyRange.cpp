/*
 * Maps frequencies to and from a normalised slider position on an exponential curve, and snaps
 * values to a grid that grows coarser with frequency; create bundles the three mappings into a
 * juce::NormalisableRange.
 */
namespace qrn
{
namespace
{
    constexpr double logSteps = 1023.0; // 2^10 - 1
    constexpr double logOctaves = 10.0;
} // namespace

juce::NormalisableRange<float> LogFrequencyRange::create (float start, float end)
{
    return { start, end, &LogFrequencyRange::from0To1, &LogFrequencyRange::to0To1, &LogFrequencyRange::snapToLegalValue };
}

float LogFrequencyRange::from0To1 (float start, float end, float normalised)
{
    const auto x = juce::jlimit (0.0, 1.0, (double) normalised);
    const auto width = (double) end - (double) start;
    // For 20 to 20000 Hz, x = 0.5 gives 20 + 19980 · 31 / 1023 ≈ 625.5 Hz, while x = 0 and x = 1
    // give exactly start and end.
    return (float) ((double) start + width * (std::exp2 (logOctaves * x) - 1.0) / logSteps);
}

float LogFrequencyRange::to0To1 (float start, float end, float value)
{
    const auto width = (double) end - (double) start;

    // A range of zero width has no position to give: every value sits at its start.
    jassert (width > 0.0);
    if (! (width > 0.0))
        return 0.0f;

    const auto v = juce::jlimit ((double) start, (double) end, (double) value);
    return (float) (std::log2 ((v - (double) start) * logSteps / width + 1.0) / logOctaves);
}

double LogFrequencyRange::roundHalfToEven (double value)
{
    const auto lower = std::floor (value);
    const auto fraction = value - lower;

    if (fraction > 0.5)
        return lower + 1.0;

    if (fraction < 0.5)
        return lower;

    // An exact half goes to whichever of lower and lower + 1 is even: 100.5 gives 100, 101.5 gives
    // 102.
    return std::fmod (lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

float LogFrequencyRange::snapToLegalValue (float start, float end, float value)
{
    const auto v = (double) value;
    double snapped;

    // 1005 Hz lies above 1000, so 100.5 tens round to 100, giving 1000 Hz.
    if (v > 3000.0)
        snapped = roundHalfToEven (v / 100.0) * 100.0;
    else if (v > 1000.0)
        snapped = roundHalfToEven (v / 10.0) * 10.0;
    else
        snapped = roundHalfToEven (v);

    if (snapped < (double) start)
        return start;

    if (snapped > (double) end)
        return end;

    return (float) snapped;
}
} // namespace qrn
