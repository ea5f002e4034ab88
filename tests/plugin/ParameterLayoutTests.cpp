/*
 * These tests build the plug-in's parameter layout inside a bare processor and check it against a
 * table written out separately: each parameter's ID, name, class, range, default and default text
 * in host order, its registration in a flat tree, the note-band suffixes, the value-text writers,
 * and how typed or shown text reads back. The fixture creates a new processor and table for each
 * test, so every parameter starts at its default. kindOf turns a parameter's class into a Kind,
 * and valueForText runs text through the parameter's own reader, clamp and snap, giving the plain
 * value the parameter would take.
 */
#include <gtest/gtest.h>

#include "BareProcessor.h"
#include "ParameterLayout.h"

#include <cmath>
#include <functional>

namespace
{
//==============================================================================
// The plug-in's layout in a processor, so the parameters are registered exactly as
// the plug-in registers them.
struct LayoutHostProcessor : zentara::test::BareProcessor
{
    LayoutHostProcessor() : BareProcessor (createParameterLayout(), "ZTA") {}
};

//==============================================================================
enum class Kind
{
    floating,
    integer,
    toggle
};

// How a parameter's values are written; decides how closely a shown text reads back.
enum class Text
{
    decibel,
    hertz,
    plain,
    ratio,
    octave,
    onOff
};

// One expected parameter. An interval of 0 means continuous and a skew of 1 means linear.
// defaultText is what getText writes at the default, and text sets the read-back tolerance in
// EveryShownValueReadsBackForEveryParameter.
struct Row
{
    juce::String id;
    juce::String name;
    Kind kind;
    float minimum, maximum, interval, skew, defaultValue;
    juce::String defaultText;
    Text text;
};

// The host list written out independently of the layout code: six globals, seven per
// note band from C0 to B8, three for the solo band-pass.
std::vector<Row> expectedParameters()
{
    // Semitone order. Octaves form the outer loop and notes the inner one, so the band index is
    // octave * 12 + note, and a band's first parameter sits at host index 6 + 7 * band.
    const char* notes[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    std::vector<Row> rows {
        { "inputGain", "Input Gain", Kind::floating, -100.0f, 18.0f, 0.0f, 1.0f, 0.0f, "+0.0 dB", Text::decibel },
        { "outputGain", "Output Gain", Kind::floating, -100.0f, 18.0f, 0.0f, 1.0f, 0.0f, "+0.0 dB", Text::decibel },
        { "tuneFreq", "Tune Frequency", Kind::floating, 300.0f, 600.0f, 0.1f, 1.0f, 440.0f, "440 Hz", Text::hertz },
        { "octave", "Octave", Kind::integer, 0.0f, 8.0f, 1.0f, 1.0f, 4.0f, "C4", Text::octave },
        { "inputSpectrum", "Display Input Spectrum", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "Off", Text::onOff },
        { "bothSpectrum", "Display Both Spectrum", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "On", Text::onOff },
    };

    // Names begin with a space because the note suffix is put in front of them: "C#3" + " Filter
    // Freq " gives "C#3 Filter Freq ", trailing space included. The gain skew 2.641927 equals
    // log(0.5) / log(60 / 78), which puts 0 dB, 60/78 of the way from -60 to 18, at mid travel.
    const Row perNote[] = {
        { "filterGain", " Filter Gain", Kind::floating, -60.0f, 18.0f, 0.0f, 2.641927f, 0.0f, "+0.0 dB", Text::decibel },
        { "filterFreq", " Filter Freq ", Kind::floating, 5.0f, 20000.0f, 0.1f, 1.0f, 200.0f, "200 Hz", Text::hertz },
        { "filterQ", " Filter Q ", Kind::floating, 0.4f, 100.0f, 0.1f, 1.0f, 2.0f, "2", Text::plain },
        { "filterEnable", " Filter Enable", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "Off", Text::onOff },
        { "filterDynamic", " Dynamic Filter Enable", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "Off", Text::onOff },
        { "threshold", " Dynamic Filter Threshold", Kind::floating, -100.0f, 0.0f, 0.1f, 1.0f, -12.0f, "-12.0 dB", Text::decibel },
        { "ratio", " Compressor Ratio", Kind::floating, 0.5f, 10.1f, 0.1f, 1.0f, 2.0f, "2:1", Text::ratio },
    };

    // 9 octaves × 12 notes × 7 templates give 756 band rows, which with the 6 globals and 3 solo
    // rows makes 765.
    for (int octave = 0; octave < 9; ++octave)
    {
        for (auto* note : notes)
        {
            const auto suffix = juce::String (note) + juce::String (octave);

            // Each row is taken by value, so the template keeps its bare ID and name for the next
            // band.
            for (auto row : perNote)
            {
                row.name = suffix + row.name;
                // The suffix is appended to the ID and prefixed to the name: "filterGain" becomes
                // "filterGainC#3", and "C#3 Filter Gain" is the name.
                row.id << suffix;
                rows.push_back (row);
            }
        }
    }

    rows.push_back ({ "soloBandPassFrequency", "Solo BandPass Frequency", Kind::floating, 5.0f, 20000.0f, 0.1f, 1.0f, 440.0f, "440 Hz", Text::hertz });
    rows.push_back ({ "soloBandPassQ", "Solo BandPass Q", Kind::floating, 0.4f, 100.0f, 0.1f, 1.0f, 1.0f, "1", Text::plain });
    // The decibel writer gives this gain's default of 1 as "+1.0 dB", even though its range is 0
    // to 4.
    rows.push_back ({ "soloBandPassGain", "Solo BandPass Gain", Kind::floating, 0.0f, 4.0f, 0.1f, 1.0f, 1.0f, "+1.0 dB", Text::decibel });
    return rows;
}

// The float check comes first, then the int check. Anything else must be a bool; otherwise a
// failure naming the ID is recorded, and toggle is still returned so the caller's comparison goes
// on.
Kind kindOf (juce::RangedAudioParameter& p)
{
    if (dynamic_cast<juce::AudioParameterFloat*> (&p) != nullptr)
        return Kind::floating;

    if (dynamic_cast<juce::AudioParameterInt*> (&p) != nullptr)
        return Kind::integer;

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&p), nullptr) << p.getParameterID();
    return Kind::toggle;
}

// The value the typed text gives, after the parameter clamps and snaps it.
float valueForText (juce::RangedAudioParameter& p, const juce::String& text)
{
    // getValueForText returns a normalised value, and convertFrom0to1 maps it back through the
    // range with its interval. For example, "440.123" on tuneFreq gives 440.1.
    return p.convertFrom0to1 (p.getValueForText (text));
}

class ParameterLayoutTest : public ::testing::Test
{
protected:
    // Looks the ID up in the processor's parameter state and records a failure naming the ID when
    // nothing is found.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    LayoutHostProcessor processor;
    // Rebuilt with each fixture, in the same host order as the layout.
    const std::vector<Row> expected = expectedParameters();
};

//==============================================================================
TEST_F (ParameterLayoutTest, EveryParameterHasItsIdNameClassRangeAndDefaultInHostOrder)
{
    // Both sizes are asserted before the loop, so neither the table nor parameterAt is indexed
    // past its end.
    ASSERT_EQ ((int) expected.size(), numParameters);
    ASSERT_EQ (processor.getParameters().size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE ("host index " + std::to_string (i));
        const auto& row = expected[(size_t) i];
        auto& p = processor.parameterAt (i);

        EXPECT_EQ (p.getParameterIndex(), i);
        EXPECT_EQ (p.getParameterID(), row.id);
        EXPECT_EQ (p.getName (1024), row.name);
        EXPECT_EQ (kindOf (p), row.kind);

        const auto& range = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // Skew is compared with a tolerance because the band-gain skew comes out of a logarithm.
        EXPECT_NEAR (range.skew, row.skew, 1.0e-6f);
        EXPECT_FALSE (range.symmetricSkew);

        // The default is compared in plain units. getDefaultValue is normalised, so
        // convertFrom0to1 is needed to compare it with the table's defaultValue.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), row.defaultValue, 1.0e-4f);
        EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue());
        // A maximum length of 0 is passed; ValueText shows that the writers ignore the length.
        EXPECT_EQ (p.getText (p.getDefaultValue(), 0), row.defaultText);

        EXPECT_EQ (p.getVersionHint(), 0);
        EXPECT_EQ (p.getLabel(), juce::String());
        EXPECT_EQ (p.getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_FALSE (p.isMetaParameter());
        EXPECT_FALSE (p.isOrientationInverted());
    }
}

TEST_F (ParameterLayoutTest, ParameterTreeRegistersEveryParameterUnderItsIdInLayoutOrder)
{
    const auto& registered = processor.getParameters();
    ASSERT_EQ (registered.size(), numParameters);

    // The tree is flat: no groups between the host and the 765 entries.
    EXPECT_EQ (processor.getParameterTree().getSubgroups (false).size(), 0);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& id = expected[(size_t) i].id;
        SCOPED_TRACE (id);

        // A lookup by ID lands on the parameter at the same host index: IDs are unique.
        EXPECT_EQ (processor.parameters.getParameter (id), registered[i]);
        EXPECT_NE (processor.parameters.getRawParameterValue (id), nullptr);
        // The state tree holds one child per parameter, found through its "id" property.
        EXPECT_TRUE (processor.parameters.state.getChildWithProperty ("id", id).isValid());
    }
}

TEST_F (ParameterLayoutTest, SpotChecksAtBandBoundaries)
{
    // Indices follow 6 + 7 * band + position. C#3 is band 37, so 6 + 259 + 1 = 266 is
    // filterFreqC#3. A4 is band 57, giving 405. B8 is band 107, and its ratio, at position 6,
    // lands on 761. The solo rows follow at 762 to 764.
    const struct
    {
        int index;
        const char* id;
        const char* name;
    } cases[] = {
        { 6, "filterGainC0", "C0 Filter Gain" },
        { 13, "filterGainC#0", "C#0 Filter Gain" },
        { 6 + 7 * 37 + 1, "filterFreqC#3", "C#3 Filter Freq " },
        { 6 + 7 * 37 + 2, "filterQC#3", "C#3 Filter Q " },
        { 405, "filterGainA4", "A4 Filter Gain" },
        { 761, "ratioB8", "B8 Compressor Ratio" },
        { 762, "soloBandPassFrequency", "Solo BandPass Frequency" },
        { 764, "soloBandPassGain", "Solo BandPass Gain" },
    };

    for (const auto& c : cases)
    {
        auto& p = processor.parameterAt (c.index);
        EXPECT_EQ (p.getParameterID(), juce::String (c.id)) << c.index;
        EXPECT_EQ (p.getName (1024), juce::String (c.name)) << c.index;
    }

    // 0 dB sits at the middle of a band gain knob's travel.
    auto& bandGain = parameter ("filterGainA4");
    // With skew s, convertFrom0to1(0.5) = -60 + 78 × 0.5^(1/s) = -60 + 78 × 60/78 = 0.
    EXPECT_NEAR (bandGain.convertFrom0to1 (0.5f), 0.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (bandGain.getNormalisableRange().skew, std::log (0.5f) / std::log (60.0f / 78.0f));
}

TEST (NoteSuffix, NamesAndOctaveDigitOfEveryBand)
{
    const char* expectedNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    for (int note = 0; note < 12; ++note)
        EXPECT_STREQ (noteNames[note], expectedNames[note]);

    const std::pair<int, const char*> cases[] = {
        { 0, "C0" }, { 11, "B0" }, { 12, "C1" }, { 13, "C#1" }, { 37, "C#3" },
        { 57, "A4" }, { 106, "A#8" }, { 107, "B8" },
    };

    // The suffix is the note name of index % 12 followed by the digit index / 12. For example, 57
    // gives "A" and 4, so "A4".
    for (auto [index, suffix] : cases)
        EXPECT_EQ (getNoteSuffix (index), juce::String (suffix)) << index;

    EXPECT_EQ (juce::String (filterGainID) + getNoteSuffix (37), "filterGainC#3");
    // 9 octaves of 12 notes.
    EXPECT_EQ (numNoteBands, 108);
}

//==============================================================================
TEST (ValueText, EachTextFunctionWritesItsUnitAndPrecision)
{
    using TextFn = juce::String (*) (float, int);

    const struct
    {
        TextFn fn;
        float value;
        const char* text;
    } cases[] = {
        { decibelText, 0.0f, "+0.0 dB" },
        { decibelText, 18.0f, "+18.0 dB" },
        { decibelText, -12.0f, "-12.0 dB" },
        { decibelText, -99.9f, "-99.9 dB" },
        { decibelText, -100.0f, "-INF dB" },
        { decibelText, -60.0f, "-60.0 dB" },
        { decibelText, 1.0f, "+1.0 dB" },
        { ratioText, 10.0f, "10:1" },
        { ratioText, 10.1f, "INF" },
        { ratioText, 0.5f, "0.5:1" },
        { ratioText, 2.0f, "2:1" },
        { hertzText, 440.0f, "440 Hz" },
        { hertzText, 5.0f, "5 Hz" },
        { hertzText, 20000.0f, "20000 Hz" },
        { hertzText, 440.1f, "440.1 Hz" },
        { hertzText, 19999.9f, "19999.9 Hz" },
        { plainText, 2.0f, "2" },
        { plainText, 0.7f, "0.7" },
    };

    // Each writer gets a maximum length of 0. The decibel writer shows its floor of -100 as
    // "-INF", and the ratio writer shows its top of 10.1 as "INF".
    for (const auto& c : cases)
        EXPECT_EQ (c.fn (c.value, 0), juce::String (c.text)) << c.value;

    EXPECT_EQ (octaveText (4, 0), "C4");
    EXPECT_EQ (octaveText (0, 0), "C0");

    // The maximum length is not a truncation request.
    EXPECT_EQ (decibelText (-12.0f, 2), "-12.0 dB");
}

//==============================================================================
struct TypedText
{
    const char* id;
    const char* text;
    float value;
};

// Every kind of text the plug-in shows, typed back into the parameter that shows it.
TEST_F (ParameterLayoutTest, ShownTextsReadBackToTheirValues)
{
    // "-INF dB" reads as -100, which then clamps to each range's minimum: -100 for the global
    // gains and the thresholds, and -60 for a band gain.
    const TypedText cases[] = {
        { "inputGain", "+3.0 dB", 3.0f },
        { "inputGain", "+0.0 dB", 0.0f },
        { "inputGain", "+18.0 dB", 18.0f },
        { "inputGain", "-INF dB", -100.0f },
        { "outputGain", "-INF dB", -100.0f },
        { "thresholdC0", "-INF dB", -100.0f },
        { "thresholdC0", "-12.0 dB", -12.0f },
        { "filterGainB8", "-INF dB", -60.0f }, // below the band's range: its minimum
        { "filterGainB8", "-60.0 dB", -60.0f },
        { "filterGainB8", "+3.0 dB", 3.0f },
        { "soloBandPassGain", "+1.0 dB", 1.0f },
        { "ratioA4", "INF", 10.1f },
        { "ratioA4", "10:1", 10.0f },
        { "ratioA4", "2:1", 2.0f },
        { "ratioA4", "0.5:1", 0.5f },
        { "octave", "C4", 4.0f },
        { "octave", "C0", 0.0f },
        { "octave", "C8", 8.0f },
        { "tuneFreq", "440 Hz", 440.0f },
        { "tuneFreq", "440.1 Hz", 440.1f },
        { "filterFreqC#3", "20000 Hz", 20000.0f },
        { "filterFreqC#3", "5 Hz", 5.0f },
        { "soloBandPassFrequency", "440 Hz", 440.0f },
        { "filterQC0", "2", 2.0f },
        { "filterQC0", "0.7", 0.7f },
        { "soloBandPassQ", "1", 1.0f },
        { "filterEnableC0", "On", 1.0f },
        { "filterEnableC0", "Off", 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (valueForText (parameter (c.id), c.text), c.value, 1.0e-3f) << c.id << " \"" << c.text << "\"";
}

TEST_F (ParameterLayoutTest, TypedTextsFollowTheNumberReadingRules)
{
    // Numbers end at the first character that cannot continue them, and no digits read as 0; the
    // range's clamp and snap are applied after that. For example, "abc" on ratioC0 reads as 0,
    // which clamps to 0.5.
    const TypedText cases[] = {
        { "inputGain", "-12.5 dB", -12.5f },
        { "inputGain", "1,5", 1.0f },       // the comma ends the number
        { "inputGain", " 3", 3.0f },        // a leading blank
        { "inputGain", "+3 dB", 3.0f },
        { "inputGain", "abc", 0.0f },       // no digits
        { "inputGain", "", 0.0f },
        { "inputGain", "-", 0.0f },
        { "inputGain", "99", 18.0f },       // clamped to the range
        { "inputGain", "-12.3.4", -12.3f }, // a second point ends the number
        { "inputGain", "-inf", -100.0f },
        { "filterGainC0", "-7.25", -7.25f }, // band gains are continuous
        { "ratioC0", "abc", 0.5f },         // 0, clamped to the lowest ratio
        { "ratioC0", "inf", 10.1f },
        { "ratioC0", "3.04", 3.0f },        // snapped to the 0.1 interval
        { "thresholdC0", "abc", 0.0f },
        { "thresholdC0", "-150", -100.0f },
        { "tuneFreq", "440.123", 440.1f },  // snapped to the 0.1 interval
        { "tuneFreq", "abc", 300.0f },
        { "filterFreqC0", "1e5", 5.0f },    // the exponent is not part of the number
        { "soloBandPassGain", "-INF dB", 0.0f },
        { "octave", "7.9", 7.0f },          // truncated toward zero
        { "octave", "4", 4.0f },
        { "octave", "abc", 0.0f },
        { "octave", "12", 8.0f },
        { "octave", "99999999999999999999", 8.0f },
        { "octave", "-99999999999999999999", 0.0f },
        { "filterQC0", "99999999999999999999999999999999999999999999999", 100.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (valueForText (parameter (c.id), c.text), c.value, 1.0e-3f) << c.id << " \"" << c.text << "\"";
}

// Whatever value a parameter holds, typing the text it shows gives the value back, within
// the precision the text is written with.
TEST_F (ParameterLayoutTest, EveryShownValueReadsBackForEveryParameter)
{
    // 101 positions, 0 to 1 in steps of 0.01, for each of the parameters.
    constexpr int steps = 100;

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = expected[(size_t) i];
        auto& p = processor.parameterAt (i);

        // Decibel texts carry one decimal; every other float sits on a 0.1 step, which its
        // text returns to; integers and switches come back exactly.
        const auto tolerance = row.text == Text::decibel ? 0.05f + 1.0e-4f
                             : row.kind == Kind::floating ? 1.0e-2f
                                                           : 0.0f;

        for (int s = 0; s <= steps; ++s)
        {
            // Going to plain units and back snaps the position onto the parameter's interval, so
            // the text written is that of a value the parameter can really hold.
            const auto normalised = p.convertTo0to1 (p.convertFrom0to1 ((float) s / (float) steps));
            // Switches are compared as 0 or 1, split at the normalised midpoint.
            const auto value = row.kind == Kind::toggle ? (normalised >= 0.5f ? 1.0f : 0.0f)
                                                        : p.convertFrom0to1 (normalised);
            const auto text = p.getText (normalised, 0);

            // The test stops at the first mismatch rather than reporting each of up to 77,265
            // checks.
            ASSERT_NEAR (valueForText (p, text), value, tolerance) << row.id << " \"" << text << "\"";
        }
    }
}

// The readers are called directly, with no range to clamp or snap. readOctave truncates toward
// zero, so "-7.9" gives -7, and a number reader meeting "-INF" with no digits gives 0.
TEST (TextReaders, ReadTheirOwnTextsWithoutARangeToHelp)
{
    const struct
    {
        std::function<float (const juce::String&)> read;
        const char* text;
        float value;
    } cases[] = {
        { readDecibels, "-INF dB", -100.0f },
        { readDecibels, "+3.0 dB", 3.0f },
        { readDecibels, "  -12.0 dB", -12.0f },
        { readDecibels, "-12,5", -12.0f },
        { readRatio, "INF", 10.1f },
        { readRatio, "10:1", 10.0f },
        { readRatio, "0.5:1", 0.5f },
        { readNumber, "440 Hz", 440.0f },
        { readNumber, "+440.1 Hz", 440.1f },
        { readNumber, "Hz", 0.0f },
        { readNumber, "-INF dB", 0.0f },
        { readNumber, "1,5", 1.0f },
        { readOctave, "C4", 4.0f },
        { readOctave, "c7", 7.0f },
        { readOctave, "-7.9", -7.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.read (c.text), c.value) << "\"" << c.text << "\"";

    // Runs of digits beyond what a float or an int holds stay finite and defined.
    const juce::String hugeNumber = juce::String::repeatedString ("9", 400);
    EXPECT_TRUE (std::isfinite (readNumber (hugeNumber)));
    EXPECT_TRUE (std::isfinite (readNumber ("-" + hugeNumber)));
    // The octave reader must not wrap on overflow: a run of nines stays above 8, and its negative
    // below 0.
    EXPECT_GT (readOctave (hugeNumber), 8);
    EXPECT_LT (readOctave ("-" + hugeNumber), 0);
}
} // namespace
