/*
 * Exercises NoteFilter, a bell band with a band-pass detector for its dynamic mode, driven by a
 * DspParameterHost that holds the band's parameters. The fixture builds each band in the same
 * order: construct it with the enable state, call setupForNote, call setCentreFrequency, then call
 * prepare. It then feeds the band noise or sine blocks and compares the live biquad coefficients
 * with reference peak or band-pass designs. The tests cover the enable and disable ramps and when
 * bypass starts, which parameter ids raise an update, the clamping of the dynamic gain, a
 * switch-off arriving at each processing step from another thread, low sample rates, and the
 * magnitude curve read by a display thread.
 */
#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "NoteFilter.h"

#include <atomic>
#include <thread>

namespace
{
using namespace zentara::test;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// This rate is used unless a test passes another one.
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
// The note index whose suffix the band reports as "A4" and whose centre the tests expect at 440
// Hz.
constexpr int a4 = 57;

// Holds one parameter host, a seeded generator and a running sine phase that every helper shares.
// Noise is therefore repeatable from run to run, and consecutive sineBlock calls continue the
// waveform without a jump.
class NoteFilterTest : public ::testing::Test
{
protected:
    // A band built, set up, centred on its note and prepared as the processor does it.
    std::unique_ptr<NoteFilter> makeBand (int index, double sampleRate = rate, int channels = 2)
    {
        const auto suffix = getNoteSuffix (index);
        // The first argument is true when the band's enable parameter reads 0, so a band that is
        // switched off starts bypassed.
        auto band = std::make_unique<NoteFilter> (host.get (filterEnableID + suffix) == 0.0f, host.parameters);
        // Order matters: setupForNote loads the suffix's parameters, then the centre is set, and
        // prepare runs last so it works from both.
        band->setupForNote (suffix);
        band->setCentreFrequency (noteFrequency (index));
        band->prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
        return band;
    }

    // Stereo noise from the fixture's seeded generator; each call draws fresh samples, so
    // successive blocks differ.
    juce::AudioBuffer<float> noiseBlock (int numSamples = blockSize, float peak = 0.5f)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        fillNoise (buffer, peak, random);
        return buffer;
    }

    // Continues the fixture's phase, so back-to-back blocks form one unbroken sine; each block is
    // blockSize samples at the fixture rate.
    juce::AudioBuffer<float> sineBlock (double frequency, float peak)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        fillSine (buffer, frequency, rate, peak, phase);
        return buffer;
    }

    // Processes one block; true when it came back bit-identical.
    bool processLeavesUntouched (NoteFilter& band, juce::AudioBuffer<float> buffer)
    {
        // The buffer arrives by value, so this copy is what went in and the caller's block is left
        // as it was.
        const auto input = buffer;
        processBuffer (band, buffer);
        // Finiteness is checked on every call, so a NaN or infinity fails the test even where the
        // caller discards the result.
        EXPECT_TRUE (allFinite (buffer));
        return identical (input, buffer);
    }

    static std::array<float, 5> bell (float frequency, float q, float gainFactor, double sampleRate = rate)
    {
        // The reference bell comes from JUCE's peak-filter design, normalised to five terms for
        // comparison with coefficientsOf.
        return normalised (ArrayCoefficients::makePeakFilter (sampleRate, frequency, q, gainFactor));
    }

    static std::array<float, 5> coefficients (const NoteFilter& band, int channel = 0)
    {
        // Reads the live coefficients of one channel's filter; passing channel 1 checks that the
        // second filter was updated too.
        return coefficientsOf (*band.filters[channel]->coefficients);
    }

    DspParameterHost host;
    std::mt19937 random { 42 };
    double phase = 0.0;
};

TEST_F (NoteFilterTest, SetUpLoadsTheBandsParametersAndSitsOnItsNote)
{
    // These values are set before makeBand so that setupForNote picks them up; the gain is stored
    // as a linear factor, so -6 dB becomes about 0.501.
    host.set ("filterGainA4", -6.0f);
    host.set ("filterQA4", 3.0f);
    host.set ("filterEnableA4", 1.0f);
    auto band = makeBand (a4);

    EXPECT_EQ (band->noteSuffix, "A4");
    EXPECT_FALSE (band->bypassRequested.load());
    EXPECT_FLOAT_EQ (band->gain.load(), juce::Decibels::decibelsToGain (-6.0f));
    EXPECT_FLOAT_EQ (band->qFactor.load(), 3.0f);
    // The 440 comes from setCentreFrequency on index a4, not from a frequency parameter.
    EXPECT_FLOAT_EQ (band->frequency.load(), 440.0f);
    EXPECT_TRUE (closeCoefficients (coefficients (*band), bell (440.0f, 3.0f, band->gain.load()), 1.0e-6f));

    // The detector listens where the band sits, with the band's Q.
    EXPECT_TRUE (closeCoefficients (band->detector.getCoefficients (0),
                                    normalised (ArrayCoefficients::makeBandPass (rate, 440.0f, 3.0f)), 1.0e-6f));
}

TEST_F (NoteFilterTest, ABandSwitchedOffAtConstructionIsBypassedFromTheFirstBlock)
{
    // No enable value is set, so the parameter reads 0 and the band is built bypassed.
    auto band = makeBand (a4);
    ASSERT_TRUE (band->bypassRequested.load());

    // All five blocks come back bit-identical: a band that starts off runs no ramp.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (processLeavesUntouched (*band, noiseBlock()));
}

TEST_F (NoteFilterTest, SwitchingOnLeavesOneBlockUntouchedThenRampsTheGainFromUnity)
{
    auto band = makeBand (a4);
    // The gain is raised before the enable, so the ramp heads for 12 dB; g is read after the set
    // and holds the new factor.
    host.set ("filterGainA4", 12.0f);
    const auto g = band->gain.load();
    host.set ("filterEnableA4", 1.0f);

    // The block that first sees the enable still comes back untouched; it only clears bypassed.
    EXPECT_TRUE (processLeavesUntouched (*band, noiseBlock()));
    EXPECT_FALSE (band->bypassed.load());

    for (int call = 1; call <= 3; ++call)
    {
        EXPECT_FALSE (processLeavesUntouched (*band, noiseBlock())) << "call " << call;
        // The ramp is linear over three calls from unity to g. With g about 3.981 (12 dB), call 1
        // expects about 1.994, call 2 about 2.987, and call 3 exactly g.
        const auto expectedGain = 1.0f + (g - 1.0f) * (float) call / 3.0f;
        EXPECT_TRUE (closeCoefficients (coefficients (*band), bell (440.0f, 2.0f, expectedGain), 1.0e-5f)) << "call " << call;
        // The second channel's filter follows the same ramp.
        EXPECT_TRUE (closeCoefficients (coefficients (*band, 1), bell (440.0f, 2.0f, expectedGain), 1.0e-5f)) << "call " << call;
    }

    // After the third step the ramp is finished and no update is pending.
    EXPECT_FALSE (band->needsUpdate.load());
}

TEST_F (NoteFilterTest, SwitchingOffRampsToUnityFiltersOneMoreBlockThenPassesUntouched)
{
    host.set ("filterEnableA4", 1.0f);
    host.set ("filterGainA4", 12.0f);
    auto band = makeBand (a4);
    const auto g = band->gain.load();

    // Three unchecked blocks let the band settle at its static gain before the switch-off.
    for (int i = 0; i < 3; ++i)
        processLeavesUntouched (*band, noiseBlock());

    host.set ("filterEnableA4", 0.0f);

    for (int call = 1; call <= 3; ++call)
    {
        EXPECT_FALSE (processLeavesUntouched (*band, noiseBlock())) << "call " << call;
        EXPECT_FALSE (band->bypassed.load()) << "call " << call;
        // The ramp down mirrors the ramp up: g + (1 - g) * call / 3 reaches exactly 1 on call 3.
        const auto expectedGain = g + (1.0f - g) * (float) call / 3.0f;
        EXPECT_TRUE (closeCoefficients (coefficients (*band), bell (440.0f, 2.0f, expectedGain), 1.0e-5f)) << "call " << call;
    }

    // The fourth call sets the bypass and still filters, at unity gain.
    EXPECT_FALSE (processLeavesUntouched (*band, noiseBlock()));
    EXPECT_TRUE (band->bypassed.load());
    EXPECT_TRUE (closeCoefficients (coefficients (*band), bell (440.0f, 2.0f, 1.0f), 1.0e-6f));

    // From call 5 onward the band returns every block bit-identical.
    for (int call = 5; call <= 8; ++call)
        EXPECT_TRUE (processLeavesUntouched (*band, noiseBlock())) << "call " << call;
}

TEST_F (NoteFilterTest, OnlyItsOwnIdentifiersAndTheTuningRaiseAnUpdate)
{
    host.set ("filterEnableA4", 1.0f);
    auto band = makeBand (a4);
    // One block clears any update pending from construction, so the checks below start from false.
    processLeavesUntouched (*band, noiseBlock());
    ASSERT_FALSE (band->needsUpdate.load());

    struct Case
    {
        const char* id;
        bool raisesUpdate;
    };

    const Case cases[] = {
        { "tuneFreq", true }, // the owner supplies the new centre; the band only notes it
        { "filterGainA#4", false },
        { "filterGainA", false },
        { "thresholdA4", false }, // the detector's, not the band's
        { "soloBandPassFrequency", false },
        { "inputGain", false },
        { "filterQA4", true },
    };

    for (const auto& c : cases)
    {
        // Every id gets the same value, 300; only tuneFreq and the band's own Q id raise
        // needsUpdate. Ids that differ only in their suffix, such as A#4 or a bare A, must not
        // match A4.
        band->parameterChanged (c.id, 300.0f);
        EXPECT_EQ (band->needsUpdate.load(), c.raisesUpdate) << c.id;
        // The frequency stays at 440 in every case, including tuneFreq, so the band takes no new
        // centre from the value passed.
        EXPECT_FLOAT_EQ (band->frequency.load(), 440.0f) << c.id;
        // The flag is cleared so each case is judged on its own.
        band->needsUpdate.store (false);
    }
}

TEST_F (NoteFilterTest, AZeroSampleBlockStepsTheSmoothingButRunsNoDetection)
{
    host.set ("filterEnableA4", 1.0f);
    host.set ("filterDynamicA4", 1.0f);
    auto band = makeBand (a4);
    // The gain is set after the band is built, so the change is still pending when the empty block
    // arrives.
    host.set ("filterGainA4", 6.0f);

    juce::AudioBuffer<float> empty (2, 0);
    processBuffer (*band, empty);

    // Zero samples started no detection.
    EXPECT_FALSE (band->detector.isActive());
    // The gain smoothing still advanced one step of three, so the coefficients sit at 1 + (g - 1)
    // / 3.
    EXPECT_TRUE (closeCoefficients (coefficients (*band), bell (440.0f, 2.0f, 1.0f + (band->gain.load() - 1.0f) / 3.0f), 1.0e-5f));

    auto one = noiseBlock (1);
    processBuffer (*band, one);
    // A single sample is enough to start detection.
    EXPECT_TRUE (band->detector.isActive());
}

TEST_F (NoteFilterTest, WithoutChannelsNothingStepsAndTheUpdateStaysDue)
{
    host.set ("filterEnableA4", 1.0f);
    auto band = makeBand (a4);
    // The current curve is kept to show that it is not recomputed.
    const auto before = band->magnitudes.get();

    host.set ("filterGainA4", 9.0f);
    band->prepare ({ rate, (juce::uint32) blockSize, 0 });
    // With zero channels updateFilter steps nothing, so the gain change stays pending and the
    // magnitudes are unchanged.
    band->updateFilter();

    EXPECT_TRUE (band->needsUpdate.load());
    EXPECT_EQ (band->magnitudes.get(), before);
}

TEST (NoteFilterDynamics, TheDynamicGainIsLimitedToItsRange)
{
    struct Case
    {
        float staticDb, changeDb, expected;
    };

    // Each row is a static dB, a change in dB and an expected factor. In range, the result is
    // decibelsToGain(static + change): 0 - 6 gives 0.501 and 18 + 0 gives 7.943. Outside it, the
    // result is clamped to 5e-5 and 9999, so 0 + 79.99 gives 9988.48 while 80 dB and above give
    // 9999.
    const Case cases[] = {
        { 0.0f, -6.0f, 0.5011872f },
        { 18.0f, 0.0f, 7.943282f },
        { 0.0f, -200.0f, 5.0e-5f },  // however deep
        { 0.0f, -100.0f, 5.0e-5f },  // a sum at -100 dB is silence, which posts the floor
        { -60.0f, -40.0f, 5.0e-5f },
        { 0.0f, 79.99f, 9988.48f },
        { 0.0f, 80.0f, 9999.0f },    // however high
        { 18.0f, 100.0f, 9999.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (NoteFilter::dynamicGainFor (juce::Decibels::decibelsToGain (c.staticDb), c.changeDb), c.expected, c.expected * 1.0e-5f)
            << c.staticDb << " dB moved by " << c.changeDb << " dB";
}

TEST_F (NoteFilterTest, TheDynamicPathReachesTheFilterWithinItsLimits)
{
    // The whole excess as a boost on +18 dB, and a full limit on -60 dB, of a 0 dB tone
    // against a -100 dB threshold: both far past the range.
    struct Case
    {
        float staticDb, ratio, expectedGain;
    };

    for (const auto& c : { Case { 18.0f, 0.5f, 9999.0f }, Case { -60.0f, 10.1f, 5.0e-5f } })
    {
        // A fresh host for each case keeps the two settings apart.
        DspParameterHost caseHost;
        caseHost.set ("filterEnableA4", 1.0f);
        caseHost.set ("filterDynamicA4", 1.0f);
        caseHost.set ("thresholdA4", -100.0f);
        caseHost.set ("ratioA4", c.ratio);
        caseHost.set ("filterGainA4", c.staticDb);

        // Built with false, so the band is not bypassed at the start; it is set up directly at 440
        // Hz without makeBand.
        NoteFilter band (false, caseHost.parameters);
        band.setupForNote ("A4");
        band.setCentreFrequency (440.0f);
        band.prepare ({ rate, (juce::uint32) blockSize, 2 });

        for (int i = 0; i < 6; ++i)
        {
            auto tone = sineBlock (440.0, 1.0f);
            processBuffer (band, tone);
            EXPECT_TRUE (allFinite (tone));
        }

        // With filterQA4 left unset, the band's Q is 2, as in the other tests.
        EXPECT_TRUE (closeCoefficients (coefficients (band), bell (440.0f, 2.0f, c.expectedGain), 1.0e-5f)) << c.staticDb;

        auto tone = sineBlock (440.0, 1.0f);
        juce::dsp::AudioBlock<float> block (tone);
        // processForDynamics alone posts the dynamic gain, and here it equals the clamp exactly.
        band.processForDynamics (juce::dsp::ProcessContextReplacing<float> (block));
        EXPECT_EQ (band.dynamicGain.load(), c.expectedGain) << c.staticDb;
    }
}

TEST_F (NoteFilterTest, ADynamicBandReducesAboveTheThresholdAndReturnsToItsStaticGainWhenSwitchedOff)
{
    host.set ("filterEnableA4", 1.0f);
    host.set ("filterDynamicA4", 1.0f);
    host.set ("thresholdA4", -20.0f);
    host.set ("ratioA4", 4.0f);
    auto band = makeBand (a4);

    // Eight full-scale blocks let the reduction settle before it is measured.
    for (int i = 0; i < 8; ++i)
    {
        auto loud = sineBlock (440.0, 1.0f);
        processBuffer (*band, loud);
    }

    // About 0 dB against -20 dB at 4:1: some 15 dB off the static 0 dB.
    EXPECT_TRUE (closeCoefficients (coefficients (*band), bell (440.0f, 2.0f, juce::Decibels::decibelsToGain (-15.0f)), 0.05f));

    // The switch-off report folds in as no change: back to the static gain over the smoothing.
    host.set ("filterDynamicA4", 0.0f);

    // Four blocks cover the three-step smoothing back to the static 0 dB, which is a factor of 1.
    for (int i = 0; i < 4; ++i)
    {
        auto loud = sineBlock (440.0, 1.0f);
        processBuffer (*band, loud);
    }

    EXPECT_TRUE (closeCoefficients (coefficients (*band), bell (440.0f, 2.0f, 1.0f), 1.0e-5f));
    EXPECT_FALSE (band->needsUpdate.load());

    // The solo path's detection: no report leaves the static gain.
    auto loud = sineBlock (440.0, 1.0f);
    juce::dsp::AudioBlock<float> block (loud);
    band->processForDynamics (juce::dsp::ProcessContextReplacing<float> (block));
    // With dynamics off, processForDynamics posts the static gain unchanged.
    EXPECT_EQ (band->dynamicGain.load(), band->gain.load());
}

// A dynamic band held far below its static gain is switched off by another thread, the
// switch landing at each point of a block. Wherever it lands, the gain moves from where it is
// straight to unity, and the bypass starts there: the output never steps.
TEST_F (NoteFilterTest, ASwitchOffLandingAnywhereInABlockRampsToUnityWithoutAStep)
{
    using Step = NoteFilter::ProcessStep;

    for (const auto landing : { Step::start, Step::afterSwitch, Step::afterDetection, Step::afterGainPost, Step::afterUpdate, Step::end })
    {
        SCOPED_TRACE ("landing at step " + std::to_string ((int) landing));

        // +12 dB static, limited at -40 dB: about -19 dB in force under a loud sine.
        host.set ("filterEnableA4", 1.0f);
        host.set ("filterGainA4", 12.0f);
        host.set ("filterDynamicA4", 1.0f);
        host.set ("thresholdA4", -40.0f);
        host.set ("ratioA4", 10.1f);
        auto band = makeBand (a4);

        // Reads the gain actually applied at 440 Hz from the live coefficients, so the dynamic
        // gain and the ramp are seen together.
        auto gainInForce = [&] { return NoteFilter::MagnitudeCurve::magnitudeAt (coefficients (*band), 440.0, rate); };

        // Twelve blocks to settle, the switch during block 12, then twelve more blocks for the
        // ramp and the bypass.
        constexpr int settle = 12, landingBlock = settle, total = settle + 12;
        int currentBlock = 0;
        bool switched = false;

        // The hook runs at each process step and fires the switch once, only at the chosen step of
        // the landing block.
        band->processStepHook = [&] (Step step)
        {
            if (currentBlock != landingBlock || step != landing || switched)
                return;

            switched = true;
            // The set runs on another thread and is joined before the hook returns, so the change
            // is complete when processing resumes.
            std::thread automation ([this] { host.set ("filterEnableA4", 0.0f); });
            automation.join();
        };

        // One long half-scale buffer; each block below is a view into output, so the in-place
        // results can be compared with input afterwards.
        juce::AudioBuffer<float> input (2, total * blockSize);
        phase = 0.0;
        fillSine (input, 440.0, rate, 0.5f, phase);
        auto output = input;

        std::vector<double> gains;
        int firstUntouched = -1;

        for (int b = 0; b < total; ++b)
        {
            if (b == landingBlock)
            {
                // gains.back() is the gain after block 11; a value below 0.2 shows the dynamic
                // reduction is still holding the band down.
                ASSERT_LT (gains.back(), 0.2) << "the dynamic gain holds the band down before the switch";
            }

            currentBlock = b;
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
            processBuffer (*band, block);

            gains.push_back (gainInForce());

            // Finds the first block after the landing block in which the band is bypassed and the
            // output is bit-identical to the input.
            if (firstUntouched < 0 && b > landingBlock && band->bypassed.load())
            {
                bool untouched = true;
                for (int c = 0; c < 2; ++c)
                    for (int s = b * blockSize; s < (b + 1) * blockSize; ++s)
                        untouched = untouched && output.getSample (c, s) == input.getSample (c, s);

                if (untouched)
                    firstUntouched = b;
            }
        }

        ASSERT_TRUE (switched);
        ASSERT_TRUE (band->bypassed.load());
        ASSERT_GT (firstUntouched, landingBlock);

        // The audio thread reads the switch once, at the start of a block: a switch landing
        // later in the landing block is seen in the next one. From there on, every block moves
        // the gain from where it was toward unity and no further.
        const auto seen = landing == Step::start ? landingBlock : landingBlock + 1;
        // The gain in force just before the switch is seen; when landing at start, seen is 12 and
        // before is gains[11].
        const auto before = gains[seen - 1];

        for (int b = landingBlock; b < seen; ++b)
            EXPECT_LT (gains[b], 0.2) << "block " << b << " is still held down by the dynamic gain";

        // Between seen and the first untouched block, the gain never falls, never exceeds unity,
        // and never drops below its value before the switch.
        for (int b = seen; b < firstUntouched; ++b)
        {
            EXPECT_GE (gains[b], gains[b - 1] - 1.0e-4) << "block " << b;
            EXPECT_LE (gains[b], 1.0 + 1.0e-4) << "block " << b;
            EXPECT_GE (gains[b], before - 1.0e-4) << "block " << b;
        }

        EXPECT_NEAR (gains[firstUntouched - 1], 1.0, 1.0e-4);

        // Where the bypass starts, the filtered output has already become the input.
        const auto end = firstUntouched * blockSize;
        // The last 16 samples before bypass match the input within 0.02, so the hand-over adds no
        // step.
        for (int c = 0; c < 2; ++c)
            for (int s = end - 16; s < end; ++s)
                EXPECT_NEAR (output.getSample (c, s), input.getSample (c, s), 0.02f) << "channel " << c << ", sample " << s;
    }
}

TEST_F (NoteFilterTest, TheDetectorFollowsTheBandsTuningAndParameters)
{
    host.set ("filterEnableA4", 1.0f);
    host.set ("filterDynamicA4", 1.0f);
    auto band = makeBand (a4);

    // A 0.01 sine keeps the level low, and six blocks let the changes reach the detector.
    auto settle = [&]
    {
        for (int i = 0; i < 6; ++i)
        {
            auto quiet = sineBlock (440.0, 0.01f);
            processBuffer (*band, quiet);
        }
    };

    auto detectorAt = [&] (float frequency, float q)
    {
        // Checks channel 1 of the detector, which must follow the same design as channel 0.
        return closeCoefficients (band->detector.getCoefficients (1),
                                  normalised (ArrayCoefficients::makeBandPass (rate, frequency, q)), 1.0e-5f);
    };

    // With a reference of 460, A4 moves to 460 Hz.
    band->setCentreFrequency (noteFrequency (a4, 460.0f)); // a tuning change
    settle();
    EXPECT_TRUE (detectorAt (460.0f, 2.0f));

    // The frequency and Q parameters then override the note's centre.
    host.set ("filterFreqA4", 1000.0f);
    host.set ("filterQA4", 5.0f);
    settle();
    EXPECT_TRUE (detectorAt (1000.0f, 5.0f));
    // With no gain set, the bell's static gain is 1.
    EXPECT_TRUE (closeCoefficients (coefficients (*band), bell (1000.0f, 5.0f, 1.0f), 1.0e-5f));

    // The next preparation re-centres the band on its note (the owner's job) and the detector with it.
    band->setCentreFrequency (440.0f);
    band->prepare ({ rate, (juce::uint32) blockSize, 2 });
    // An exact match: prepare rebuilds the detector at 440 Hz with the retained Q of 5.
    EXPECT_EQ (band->detector.getCoefficients (0), normalised (ArrayCoefficients::makeBandPass (rate, 440.0f, 5.0f)));
}

class NoteFilterAtLowRates : public NoteFilterTest, public ::testing::WithParamInterface<double>
{
};

TEST_P (NoteFilterAtLowRates, StaysFiniteWithItsCentreAt20kHz)
{
    // 22050 and 32000 put 20 kHz above Nyquist, which is 11025 and 16000 Hz.
    const auto sampleRate = GetParam();
    host.set ("filterEnableA4", 1.0f);
    host.set ("filterDynamicA4", 1.0f);
    host.set ("thresholdA4", -60.0f);
    host.set ("filterGainA4", 18.0f);
    host.set ("filterQA4", 100.0f);
    auto band = makeBand (a4, sampleRate);
    // Set after the band is built, so the centre change arrives through processing.
    host.set ("filterFreqA4", 20000.0f);

    for (int i = 0; i < 400; ++i)
    {
        auto buffer = noiseBlock (blockSize, 1.0f);
        processBuffer (*band, buffer);
        ASSERT_TRUE (allFinite (buffer)) << "block " << i;
    }

    // Back to the static gain to compare the bell.
    host.set ("filterDynamicA4", 0.0f);

    for (int i = 0; i < 5; ++i)
    {
        auto buffer = noiseBlock (blockSize, 1.0f);
        processBuffer (*band, buffer);
        ASSERT_TRUE (allFinite (buffer));
    }

    // The centre is clamped to 0.49 of the rate: 10804.5 Hz at 22050 and 15680 Hz at 32000.
    const auto limit = (float) (0.49 * sampleRate);
    EXPECT_TRUE (closeCoefficients (coefficients (*band), bell (limit, 100.0f, band->gain.load(), sampleRate), 1.0e-5f));
    EXPECT_TRUE (closeCoefficients (band->detector.getCoefficients (0),
                                    normalised (ArrayCoefficients::makeBandPass (sampleRate, limit, 100.0f)), 1.0e-5f));

    for (auto m : band->magnitudes.get())
        EXPECT_TRUE (std::isfinite (m));
}

INSTANTIATE_TEST_SUITE_P (Rates, NoteFilterAtLowRates, ::testing::Values (22050.0, 32000.0));

TEST_F (NoteFilterTest, MagnitudesComputedOffTheAudioThreadMatchTheCurrentCoefficients)
{
    {
        NoteFilter unprepared (false, host.parameters);
        // 400 plot points from 10 Hz, each a factor of 2000^(1/400) above the last, so the final
        // point is about 19624 Hz.
        ASSERT_EQ (unprepared.plotFrequencies.size(), 400u);
        EXPECT_DOUBLE_EQ (unprepared.plotFrequencies.front(), 10.0);
        EXPECT_NEAR (unprepared.plotFrequencies.back(), 10.0 * std::pow (2000.0, 399.0 / 400.0), 1.0e-6);
        // An unprepared band reports a flat curve of 1.
        EXPECT_EQ (unprepared.magnitudes.get(), std::vector<double> (400, 1.0));
    }

    host.set ("filterEnableA4", 1.0f);
    host.set ("filterGainA4", 9.0f);
    host.set ("filterQA4", 1.5f);
    auto band = makeBand (a4);
    // Magnitudes are computed only once this flag is set.
    band->computeMagnitudes.store (true);
    host.set ("filterFreqA4", 2000.0f);

    for (int i = 0; i < 2; ++i) // part-way through the glide
    {
        auto buffer = noiseBlock();
        processBuffer (*band, buffer);
    }

    std::vector<double> read;
    // The curve is read from a separate thread, the way a display would read it.
    std::thread reader ([&] { read = band->magnitudes.get(); });
    reader.join();

    // Compared with channel 1's current coefficients, part-way through the glide to 2000 Hz.
    const auto& current = *band->filters[1]->coefficients;

    for (size_t j = 0; j < read.size(); ++j)
        EXPECT_DOUBLE_EQ (read[j], current.getMagnitudeForFrequency (band->plotFrequencies[j], rate)) << "point " << j;

    // A peak above 1.5 shows the 9 dB bell, about 2.82, is in the curve.
    EXPECT_GT (*std::max_element (read.begin(), read.end()), 1.5);
}

TEST_F (NoteFilterTest, TheDisplayReadsWholeCurvesWhileTheAudioThreadChangesTheBand)
{
    host.set ("filterEnableA4", 1.0f);
    host.set ("filterDynamicA4", 1.0f);
    host.set ("thresholdA4", -40.0f);
    auto band = makeBand (a4);
    std::atomic<bool> running { true };
    std::atomic<int> reads { 0 };
    // The upper bound is 1% above +18 dB, about 8.02.
    const auto loudest = juce::Decibels::decibelsToGain (18.0f) * 1.01;

    std::thread display ([&]
    {
        while (running.load())
        {
            // Each read takes a whole curve; every point must be positive and below the bound.
            const auto& curve = band->magnitudes.get();

            for (auto m : curve)
            {
                if (! (m > 0.0 && m < loudest))
                {
                    ADD_FAILURE() << "magnitude " << m;
                    running.store (false);
                }
            }

            ++reads;
        }
    });

    std::thread automation ([&]
    {
        for (int i = 0; running.load() && i < 300; ++i)
        {
            // Sweeps the gain through -18 to +18 dB in 37 steps.
            host.set ("filterGainA4", (float) (i % 37) - 18.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int i = 0; i < 2000 && running.load(); ++i)
    {
        // The level switches between full scale and 0.001 every 100 blocks to swing the dynamic
        // gain.
        auto buffer = sineBlock (440.0, (i / 100) % 2 == 0 ? 1.0f : 0.001f);
        processBuffer (*band, buffer);
    }

    automation.join();
    // The display is stopped only after the automation has finished.
    running.store (false);
    display.join();

    EXPECT_GT (reads.load(), 0);
    const auto& current = *band->filters[1]->coefficients;
    const auto& curve = band->magnitudes.get();

    // Checks every 50th point against the final coefficients.
    for (size_t j = 0; j < curve.size(); j += 50)
        EXPECT_DOUBLE_EQ (curve[j], current.getMagnitudeForFrequency (band->plotFrequencies[j], rate));
}

TEST_F (NoteFilterTest, PreparingWhileParametersChangeKeepsTheLastValues)
{
    host.set ("filterEnableA4", 1.0f);
    auto band = makeBand (a4);
    std::atomic<bool> done { false };

    // The host changes parameters on another thread while preparing and processing.
    std::thread automation ([&]
    {
        std::mt19937 r (7);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (int i = 0; i < 3000; ++i)
        {
            host.set ("filterGainA4", -20.0f + 30.0f * unit (r));
            host.set ("filterFreqA4", 100.0f + 5000.0f * unit (r));
            host.set ("filterQA4", 0.5f + 10.0f * unit (r));
        }

        host.set ("filterGainA4", 4.5f);
        host.set ("filterFreqA4", 1234.5f);
        host.set ("filterQA4", 3.3f);
        done.store (true);
    });

    const double rates[] = { 44100.0, 48000.0, 96000.0 };

    for (int i = 0; ! done.load(); ++i)
    {
        // prepare cycles through three rates and alternates between 1 and 2 channels on every
        // block.
        band->prepare ({ rates[i % 3], (juce::uint32) blockSize, (juce::uint32) (1 + i % 2) });
        auto buffer = noiseBlock();
        processBuffer (*band, buffer);
        ASSERT_TRUE (allFinite (buffer));
    }

    automation.join();
    // Re-prepared at the fixture rate in stereo, so channel 1 exists for the check below.
    band->prepare ({ rate, (juce::uint32) blockSize, 2 });

    for (int i = 0; i < 4; ++i)
    {
        auto buffer = noiseBlock();
        processBuffer (*band, buffer);
    }

    // The second channel carries the last values the automation set.
    EXPECT_TRUE (closeCoefficients (coefficients (*band, 1), bell (1234.5f, 3.3f, juce::Decibels::decibelsToGain (4.5f)), 1.0e-5f));
}
} // namespace
