#include "ParameterLayout.h"

#include <limits>

namespace
{
// Level at and below which a decibel text reads "-INF dB".
constexpr float minusInfinityDb = -100.0f;

// The ratio's top step, shown as "INF".
constexpr float ratioMinimum = 0.5f;
constexpr float ratioMaximum = 10.1f;
constexpr float ratioShownAsInfinity = 10.0f;

constexpr int numGlobalParameters = 6;
constexpr int numParametersPerNote = 7;
constexpr int numSoloParameters = 3;

static_assert (numGlobalParameters + numParametersPerNote * numNoteBands + numSoloParameters == numParameters);

//==============================================================================
// Reads the longest leading run of "0123456789.,-" as a decimal number; the framework's
// reader stops at a comma, a second point or sign. Leading blanks and one "+" come first,
// because the decibel texts of positive levels start with one.
double readLeadingNumber (juce::String::CharPointerType text)
{
    text = text.findEndOfWhitespace();

    if (*text == '+')
        ++text;

    return juce::String (text).initialSectionContainingOnly ("0123456789.,-").getDoubleValue();
}

// A long run of digits can exceed what the result type holds; converting such a value
// would be undefined, so it is limited first (the parameter clamps it to its range anyway).
float toFloat (double value)
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, value);
}

bool startsWithIgnoringCase (juce::String::CharPointerType text, const char* word)
{
    const juce::CharPointer_ASCII w (word);
    return text.compareIgnoreCaseUpTo (w, (int) w.length()) == 0;
}

//==============================================================================
using Float = juce::AudioParameterFloat;
using FloatAttributes = juce::AudioParameterFloatAttributes;

juce::NormalisableRange<float> linearRange (float minimum, float maximum, float interval)
{
    return { minimum, maximum, interval };
}

juce::NormalisableRange<float> bandGainRange()
{
    juce::NormalisableRange<float> range { -60.0f, 18.0f, 0.0f };
    range.setSkewForCentre (0.0f); // 0 dB at the middle of a knob's travel
    return range;
}
} // namespace

//==============================================================================
juce::String getNoteSuffix (int noteIndex)
{
    jassert (juce::isPositiveAndBelow (noteIndex, numNoteBands));

    if (! juce::isPositiveAndBelow (noteIndex, numNoteBands))
        return {};

    return noteNames[noteIndex % 12] + juce::String (noteIndex / 12);
}

//==============================================================================
juce::String decibelText (float value, int)
{
    return juce::Decibels::toString (value, 1, minusInfinityDb, true, {});
}

juce::String hertzText (float value, int)
{
    return juce::String (value) + " Hz";
}

juce::String plainText (float value, int)
{
    return juce::String (value);
}

juce::String ratioText (float value, int)
{
    if (value > ratioShownAsInfinity)
        return "INF";

    return juce::String (value) + ":1";
}

juce::String octaveText (int value, int)
{
    return "C" + juce::String (value);
}

float readNumber (const juce::String& text)
{
    return toFloat (readLeadingNumber (text.getCharPointer()));
}

float readDecibels (const juce::String& text)
{
    const auto start = text.getCharPointer().findEndOfWhitespace();

    if (startsWithIgnoringCase (start, "-INF"))
        return minusInfinityDb;

    return toFloat (readLeadingNumber (start));
}

float readRatio (const juce::String& text)
{
    auto start = text.getCharPointer().findEndOfWhitespace();

    if (*start == '+')
        ++start;

    if (startsWithIgnoringCase (start, "INF"))
        return ratioMaximum;

    return toFloat (readLeadingNumber (start));
}

int readOctave (const juce::String& text)
{
    auto start = text.getCharPointer().findEndOfWhitespace();

    if (*start == 'C' || *start == 'c')
        ++start;

    // The cast truncates toward zero; the limits keep it defined for any run of digits.
    constexpr auto limit = 1.0e9;
    return (int) juce::jlimit (-limit, limit, readLeadingNumber (start));
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    const auto decibels = FloatAttributes().withStringFromValueFunction (decibelText)
                                           .withValueFromStringFunction (readDecibels);
    const auto hertz = FloatAttributes().withStringFromValueFunction (hertzText)
                                        .withValueFromStringFunction (readNumber);
    const auto plain = FloatAttributes().withStringFromValueFunction (plainText)
                                        .withValueFromStringFunction (readNumber);
    const auto ratio = FloatAttributes().withStringFromValueFunction (ratioText)
                                        .withValueFromStringFunction (readRatio);
    const auto octave = juce::AudioParameterIntAttributes().withStringFromValueFunction (octaveText)
                                                           .withValueFromStringFunction (readOctave);

    // Creation order is host order: hosts and saved automation address parameters by index.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<Float> ("inputGain", "Input Gain", linearRange (-100.0f, 18.0f, 0.0f), 0.0f, decibels),
                std::make_unique<Float> ("outputGain", "Output Gain", linearRange (-100.0f, 18.0f, 0.0f), 0.0f, decibels),
                std::make_unique<Float> ("tuneFreq", "Tune Frequency", linearRange (300.0f, 600.0f, 0.1f), 440.0f, hertz),
                std::make_unique<juce::AudioParameterInt> ("octave", "Octave", 0, 8, 4, octave),
                std::make_unique<juce::AudioParameterBool> ("inputSpectrum", "Display Input Spectrum", false),
                std::make_unique<juce::AudioParameterBool> ("bothSpectrum", "Display Both Spectrum", true));

    for (int i = 0; i < numNoteBands; ++i)
    {
        const auto suffix = getNoteSuffix (i);
        const auto id = [&suffix] (const char* base) { return juce::ParameterID { base + suffix, 0 }; };

        // The trailing blanks of the frequency and Q names are part of the names hosts show.
        layout.add (std::make_unique<Float> (id (filterGainID), suffix + " Filter Gain", bandGainRange(), 0.0f, decibels),
                    std::make_unique<Float> (id (filterFreqID), suffix + " Filter Freq ", linearRange (5.0f, 20000.0f, 0.1f), 200.0f, hertz),
                    std::make_unique<Float> (id (filterQID), suffix + " Filter Q ", linearRange (0.4f, 100.0f, 0.1f), 2.0f, plain),
                    std::make_unique<juce::AudioParameterBool> (id (filterEnableID), suffix + " Filter Enable", false),
                    std::make_unique<juce::AudioParameterBool> (id (filterDynamicID), suffix + " Dynamic Filter Enable", false),
                    std::make_unique<Float> (id (thresholdID), suffix + " Dynamic Filter Threshold", linearRange (minusInfinityDb, 0.0f, 0.1f), -12.0f, decibels),
                    std::make_unique<Float> (id (ratioID), suffix + " Compressor Ratio", linearRange (ratioMinimum, ratioMaximum, 0.1f), 2.0f, ratio));
    }

    // The solo gain is a linear factor, yet shown with the decibel text like the other gains.
    layout.add (std::make_unique<Float> ("soloBandPassFrequency", "Solo BandPass Frequency", linearRange (5.0f, 20000.0f, 0.1f), 440.0f, hertz),
                std::make_unique<Float> ("soloBandPassQ", "Solo BandPass Q", linearRange (0.4f, 100.0f, 0.1f), 1.0f, plain),
                std::make_unique<Float> ("soloBandPassGain", "Solo BandPass Gain", linearRange (0.0f, 4.0f, 0.1f), 1.0f, decibels));

    return layout;
}
