/*
 * Tests a band-pass level detector that follows one band's dynamic parameters, filters the audio
 * through a band-pass, keeps a level in dB and decides sample by sample whether to report a gain
 * change. A fixture sets it up for band A4 at 48 kHz stereo with threshold -30 dB and ratio 2, and
 * a helper runs the per-sample interface over a block, folding each report into a block result.
 * Law tests pin gainChangeFor and foldChange with worked numbers. A parameterised suite demands
 * that detectBlock, the path the band runs, decide, fold and glide bit for bit like the per-sample
 * interface. Every block on either path ends with snapFiltersToZero, so twin detectors keep the
 * same filter state.
 */
#include <gtest/gtest.h>

#include "BandPassDetector.h"
#include "DspTestSupport.h"

#include <limits>

namespace
{
using namespace zentara::test;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// At this rate the 5 ms coefficient glide lasts 240 samples.
constexpr double rate = 48000.0;
// Blocks of 64 put the end of the 240-sample glide inside the fourth block, since 3 × 64 = 192 and
// 4 × 64 = 256.
constexpr int blockSize = 64;

// A detector set up for band A4 as its owner does, prepared at 48 kHz, stereo.
class BandpassDetectorTest : public ::testing::Test
{
protected:
    // setupForNote picks the band suffix, so host changes to "thresholdA4" and "ratioA4" reach
    // this detector while other bands' IDs are ignored.
    void SetUp() override
    {
        detector.setupForNote ("A4");
        prepare (2);
        host.set ("thresholdA4", -30.0f);
        host.set ("ratioA4", 2.0f);
    }

    // A channel count of 0 is allowed; one test uses it to check that the level stays at -100 dB.
    void prepare (int channels)
    {
        detector.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
    }

    // The per-sample interface over one block: each report folded as the band folds it.
    BandpassDetector::BlockResult detectSampleBySample (BandpassDetector& d, juce::AudioBuffer<float>& buffer, std::vector<bool>* reports = nullptr)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        // Reports are folded in sample order, the same order detectBlock is expected to use, so
        // the two results can be compared exactly.
        BandpassDetector::BlockResult result;

        for (size_t s = 0; s < block.getNumSamples(); ++s)
        {
            const auto reported = d.processSample (context, s);

            if (reports != nullptr)
                reports->push_back (reported);

            // Only reported samples contribute, and getGainChange is read right after the
            // processSample that produced the report.
            if (reported)
            {
                result.reported = true;
                result.change = BandpassDetector::foldChange (result.change, d.getGainChange());
            }
        }

        // Mirrors what the block path is followed by in every test, so a per-sample twin and a
        // block-path detector stay in step.
        d.snapFiltersToZero();
        return result;
    }

    juce::AudioBuffer<float> sineBlock (float peak)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        // The shared phase carries the 440 Hz tone on across calls, so consecutive blocks form one
        // continuous sine.
        fillSine (buffer, 440.0, rate, peak, phase);
        return buffer;
    }

    DspParameterHost host;
    // Members are built in declaration order, so host and its parameters exist before the detector
    // is constructed from them.
    BandpassDetector detector { host.parameters };
    double phase = 0.0;
};

TEST_F (BandpassDetectorTest, LoadsTheBandsDynamicParametersAndFollowsThem)
{
    EXPECT_FALSE (detector.dynamicEnabled.load());
    EXPECT_FLOAT_EQ (detector.threshold.load(), -30.0f);
    // 200 Hz and Q 2 are the defaults used by the bit-exact band-pass test below.
    EXPECT_FLOAT_EQ (detector.frequency.load(), 200.0f); // "filterFreq" default
    EXPECT_FLOAT_EQ (detector.qFactor.load(), 2.0f);     // "filterQ" default

    host.set ("filterDynamicA4", 1.0f);
    host.set ("ratioA4", 10.1f);
    host.set ("filterFreqA4", 1000.0f);
    // A write to another band's ID must leave threshold at -30 dB.
    host.set ("thresholdA#4", -1.0f); // another band's: ignored

    EXPECT_TRUE (detector.dynamicEnabled.load());
    EXPECT_FLOAT_EQ (detector.ratio.load(), 10.1f);
    EXPECT_FLOAT_EQ (detector.frequency.load(), 1000.0f);
    EXPECT_FLOAT_EQ (detector.threshold.load(), -30.0f);
}

// Switching off produces exactly one report, on the first sample afterwards, carrying a change of
// 0; after that the detector stays silent however loud the input.
TEST_F (BandpassDetectorTest, WhileOffNothingIsReportedExceptTheOneSwitchOffReport)
{
    std::vector<bool> reports;
    auto loud = sineBlock (1.0f);
    EXPECT_FALSE (detectSampleBySample (detector, loud, &reports).reported);
    EXPECT_FALSE (detector.isActive());

    host.set ("filterDynamicA4", 1.0f);
    loud = sineBlock (1.0f);
    EXPECT_TRUE (detectSampleBySample (detector, loud).reported);
    EXPECT_TRUE (detector.isActive());

    host.set ("filterDynamicA4", 0.0f);
    reports.clear();
    loud = sineBlock (1.0f);
    const auto result = detectSampleBySample (detector, loud, &reports);

    EXPECT_TRUE (reports[0]);
    EXPECT_EQ (std::count (reports.begin(), reports.end(), true), 1);
    EXPECT_EQ (result.change, 0.0f);
    EXPECT_FALSE (detector.isActive());

    for (int i = 0; i < 3; ++i)
    {
        loud = sineBlock (1.0f);
        EXPECT_FALSE (detectSampleBySample (detector, loud).reported);
    }
}

// The rule checked per sample: reported equals above || (wasAbove && !above), and only a fall
// reports a change of exactly 0.
TEST_F (BandpassDetectorTest, ReportsEverySampleAboveAndOnlyTheFirstAtOrBelowAfterThem)
{
    host.set ("filterDynamicA4", 1.0f);
    int falls = 0, reportsAfterDecay = 0;
    bool wasAbove = false;

    // A loud tone, then silence: the instantaneous level crosses the threshold at every
    // half-wave while the tone lasts and while the band-pass rings out.
    for (int blockIndex = 0; blockIndex < 60; ++blockIndex)
    {
        auto buffer = sineBlock (blockIndex < 20 ? 1.0f : 0.0f);
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);

        for (size_t s = 0; s < block.getNumSamples(); ++s)
        {
            const auto reported = detector.processSample (context, s);
            // Above means strictly greater than the -30 dB threshold.
            const auto above = detector.getLevelDb() > -30.0f;
            const auto fall = wasAbove && ! above;

            ASSERT_EQ (reported, above || fall) << "block " << blockIndex << ", sample " << s;

            if (reported)
            {
                const auto change = detector.getGainChange();
                EXPECT_EQ (change == 0.0f, fall);
            }

            falls += fall ? 1 : 0;
            reportsAfterDecay += (blockIndex >= 50 && reported) ? 1 : 0;
            wasAbove = above;
        }

        detector.snapFiltersToZero();
    }

    // Falls happen at every half-wave, so 20 blocks of tone give far more than 20.
    EXPECT_GT (falls, 20);
    // By block 50 the band-pass has had 30 silent blocks, 1920 samples, to ring out below the
    // threshold.
    EXPECT_EQ (reportsAfterDecay, 0);
    EXPECT_LE (detector.getLevelDb(), -30.0f);
}

// A change of "threshold" or "ratio" counts from the next sample on: within a block on the
// per-sample path, and from the first sample of the next block on the block path.
TEST_F (BandpassDetectorTest, ThresholdAndRatioChangesTakeEffectAtTheNextSample)
{
    host.set ("filterDynamicA4", 1.0f);
    // A peak of 0.25 is about -12 dB, so a 0 dB threshold keeps the settled tone quiet.
    host.set ("thresholdA4", 0.0f);

    // Let the band-pass settle on a -12 dB tone: nothing reaches 0 dB.
    for (int i = 0; i < 20; ++i)
    {
        auto quiet = sineBlock (0.25f);
        ASSERT_FALSE (detectSampleBySample (detector, quiet).reported);
    }

    auto buffer = sineBlock (0.25f);
    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);
    // Both changes land mid-block, so the per-sample path must apply them from that very sample
    // on.
    constexpr size_t thresholdSample = 17, ratioSample = 40;
    bool wasAbove = false;
    int reports = 0;

    for (size_t s = 0; s < block.getNumSamples(); ++s)
    {
        if (s == thresholdSample)
            host.set ("thresholdA4", -40.0f);

        if (s == ratioSample)
            host.set ("ratioA4", 10.1f);

        const auto reported = detector.processSample (context, s);
        // From sample 17 the threshold is -40 dB, so the -12 dB tone crosses it.
        const auto above = detector.getLevelDb() > (s >= thresholdSample ? -40.0f : 0.0f);
        ASSERT_EQ (reported, above || wasAbove) << "sample " << s;
        // Before the threshold drops nothing can be reported, because the settled level stays
        // under 0 dB.
        ASSERT_TRUE (s >= thresholdSample || ! reported) << "sample " << s;
        wasAbove = above;
        reports += reported ? 1 : 0;

        if (reported)
        {
            const auto ratio = s >= ratioSample ? 10.1f : 2.0f;
            // The ratio used for the expected change switches from 2 to 10.1 at sample 40.
            EXPECT_FLOAT_EQ (detector.getGainChange(), BandpassDetector::gainChangeFor (detector.getLevelDb(), -40.0f, ratio)) << "sample " << s;
        }
    }

    detector.snapFiltersToZero();
    EXPECT_GT (reports, 20);

    // The block path against a twin on the per-sample path: changes between blocks apply to
    // the next block as a whole, the same on both.
    BandpassDetector twin { host.parameters };
    twin.setupForNote ("A4");
    twin.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) 2 });
    BandpassDetector blockPath { host.parameters };
    blockPath.setupForNote ("A4");
    blockPath.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) 2 });

    // With the tone near -12 dB, the two 0 dB blocks cannot report, while blocks at -40, -30 and
    // -100 dB must.
    const float thresholds[] = { 0.0f, 0.0f, -40.0f, -40.0f, -6.0f, -30.0f, 0.0f, -100.0f };
    const float ratios[] = { 2.0f, 2.0f, 2.0f, 4.0f, 0.5f, 10.0f, 3.0f, 2.0f };

    int reportedBlocks = 0;

    for (size_t b = 0; b < std::size (thresholds); ++b)
    {
        host.set ("thresholdA4", thresholds[b]);
        host.set ("ratioA4", ratios[b]);

        auto samples = sineBlock (0.25f);
        // The twin gets a copy, so the block path sees the input exactly as it was before the twin
        // processed it.
        auto copy = samples;
        const auto expected = detectSampleBySample (twin, copy);
        const auto got = blockPath.detectBlock (juce::dsp::AudioBlock<const float> (samples));
        blockPath.snapFiltersToZero();

        EXPECT_EQ (got.reported, expected.reported) << "block " << b;
        EXPECT_FLOAT_EQ (got.change, expected.change) << "block " << b;
        EXPECT_TRUE (got.reported || thresholds[b] > -12.0f) << "block " << b;
        EXPECT_FALSE (b < 2 && got.reported) << "block " << b;
        reportedBlocks += got.reported ? 1 : 0;
    }

    EXPECT_GE (reportedBlocks, 4);
}

// The comparison with the threshold is strict on both paths: a threshold equal to the loudest
// level reports nothing.
TEST_F (BandpassDetectorTest, ALevelEqualToTheThresholdIsNotAbove)
{
    host.set ("filterDynamicA4", 1.0f);
    host.set ("thresholdA4", -100.0f);

    auto input = sineBlock (0.5f);
    auto copy = input;

    // Record the loudest level of the block from a twin detector in the same state.
    BandpassDetector twin { host.parameters };
    twin.setupForNote ("A4");
    twin.prepare ({ rate, (juce::uint32) blockSize, 2 });
    twin.threshold.store (-100.0f);

    juce::dsp::AudioBlock<float> block (copy);
    juce::dsp::ProcessContextReplacing<float> context (block);
    float loudest = -100.0f;

    for (size_t s = 0; s < block.getNumSamples(); ++s)
    {
        twin.processSample (context, s);
        loudest = juce::jmax (loudest, twin.getLevelDb());
    }

    // Guards against a trivial case where the tone never rises clearly above the floor.
    ASSERT_GT (loudest, -60.0f);

    // At exactly that threshold no sample is above; one step of float lower, one is.
    struct Case
    {
        float threshold;
        bool reported;
    };

    // nextafter toward -1000 gives the next float below the loudest level, so that level is
    // strictly above the threshold.
    for (auto [thresholdValue, expectReported] : { Case { loudest, false },
                                                   Case { std::nextafter (loudest, -1000.0f), true } })
    {
        for (const bool wholeBlock : { false, true })
        {
            BandpassDetector d { host.parameters };
            d.setupForNote ("A4");
            d.prepare ({ rate, (juce::uint32) blockSize, 2 });
            // Stored straight into the atomic, so this exact float, not a value passed through the
            // host, is the threshold.
            d.threshold.store (thresholdValue);

            auto buffer = input;
            const auto result = wholeBlock ? d.detectBlock (juce::dsp::AudioBlock<const float> (buffer))
                                           : detectSampleBySample (d, buffer);
            EXPECT_EQ (result.reported, expectReported) << "threshold " << thresholdValue << (wholeBlock ? " (block)" : " (samples)");
        }
    }
}

// The detector's level must equal JUCE's IIR band-pass at 200 Hz, Q 2, turned into dB with a -100
// dB floor, to the last bit.
TEST_F (BandpassDetectorTest, ItsBandPassIsTheFrameworksToTheBit)
{
    prepare (1);
    host.set ("filterDynamicA4", 1.0f);
    juce::dsp::IIR::Filter<float> framework (new juce::dsp::IIR::Coefficients<float> (ArrayCoefficients::makeBandPass (rate, 200.0f, 2.0f)));
    std::mt19937 random (5);

    for (int i = 0; i < 20; ++i)
    {
        juce::AudioBuffer<float> buffer (1, blockSize);
        fillNoise (buffer, 1.0f, random);
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);

        for (size_t s = 0; s < block.getNumSamples(); ++s)
        {
            detector.processSample (context, s);
            const auto expected = juce::Decibels::gainToDecibels (std::abs (framework.processSample (buffer.getSample (0, (int) s))), -100.0f);
            // Exact float equality, not a tolerance.
            ASSERT_EQ (detector.getLevelDb(), expected) << "block " << i << ", sample " << s;
        }

        detector.snapFiltersToZero();
        framework.snapToZero();
    }
}

TEST_F (BandpassDetectorTest, WithoutChannelsTheLevelIsMinus100AndNothingIsAbove)
{
    // With no channels the level stays at the -100 dB floor; even a -100 dB threshold reports
    // nothing, since -100 is not strictly above -100.
    prepare (0);
    host.set ("filterDynamicA4", 1.0f);
    host.set ("thresholdA4", -100.0f);

    for (int i = 0; i < 4; ++i)
    {
        auto loud = sineBlock (1.0f);
        EXPECT_FALSE (detectSampleBySample (detector, loud).reported);
        EXPECT_EQ (detector.getLevelDb(), -100.0f);

        loud = sineBlock (1.0f);
        EXPECT_FALSE (detector.detectBlock (juce::dsp::AudioBlock<const float> (loud)).reported);
        EXPECT_EQ (detector.getLevelDb(), -100.0f);
    }
}

// With a 10 dB excess (-10 against -20): ratio 2 gives -5 and ratio 4 gives -7.5, i.e. excess ×
// (1/ratio − 1); ratios 10 and 10.1 remove the whole excess; ratio 0.5 boosts by the whole excess.
TEST (BandpassDetectorLaw, TakesTheRatiosShareOfTheExcess)
{
    struct Case
    {
        float level, threshold, ratio, change;
    };

    const Case cases[] = {
        { -10.0f, -20.0f, 0.5f, 10.0f },   // below 1: the whole excess as a boost
        { -10.0f, -20.0f, 1.0f, 0.0f },    // 1:1 changes nothing
        { -10.0f, -20.0f, 2.0f, -5.0f },   // half the excess off
        { -10.0f, -20.0f, 4.0f, -7.5f },
        { -10.0f, -20.0f, 10.0f, -10.0f }, // 10 already limits
        { -10.0f, -20.0f, 10.1f, -10.0f }, // the top of the range ("INF")
        { -20.0f, -20.0f, 2.0f, 0.0f },    // at the threshold: no change
        { -30.0f, -20.0f, 0.5f, 0.0f },    // below: no change, whatever the ratio
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (BandpassDetector::gainChangeFor (c.level, c.threshold, c.ratio), c.change)
            << "level " << c.level << ", threshold " << c.threshold << ", ratio " << c.ratio;
}

// Traced from a start of 1: cuts keep the deepest ({-3, -6, -1} gives -6), boosts keep the largest
// ({4, 9, 2} gives 9), while a 0 or a boost under 1 dB takes the place of a larger boost ({4, 0.5}
// gives 0.5; {4, 0, 3} ends at 3).
TEST (BandpassDetectorLaw, FoldKeepsTheDeepestCutAndBoostsAboveOneDecibel)
{
    struct Case
    {
        std::vector<float> changes;
        float folded;
    };

    const Case cases[] = {
        { { -3.0f, -6.0f, -1.0f }, -6.0f },
        { { -3.0f, 0.0f }, -3.0f },
        { { 0.0f }, 0.0f },
        { { 4.0f, 9.0f, 2.0f }, 9.0f },
        { { 4.0f, 0.5f }, 0.5f },  // a boost below 1 dB folds in as a minimum
        { { 4.0f, 0.0f, 3.0f }, 3.0f },
        { { 1.0f }, 1.0f },
    };

    for (const auto& c : cases)
    {
        float folded = 1.0f;

        for (auto change : c.changes)
            folded = BandpassDetector::foldChange (folded, change);

        EXPECT_FLOAT_EQ (folded, c.folded);
    }
}

// The block path is what the band runs; it must decide and fold exactly as the
// per-sample interface does, for every ratio and threshold, through switching and glides.
struct EquivalenceCase
{
    float ratio;
    float threshold;
};

class BandpassDetectorBlockPath : public ::testing::TestWithParam<EquivalenceCase>
{
};

// Two detectors with identical settings and input: reference runs the per-sample interface, fast
// runs detectBlock, and every decision, fold, activity flag, level and coefficient must match
// exactly.
void expectSameDecisions (EquivalenceCase c, int channels)
{
    DspParameterHost host;
    BandpassDetector reference { host.parameters }, fast { host.parameters };

    for (auto* d : { &reference, &fast })
    {
        d->setupForNote ("A4");
        // Both start from the same centre before prepare, so their glides begin in the same state.
        d->followBand (440.0f, 4.0f);
        d->prepare ({ rate, 256, (juce::uint32) channels });
        d->threshold.store (c.threshold);
        d->ratio.store (c.ratio);
        d->dynamicEnabled.store (true);
    }

    std::mt19937 random (1234);
    // Sizes include 0, so empty blocks are covered; 200 stays within the 256 given to prepare.
    std::uniform_int_distribution<int> sizes (0, 200);
    std::uniform_real_distribution<float> peaks (0.0f, 1.0f);
    std::uniform_real_distribution<float> levels (0.0f, 2.0f);
    double phase = 0.0;
    int reportedBlocks = 0;

    for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
    {
        // Switch off and on now and then, and move the centre (gliding over 5 ms).
        const auto enabled = (blockIndex / 50) % 4 != 3;
        // The centre swaps between 440 and 1200 Hz every 80 blocks, starting a new 5 ms glide each
        // time.
        const auto centre = (blockIndex / 80) % 2 == 0 ? 440.0f : 1200.0f;

        for (auto* d : { &reference, &fast })
        {
            d->dynamicEnabled.store (enabled);
            d->followBand (centre, 4.0f);
        }

        juce::AudioBuffer<float> input (channels, sizes (random));
        fillSine (input, 440.0 + 30.0 * (blockIndex % 7), rate, levels (random), phase);

        // Each sample is scaled by a random factor from 0.5 to 1, so the level moves within a
        // block instead of following a clean sine.
        for (int ch = 0; ch < channels; ++ch)
            for (int s = 0; s < input.getNumSamples(); ++s)
                input.setSample (ch, s, input.getSample (ch, s) * (0.5f + 0.5f * peaks (random)));

        // The reference works on a copy through a replacing context, so fast is handed the
        // untouched input whatever the reference does to its buffer.
        auto copy = input;
        juce::dsp::AudioBlock<float> block (copy);
        juce::dsp::ProcessContextReplacing<float> context (block);
        BandpassDetector::BlockResult expected;

        for (size_t s = 0; s < block.getNumSamples(); ++s)
        {
            if (reference.processSample (context, s))
            {
                expected.reported = true;
                expected.change = BandpassDetector::foldChange (expected.change, reference.getGainChange());
            }
        }

        reference.snapFiltersToZero();

        const auto actual = fast.detectBlock (juce::dsp::AudioBlock<const float> (input));
        fast.snapFiltersToZero();

        ASSERT_EQ (actual.reported, expected.reported) << "block " << blockIndex;
        ASSERT_EQ (actual.change, expected.change) << "block " << blockIndex;
        ASSERT_EQ (fast.isActive(), reference.isActive()) << "block " << blockIndex;

        // Levels are compared only for non-empty, enabled blocks; decisions, activity and
        // coefficients are compared for every block.
        if (input.getNumSamples() > 0 && enabled)
        {
            ASSERT_EQ (fast.getLevelDb(), reference.getLevelDb()) << "block " << blockIndex;
        }

        // The last channel's coefficients show whether both glides advanced by the same number of
        // samples.
        ASSERT_EQ (fast.getCoefficients (channels - 1), reference.getCoefficients (channels - 1));
        reportedBlocks += expected.reported ? 1 : 0;
    }

    // At least five reporting blocks, so the equivalence is not shown on silence alone.
    EXPECT_GE (reportedBlocks, 5); // the case exercises reports, not only silence
}

TEST_P (BandpassDetectorBlockPath, MatchesTheSampleBySampleInterfaceExactly)
{
    const auto c = GetParam();

    // Mono and stereo have their own loops in the block path; three channels take the general one.
    for (const int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (std::to_string (channels) + " channels");
        expectSameDecisions (c, channels);
    }
}

// Ratios below, at and above 1, up to the 10.1 top, and thresholds down to -150 dB, below the -100
// dB level floor.
INSTANTIATE_TEST_SUITE_P (RatiosAndThresholds, BandpassDetectorBlockPath,
                          ::testing::Values (EquivalenceCase { 0.5f, -20.0f }, EquivalenceCase { 0.8f, -12.0f },
                                             EquivalenceCase { 0.99f, -30.0f }, EquivalenceCase { 1.0f, -20.0f },
                                             EquivalenceCase { 2.0f, -12.0f }, EquivalenceCase { 4.0f, -6.0f },
                                             EquivalenceCase { 10.0f, -40.0f }, EquivalenceCase { 10.1f, 0.0f },
                                             EquivalenceCase { 2.0f, -100.0f }, EquivalenceCase { 0.5f, -100.0f },
                                             EquivalenceCase { 2.0f, -150.0f }, EquivalenceCase { 0.5f, -150.0f }));

TEST_F (BandpassDetectorTest, GlidesToTheBandsCentreOverFiveMillisecondsOnceItRuns)
{
    host.set ("filterDynamicA4", 1.0f);
    const auto startCoefficients = detector.getCoefficients (0);
    // Before any block runs, the coefficients are the band-pass at the 200 Hz, Q 2 defaults.
    EXPECT_EQ (startCoefficients, normalised (ArrayCoefficients::makeBandPass (rate, 200.0f, 2.0f)));

    detector.followBand (1000.0f, 4.0f);
    const auto target = normalised (ArrayCoefficients::makeBandPass (rate, 1000.0f, 4.0f));

    // 5 ms at 48 kHz is 240 samples: blocks of 64 arrive in the fourth block; every block
    // on the way sits between start and target.
    std::array<float, 5> previous = startCoefficients;

    for (int i = 1; i <= 4; ++i)
    {
        auto buffer = sineBlock (0.1f);
        detector.detectBlock (juce::dsp::AudioBlock<const float> (buffer));
        const auto now = detector.getCoefficients (0);

        EXPECT_NE (now, previous) << "block " << i;
        // Within 1e-6 of the target only from block 4 on, once 256 samples have passed the
        // 240-sample glide.
        EXPECT_EQ (closeCoefficients (now, target, 1.0e-6f), i == 4) << "block " << i;
        previous = now;
    }

    auto buffer = sineBlock (0.1f);
    detector.detectBlock (juce::dsp::AudioBlock<const float> (buffer));
    // One block after the glide the coefficients equal the target exactly, on both channels.
    EXPECT_EQ (detector.getCoefficients (0), target);
    EXPECT_EQ (detector.getCoefficients (1), target);
}
} // namespace
