#include "BufferAnalyzerTestSupport.h"

#include <thread>

using namespace zentara::test;
using namespace zentara::test::display;

namespace
{
const auto flatY = yOf (1.0);

/** The column where the curve lies farthest from 0 dB, and its y there. */
std::pair<int, double> extremeOfCurve (const juce::Image& image)
{
    std::pair<int, double> extreme { -1, flatY };

    for (int x = 0; x < image.getWidth(); ++x)
        if (const auto y = curveY (image, x))
            if (std::abs (*y - flatY) > std::abs (extreme.second - flatY))
                extreme = { x, *y };

    return extreme;
}

/** The middle of the columns where the curve lies within half a pixel of y. */
double centreOfCurveAt (const juce::Image& image, double y)
{
    double sum = 0.0;
    int count = 0;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        if (const auto yHere = curveY (image, x); yHere.has_value() && std::abs (*yHere - y) < 0.5)
        {
            sum += x + 0.5;
            ++count;
        }
    }

    return count > 0 ? sum / count : -1.0;
}

//==============================================================================
// The equaliser curve

TEST (BufferAnalyzerCurve, WithEveryBandOffTheCurveIsTheFlatLineAtZeroDecibels)
{
    ProcessorWithDisplay host;

    // Gains set but switched off: a band that is off contributes nothing.
    for (const auto band : { 10, 57, 100 })
    {
        host.set (filterGainID + getNoteSuffix (band), 12.0f);
        host.set (filterEnableID + getNoteSuffix (band), 0.0f);
    }

    host.processBlocks();
    const auto image = paint (host.analyzer());

    EXPECT_NEAR (flatY, 0.369 * height, 0.2);

    // The curve runs from 10 Hz to the grid's last frequency, about 19.6 kHz.
    const auto lastX = (int) xOf (10.0 * std::pow (2000.0, 399.0 / 400.0)) - 1;

    for (int x = 0; x <= lastX; ++x)
    {
        const auto y = curveY (image, x);
        ASSERT_TRUE (y.has_value()) << "no curve at x = " << x;
        EXPECT_NEAR (*y, flatY, 0.75) << "x = " << x;
    }
}

TEST (BufferAnalyzerCurve, OneBandDrawsItsBellAtItsFrequencyWithItsGain)
{
    struct Case { int band; float gainDb; float q; };
    const Case cases[] = {
        { 57, 12.0f, 2.0f },     // A4 at +12 dB: the top edge
        { 33, 6.0f, 4.0f },      // A2
        { 81, -12.0f, 2.0f },    // A6, a cut
        { 3, 9.0f, 8.0f },       // D#0, narrow, near the left edge
    };

    for (const auto& c : cases)
    {
        ProcessorWithDisplay host;
        host.boostBand (c.band, c.gainDb, c.q);
        host.processBlocks();

        const auto image = paint (host.analyzer());
        const auto y = extremeOfCurve (image).second;

        // The bell is symmetric in log frequency: its top is centred on the band.
        EXPECT_NEAR (centreOfCurveAt (image, y), xOf (noteFrequency (c.band)), 2.0) << "band " << c.band;
        EXPECT_NEAR (decibelsAt (y), c.gainDb, 0.5) << "band " << c.band;
    }
}

TEST (BufferAnalyzerCurve, TheCurveOfSeveralBandsIsTheProductOfTheirResponses)
{
    // Neighbouring bands overlap, so at every column their gains in dB add up.
    const std::pair<int, float> bands[] = { { 45, 6.0f }, { 47, 4.0f }, { 50, -5.0f } };

    std::vector<juce::Image> alone;
    for (const auto& [band, gainDb] : bands)
    {
        ProcessorWithDisplay host;
        host.boostBand (band, gainDb, 1.0f);
        host.processBlocks();
        alone.push_back (paint (host.analyzer()));
    }

    ProcessorWithDisplay host;
    for (const auto& [band, gainDb] : bands)
        host.boostBand (band, gainDb, 1.0f);
    host.processBlocks();
    const auto together = paint (host.analyzer());

    for (int x = (int) xOf (40.0); x < (int) xOf (1000.0); x += 7)
    {
        double sum = 0.0;
        for (const auto& image : alone)
            sum += decibelsAt (*curveY (image, x));

        EXPECT_NEAR (decibelsAt (*curveY (together, x)), sum, 0.3) << "x = " << x;
    }
}

TEST (BufferAnalyzerCurve, SoloDrawsOnlyTheBandPassScaledByTheSoloedBandsGain)
{
    struct Case { float soloedGainDb; };
    const Case cases[] = { { 6.0f }, { 0.0f }, { -9.0f } };

    for (const auto& c : cases)
    {
        ProcessorWithDisplay host;
        host.boostBand (57, c.soloedGainDb, 2.0f);
        host.boostBand (30, 12.0f, 2.0f);        // loud elsewhere, but not soloed
        host.processor.soloNote = 57;
        host.processor.soloOn = true;
        host.processBlocks (24);

        const auto image = paint (host.analyzer());

        // The band-pass passes its centre at unity: the peak is the soloed band's gain.
        double peakY = height;
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto y = curveY (image, x); y.has_value() && *y < peakY)
                peakY = *y;

        EXPECT_NEAR (centreOfCurveAt (image, peakY), xOf (440.0), 2.0) << c.soloedGainDb;
        EXPECT_NEAR (decibelsAt (peakY), c.soloedGainDb, 0.5) << c.soloedGainDb;

        // Far from the centre the band-pass shuts: at 20 Hz, and at the other band's boost.
        EXPECT_LT (decibelsAt (*curveY (image, (int) xOf (20.0))), c.soloedGainDb - 20.0);
        EXPECT_LT (decibelsAt (*curveY (image, (int) xOf (noteFrequency (30)))), c.soloedGainDb - 6.0);
    }
}

TEST (BufferAnalyzerCurve, TheCurveFollowsTheBandsAsTheyChange)
{
    ProcessorWithDisplay host;
    host.boostBand (57, 9.0f);
    host.processBlocks();
    EXPECT_NEAR (decibelsAt (extremeOfCurve (paint (host.analyzer())).second), 9.0, 0.5);

    host.set (filterGainID + getNoteSuffix (57), -6.0f);
    host.processBlocks();
    EXPECT_NEAR (decibelsAt (extremeOfCurve (paint (host.analyzer())).second), -6.0, 0.5);

    // Switched off, the band leaves the curve at once, while its sound still ramps to unity.
    host.set (filterEnableID + getNoteSuffix (57), 0.0f);
    EXPECT_NEAR (extremeOfCurve (paint (host.analyzer())).second, flatY, 0.75) << "switched off: flat";
    host.processBlocks();
    EXPECT_NEAR (extremeOfCurve (paint (host.analyzer())).second, flatY, 0.75) << "switched off: flat";
}

//==============================================================================
// Grid and labels

struct OctaveGridExpectation
{
    double tuning;
    juce::StringArray frequencyLabels;
    juce::StringArray upperMarkLabels;
};

/** Checks the octave lines, the upper marks and every label of the grid at one tuning,
    with octave 4 selected and a band of octave 2 switched on. */
void checkOctaveGrid (const juce::Image& image, const OctaveGridExpectation& expected)
{
    const auto black = juce::Colours::black;
    const auto grey = black.overlaidWith (juce::Colour (0x80ffffff));
    const auto orange = juce::Colour (0xccffa500);
    const auto cyan = juce::Colour (0xcc00ffff);
    const auto highlight = black.overlaidWith (juce::Colour (0x3300ffff));
    const auto markColour = juce::Colour (0x4c00ffff);
    constexpr int selected = 4;
    constexpr int emptyRow = 120;   // no level line, label or curve crosses it

    std::vector<int> lineColumns;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto c = image.getPixelAt (x, emptyRow);
        if (differs (c, black, 2) && differs (c, highlight, 2))
            lineColumns.push_back (x);
    }

    std::vector<std::pair<double, juce::Colour>> expectedLines;

    for (int k = 0; k < 9; ++k)
    {
        const auto x = xOf (octaveC (k, expected.tuning));
        const auto onHighlight = k == selected;
        const auto colour = (k == selected || k == selected + 1) ? orange : juce::Colour (0x80ffffff);
        expectedLines.emplace_back (x, (onHighlight ? highlight : black).overlaidWith (colour));

        const auto labelX = (int) (x + 3.0);
        const auto nameColour = k == selected ? orange : (k == 2 ? cyan : juce::Colour (0x80ffffff));
        const auto frequencyColour = k == selected ? orange : juce::Colour (0x80ffffff);

        EXPECT_EQ (labelMismatches (image, "C" + juce::String (k), { labelX, 1, 20, 10 }, nameColour), 0) << "C" << k;
        EXPECT_EQ (labelMismatches (image, expected.frequencyLabels[k], { labelX, height - 10, 40, 10 }, frequencyColour), 0)
            << expected.frequencyLabels[k];
    }

    const auto f1 = std::round (2.0 * octaveC (8, expected.tuning));
    for (const auto f : { f1, 2.0 * f1 })
    {
        const auto x = xOf (f);
        expectedLines.emplace_back (x, black.overlaidWith (markColour));
        const auto label = expected.upperMarkLabels[f == f1 ? 0 : 1];
        EXPECT_EQ (labelMismatches (image, label, { (int) (x + 2.0), height - 15, 45, 15 }, markColour), 0) << label;
    }

    ASSERT_EQ (lineColumns.size(), expectedLines.size());
    std::sort (expectedLines.begin(), expectedLines.end(), [] (auto& a, auto& b) { return a.first < b.first; });

    for (size_t i = 0; i < lineColumns.size(); ++i)
    {
        EXPECT_NEAR (lineColumns[i], expectedLines[i].first, 1.0);
        EXPECT_FALSE (differs (image.getPixelAt (lineColumns[i], emptyRow), expectedLines[i].second, 2)) << "line at " << lineColumns[i];
    }

    // The selected octave is tinted from its C to the next.
    const auto tinted = image.getPixelAt ((int) ((xOf (octaveC (4, expected.tuning)) + xOf (octaveC (5, expected.tuning))) / 2.0), emptyRow);
    EXPECT_FALSE (differs (tinted, highlight, 2));
}

TEST (BufferAnalyzerGrid, OctaveLinesAndLabelsFollowTheTuning)
{
    ProcessorWithDisplay host;
    host.set ("octave", 4.0f);
    host.set (filterEnableID + getNoteSuffix (29), 1.0f);   // F2: octave 2's name turns cyan

    const OctaveGridExpectation at440 { 440.0,
                                        { "16 Hz", "32 Hz", "65 Hz", "130 Hz", "261 Hz", "523 Hz", "1046 Hz", "2093 Hz", "4186 Hz" },
                                        { "8372 Hz", "16744 Hz" } };
    const OctaveGridExpectation at432 { 432.0,
                                        { "16 Hz", "32 Hz", "64 Hz", "128 Hz", "256 Hz", "513 Hz", "1027 Hz", "2054 Hz", "4109 Hz" },
                                        { "8220 Hz", "16440 Hz" } };
    {
        SCOPED_TRACE ("440 Hz");
        checkOctaveGrid (paint (host.analyzer()), at440);
    }

    // A tuning change reaches the very next paint.
    host.set ("tuneFreq", 432.0f);
    {
        SCOPED_TRACE ("432 Hz");
        checkOctaveGrid (paint (host.analyzer()), at432);
    }

    // Also when the host automates the tuning on its own thread.
    std::thread automation ([&host] { host.set ("tuneFreq", 440.0f); });
    automation.join();
    {
        SCOPED_TRACE ("440 Hz again");
        checkOctaveGrid (paint (host.analyzer()), at440);
    }

    // And the tables come with the component when it changes size.
    host.analyzer().setSize (width / 2, height);
    EXPECT_NEAR (host.analyzer().getOctaveX (4), xOf (octaveC (4), width / 2), 0.01);
}

TEST (BufferAnalyzerGrid, LevelLinesAndLabelsSitAtTheirLevels)
{
    ProcessorWithDisplay host;
    const auto image = paint (host.analyzer());
    const auto lineColour = juce::Colours::black.overlaidWith (juce::Colour (0x99ffa500));
    constexpr int column = 40;   // left of every octave line, right of the labels

    const std::pair<float, const char*> levels[] = { { 6.0f, "6" }, { 0.0f, "0" }, { -12.0f, "-12" }, { -24.0f, "-24" }, { -48.0f, "-48" } };

    for (const auto& [db, label] : levels)
    {
        const auto y = (int) yOf (std::pow (10.0, db / 20.0));

        if (db != 0.0f)   // the flat curve covers the 0 dB line
        {
            EXPECT_FALSE (differs (image.getPixelAt (column, y), lineColour, 2)) << label;
        }

        EXPECT_EQ (labelMismatches (image, label, { 2, y, 30, 15 }, juce::Colour (0x99ffa500)), 0) << label;
    }

    // The check can tell labels apart.
    EXPECT_GT (labelMismatches (image, "-13", { 2, (int) yOf (std::pow (10.0, -12.0 / 20.0)), 30, 15 }, juce::Colour (0x99ffa500)), 0);
}

TEST (BufferAnalyzerGrid, TheTopOctaveIsTintedUpToTwiceItsFrequency)
{
    ProcessorWithDisplay host;
    host.set ("octave", 8.0f);
    const auto image = paint (host.analyzer());
    const auto highlight = juce::Colours::black.overlaidWith (juce::Colour (0x3300ffff));

    const auto left = xOf (octaveC (8)), right = xOf (2.0 * octaveC (8));
    EXPECT_FALSE (differs (image.getPixelAt ((int) left + 2, 120), highlight, 2));
    EXPECT_FALSE (differs (image.getPixelAt ((int) right - 2, 120), highlight, 2));
    EXPECT_EQ (image.getPixelAt ((int) right + 3, 120), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt ((int) left - 3, 120), juce::Colours::black);
}

//==============================================================================
// Pointer

TEST (BufferAnalyzerPointer, HoveringNamesTheNoteUnderThePointer)
{
    ProcessorWithDisplay host;
    auto& analyzer = host.analyzer();

    struct Case { int x; juce::String expected; };
    std::vector<Case> cases;

    // A quarter tone above each note lies in the middle of its slot.
    for (const auto octave : { 0, 3, 4, 8 })
        for (const auto note : { 0, 1, 2, 9, 11 })
            cases.push_back ({ juce::roundToInt (xOf (octaveC (octave) * std::pow (2.0, (note + 0.5) / 12.0))), noteNames[note] });

    cases.push_back ({ juce::roundToInt (xOf (440.0 * std::pow (2.0, 0.5 / 12.0))), "A" });
    cases.push_back ({ juce::roundToInt (xOf (octaveC (0))) - 3, {} });   // left of C0
    cases.push_back ({ 1, {} });
    cases.push_back ({ juce::roundToInt (xOf (octaveC (9))) + 3, {} });   // right of the last octave
    cases.push_back ({ width - 1, {} });

    for (const auto& c : cases)
    {
        analyzer.mouseMove (mouseAt (analyzer, 0));   // a known state first: nothing shown
        analyzer.mouseMove (mouseAt (analyzer, c.x));
        EXPECT_EQ (analyzer.getHoverText(), c.expected) << "x = " << c.x;
    }
}

TEST (BufferAnalyzerPointer, TheHoverBoxShowsTheNoteNameAtThePointerUntilItLeavesTheOctaves)
{
    ProcessorWithDisplay host;
    auto& analyzer = host.analyzer();
    const auto x = juce::roundToInt (xOf (440.0 * std::pow (2.0, 0.5 / 12.0)));
    constexpr int y = 120;

    analyzer.mouseMove (mouseAt (analyzer, x, y));
    auto image = paint (analyzer);

    // A white 30 x 15 box with a black outline at the pointer, and dark text inside.
    EXPECT_EQ (image.getPixelAt (x, y), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (x + 29, y + 14), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (x + 2, y + 2), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (x + 27, y + 12), juce::Colours::white);

    int ink = 0;
    for (int dy = 2; dy < 13; ++dy)
        for (int dx = 2; dx < 28; ++dx)
            ink += image.getPixelAt (x + dx, y + dy).getBrightness() < 0.5f ? 1 : 0;
    EXPECT_GT (ink, 5) << "the name is drawn";

    analyzer.mouseMove (mouseAt (analyzer, width - 2, y));
    image = paint (analyzer);
    EXPECT_NE (image.getPixelAt (x + 2, y + 2), juce::Colours::white);
    EXPECT_NE (image.getPixelAt (width - 1, y + 2), juce::Colours::white);
}

/** What the host hears of one parameter: gestures and values. */
struct HostRecorder : juce::AudioProcessorListener
{
    HostRecorder (juce::AudioProcessor& p, int index) : processor (p), parameterIndex (index) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (index == parameterIndex)
            events.add ("value " + juce::String (value, 4));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (index == parameterIndex)
            events.add ("begin");
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (index == parameterIndex)
            events.add ("end");
    }

    juce::AudioProcessor& processor;
    int parameterIndex;
    juce::StringArray events;
};

juce::StringArray gestureSelecting (int octave)
{
    return { "begin", "value " + juce::String (octave / 8.0f, 4), "end" };
}

TEST (BufferAnalyzerPointer, ClickingSelectsTheOctaveUnderThePointerInsideAGesture)
{
    ProcessorWithDisplay host;
    auto& analyzer = host.analyzer();
    HostRecorder heard (host.processor, host.processor.parameters.getParameter ("octave")->getParameterIndex());

    struct Case { int x; int expected; };
    std::vector<Case> cases {
        { 2, 0 },
        { juce::roundToInt (xOf (octaveC (1))) - 2, 0 },   // left of C1
        { juce::roundToInt (xOf (octaveC (8))) + 2, 8 },   // right of C8
        { width - 1, 8 },
    };

    for (int k = 1; k <= 7; ++k)
        cases.push_back ({ juce::roundToInt (xOf (octaveC (k) * std::sqrt (2.0))), k });

    for (const auto& c : cases)
    {
        host.set ("octave", c.expected == 5 ? 2.0f : 5.0f);
        heard.events.clear();

        analyzer.mouseDown (mouseAt (analyzer, c.x, 100, true));

        EXPECT_EQ (host.processor.parameters.getRawParameterValue ("octave")->load(), (float) c.expected) << "x = " << c.x;
        EXPECT_EQ (heard.events, gestureSelecting (c.expected)) << "x = " << c.x;
    }
}

TEST (BufferAnalyzerPointer, AClickOnAnOctaveBoundaryChangesNothingButStillSendsAGesture)
{
    ProcessorWithDisplay host;
    auto& analyzer = host.analyzer();
    HostRecorder heard (host.processor, host.processor.parameters.getParameter ("octave")->getParameterIndex());

    // A click lands exactly on a C only where that C falls on a whole pixel: find a
    // tuning and width for which the display's C3 does.
    const std::pair<float, int> candidates[] = { { 345.0f, 1084 }, { 345.0f, 1355 }, { 345.0f, 813 }, { 326.2f, 910 },
                                                 { 391.8f, 1130 }, { 317.9f, 1225 }, { 300.7f, 1499 } };
    int boundary = -1;

    for (const auto& [tuning, w] : candidates)
    {
        host.set ("tuneFreq", tuning);
        analyzer.setSize (w, height);
        const auto x = analyzer.getOctaveX (3);

        if (x == std::floor (x))
        {
            boundary = (int) x;
            break;
        }
    }

    ASSERT_GE (boundary, 0) << "no tuning and width put C3 on a whole pixel";

    host.set ("octave", 6.0f);
    heard.events.clear();
    analyzer.mouseDown (mouseAt (analyzer, boundary, 100, true));

    EXPECT_EQ (host.processor.parameters.getRawParameterValue ("octave")->load(), 6.0f)
        << "boundary " << boundary << " width " << analyzer.getWidth() << " C3 at " << analyzer.getOctaveX (3) - 332.0f;
    EXPECT_EQ (heard.events.joinIntoString (","), gestureSelecting (6).joinIntoString (","));

    // One pixel to either side selects the octaves that meet there.
    analyzer.mouseDown (mouseAt (analyzer, boundary - 1, 100, true));
    EXPECT_EQ (host.processor.parameters.getRawParameterValue ("octave")->load(), 2.0f);
    analyzer.mouseDown (mouseAt (analyzer, boundary + 1, 100, true));
    EXPECT_EQ (host.processor.parameters.getRawParameterValue ("octave")->load(), 3.0f);
}

//==============================================================================
// Spectra

/** A sine that completes a whole number of periods in every analysis frame. */
juce::AudioBuffer<float> binSine (int bin, float peak, double rate, int numSamples)
{
    juce::AudioBuffer<float> signal (1, numSamples);
    double phase = 0.0;
    fillSine (signal, bin * rate / BufferAnalyzer::BandFFT::fftSize, rate, peak, phase);
    return signal;
}

void feed (BufferAnalyzer::BandFFT& analysis, const juce::AudioBuffer<float>& signal)
{
    for (int start = 0; start < signal.getNumSamples(); start += 512)
    {
        const juce::AudioBuffer<float> block (const_cast<float* const*> (signal.getArrayOfReadPointers()), 1, start,
                                              juce::jmin (512, signal.getNumSamples() - start));
        analysis.addAudioData (block, 1, block.getNumSamples());
    }
}

class BufferAnalyzerSpectra : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.set ("octave", 8.0f);   // keep the tint away from the columns looked at
    }

    /** Input: a full-scale sine on bin 4. Output: a quieter sine on bin 4 and a full-scale
        one on bin 8. */
    void feedBothAnalyses()
    {
        constexpr int numSamples = 8192;
        feed (host.analyzer().inputAnalysis, binSine (4, 1.0f, host.sampleRate, numSamples));

        auto output = binSine (4, 0.25f, host.sampleRate, numSamples);
        output.addFrom (0, 0, binSine (8, 1.0f, host.sampleRate, numSamples), 0, 0, numSamples);
        feed (host.analyzer().outputAnalysis, output);

        ASSERT_TRUE (pumpUntil ([this]
                                {
                                    auto& a = host.analyzer();
                                    return std::abs (a.inputAnalysis.getAverage (4) - 1.0f) < 0.01f
                                        && std::abs (a.outputAnalysis.getAverage (4) - 0.25f) < 0.01f
                                        && std::abs (a.outputAnalysis.getAverage (8) - 1.0f) < 0.01f;
                                },
                                3000));
    }

    juce::Colour frontFill (int x, juce::uint8 alpha) const
    {
        const juce::ColourGradient gradient (juce::Colour (0xff0064ff), 0.0f, 0.0f, juce::Colour (0xffff6464), (float) width, 0.0f, false);
        return gradient.getColourAtPosition ((x + 0.5) / width).withAlpha (alpha);
    }

    ProcessorWithDisplay host;
    const juce::Colour black = juce::Colours::black, grey { 0xff555555 };
    const int bin4 = (int) xOf (4 * 44100.0 / 2048), bin8 = (int) xOf (8 * 44100.0 / 2048);
};

TEST_F (BufferAnalyzerSpectra, NoSpectrumIsDrawnBeforeDataArrives)
{
    // Without data every spectrum lies on the bottom edge: whichever is shown, the
    // display looks the same above it. Once data arrives, it does not.
    auto imagesDifferAboveTheBottomRow = [this]
    {
        std::vector<juce::Image> images;

        for (const auto both : { 0.0f, 1.0f })
        {
            for (const auto input : { 0.0f, 1.0f })
            {
                host.set ("bothSpectrum", both);
                host.set ("inputSpectrum", input);
                images.push_back (paint (host.analyzer()));
            }
        }

        for (const auto& image : images)
            for (int y = 0; y < height - 1; ++y)
                for (int x = 0; x < width; ++x)
                    if (image.getPixelAt (x, y) != images.front().getPixelAt (x, y))
                        return true;

        return false;
    };

    EXPECT_FALSE (imagesDifferAboveTheBottomRow());
    feedBothAnalyses();
    EXPECT_TRUE (imagesDifferAboveTheBottomRow());
}

TEST_F (BufferAnalyzerSpectra, TheSwitchesChooseWhichSpectrumIsInFrontOrAlone)
{
    feedBothAnalyses();

    // Rows: 120 lies under the input's bin-4 peak only; 165 under both bin-4 peaks.
    struct Case { bool both, input; juce::Colour inputOnly, overlap, outputOnly; };
    const Case cases[] = {
        { true, false, grey, grey.overlaidWith (frontFill (bin4, 0xb2)), black.overlaidWith (frontFill (bin8, 0xb2)) },
        { true, true, black.overlaidWith (frontFill (bin4, 0xb2)), grey.overlaidWith (frontFill (bin4, 0xb2)), grey },
        { false, false, black, black.overlaidWith (frontFill (bin4, 0xe6)), black.overlaidWith (frontFill (bin8, 0xe6)) },
        { false, true, black.overlaidWith (frontFill (bin4, 0xe6)), black.overlaidWith (frontFill (bin4, 0xe6)), black },
    };

    for (const auto& c : cases)
    {
        host.set ("bothSpectrum", c.both ? 1.0f : 0.0f);
        host.set ("inputSpectrum", c.input ? 1.0f : 0.0f);
        const auto image = paint (host.analyzer());
        const auto trace = juce::String ("both ") + (c.both ? "on" : "off") + ", input " + (c.input ? "on" : "off");

        const std::tuple<juce::Point<int>, juce::Colour, const char*> checks[] = { { { bin4, 120 }, c.inputOnly, "input only" },
                                                                                  { { bin4, 165 }, c.overlap, "both" },
                                                                                  { { bin8, 120 }, c.outputOnly, "output only" } };

        for (const auto& [at, expected, where] : checks)
        {
            const auto actual = image.getPixelAt (at.x, at.y);
            EXPECT_FALSE (differs (actual, expected, 4)) << trace << ", " << where << ": " << actual.toDisplayString (false)
                                                         << " instead of " << expected.toDisplayString (false);
        }
    }
}

TEST_F (BufferAnalyzerSpectra, ASpectrumFallsAwayOnceSilenceArrives)
{
    feedBothAnalyses();
    host.set ("inputSpectrum", 1.0f);
    EXPECT_FALSE (differs (paint (host.analyzer()).getPixelAt (bin4, 120), black.overlaidWith (frontFill (bin4, 0xb2)), 4));

    juce::AudioBuffer<float> silence (1, 8192);
    silence.clear();
    feed (host.analyzer().inputAnalysis, silence);
    ASSERT_TRUE (pumpUntil ([this] { return host.analyzer().inputAnalysis.getAverage (4) < 1.0e-6f; }, 10000));

    // A falling level sinks by one pixel per paint, so the peak takes a while to go.
    EXPECT_NE (paint (host.analyzer()).getPixelAt (bin4, 120), black);

    for (int i = 0; i < height; ++i)
        paint (host.analyzer());

    const auto image = paint (host.analyzer());
    EXPECT_EQ (image.getPixelAt (bin4, 120), black);
    EXPECT_EQ (image.getPixelAt (bin4, 165), grey) << "the output stays, behind";
}

//==============================================================================
// Life cycle and threads

TEST (BufferAnalyzerLifecycle, PaintsBeforeItsFirstResizeAndLeavesTheParameterTreeWhenDestroyed)
{
    ZuboAudioProcessor processor;

    {
        BufferAnalyzer display (processor.parameters, processor.noteFilters, processor.soloFilter, processor.soloOn, processor.soloNote);

        // The tables hold the initial tuning's octaves before the display has a size.
        EXPECT_NEAR (display.getOctaveFrequency (0), 16.35, 0.01);
        EXPECT_NEAR (display.getOctaveFrequency (8), 4186.0, 0.1);

        juce::Image image (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        display.cachedImagePaint (g, image.getBounds());
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0xff);

        processor.parameters.getParameter ("tuneFreq")->setValueNotifyingHost (0.2f);
        display.cachedImagePaint (g, image.getBounds());
        EXPECT_NEAR (display.getOctaveFrequency (4), octaveC (4, 360.0), 0.01);
    }

    // Parameter changes after the display is gone reach no listener of it (an address
    // sanitizer build reports a use after free otherwise).
    for (const auto* id : { "tuneFreq", "octave", "inputSpectrum", "bothSpectrum" })
        processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);
}

TEST (BufferAnalyzerThreads, ParameterChangesFromAnotherThreadWhilePainting)
{
    ProcessorWithDisplay host;
    std::atomic<bool> stop { false };

    std::thread automation ([&]
                            {
                                for (int i = 0; ! stop; ++i)
                                {
                                    for (const auto* id : { "tuneFreq", "octave", "inputSpectrum", "bothSpectrum" })
                                    {
                                        auto* parameter = host.processor.parameters.getParameter (id);
                                        parameter->setValueNotifyingHost ((float) (i % 7) / 6.0f);
                                    }
                                }
                            });

    for (int i = 0; i < 60; ++i)
    {
        paint (host.analyzer());
        host.analyzer().mouseMove (mouseAt (host.analyzer(), 400));
    }

    stop = true;
    automation.join();

    // The last tuning is drawn after the thread has stopped.
    paint (host.analyzer());
    const auto tuning = host.processor.parameters.getRawParameterValue ("tuneFreq")->load();
    EXPECT_NEAR (host.analyzer().getOctaveFrequency (4), octaveC (4, tuning), 0.01);
}
} // namespace

