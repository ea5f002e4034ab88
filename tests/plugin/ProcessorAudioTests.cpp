// The processor's audio chain driven as a host drives it: stereo, real rates and block
// sizes, parameters through the parameter objects, "PluginState" written under its lock.

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "BandPassSoloFilter.h"
#include "ProcessorTestSupport.h"
#include "TestHelpers.h"

#include <thread>

namespace
{
using namespace zentara::test;

// One host configuration: the sample rate and the largest block size the processor is prepared
// with; each test builds its own HostedProcessor from one of these.
struct HostSetting
{
    double rate;
    int blockSize;
};

// 333 is an odd size a host may use; 441 is 10 ms at 44.1 kHz.
constexpr HostSetting hostSettings[] = { { 44100.0, 64 }, { 44100.0, 441 }, { 44100.0, 1024 },
                                         { 48000.0, 128 }, { 48000.0, 512 }, { 48000.0, 333 } };

// Builds the label used by SCOPED_TRACE, truncating the rate to an integer; for example { 48000.0,
// 333 } gives "48000 Hz, blocks of 333".
std::string describe (const HostSetting& setting)
{
    return std::to_string ((int) setting.rate) + " Hz, blocks of " + std::to_string (setting.blockSize);
}

//==============================================================================
TEST (ProcessorAudio, WithEveryBandOffTheOutputIsTheInputBitForBit)
{
    // Each of the six settings gets a fresh processor, so no filter or fade state carries from one
    // setting to the next.
    for (const auto& setting : hostSettings)
    {
        SCOPED_TRACE (describe (setting));
        HostedProcessor hosted (setting.rate, setting.blockSize);

        // Half a second of noise at amplitude 0.9 from seed 11; at 44.1 kHz that is 22050 samples.
        const auto input = makeNoise ((int) setting.rate / 2, 0.9f, 11);
        auto output = input;
        hosted.processInBlocks (output);
        EXPECT_TRUE (identical (input, output));

        // Hosts also send blocks shorter than the prepared maximum.
        output = input;
        // The smaller size is half the prepared size plus one, so 64 gives 33 and 333 gives 167;
        // it is never zero and never above the prepared maximum.
        hosted.processInBlocks (output, setting.blockSize / 2 + 1);
        EXPECT_TRUE (identical (input, output));
    }
}

TEST (ProcessorAudio, OneBandAtPlus12dBRaisesItsNoteBy12dBAndLeavesTwoOctavesAwayAlone)
{
    // Bands A2, A4 and A6 (110, 440 and 1760 Hz).
    constexpr int bands[] = { 33, 57, 81 };

    // n picks both the setting and the band, cycling through the three bands: 44100/64 uses band
    // 33, 44100/441 band 57, 44100/1024 band 81, then 48000/128 starts again at band 33.
    for (size_t n = 0; n < std::size (hostSettings); ++n)
    {
        const auto& setting = hostSettings[n];
        const auto band = bands[n % std::size (bands)];
        const auto centre = (double) noteFrequency (band);

        struct Probe
        {
            double frequency, expectedDb;
        };

        // One probe at the centre expecting the full +12 dB, and two probes two octaves away (four
        // times and a quarter of the centre) expecting no change; for band 57 those are 440, 1760
        // and 110 Hz.
        for (const auto& probe : { Probe { centre, 12.0 }, Probe { centre * 4.0, 0.0 }, Probe { centre / 4.0, 0.0 } })
        {
            SCOPED_TRACE (describe (setting) + ", band " + std::to_string (band) + ", sine at " + std::to_string (probe.frequency) + " Hz");
            // A new processor for every probe, so the filter states and the level measurement of
            // one sine never reach the next.
            HostedProcessor hosted (setting.rate, setting.blockSize);
            hosted.boostBand (band, 12.0f, 2.0f);

            // One second of sine, so half a second is left after the first half that the last
            // argument of levelChangeDb covers.
            const auto input = makeSine (probe.frequency, setting.rate, (int) setting.rate);
            auto output = input;
            hosted.processInBlocks (output);
            // The 0.5 dB tolerance covers the band's skirt and the measurement; the third argument
            // is half the rate in samples, for example 24000 at 48 kHz.
            EXPECT_NEAR (levelChangeDb (input, output, (int) setting.rate / 2), probe.expectedDb, 0.5);
        }
    }
}

TEST (ProcessorAudio, TuneFreqMovesEveryBandsCentre)
{
    struct Tuning
    {
        float tuneFreq, band0, band107;
    };

    // The expected centres are the default ones scaled by tuneFreq / 440: band 0 goes from about
    // 16.35 Hz to 16.35 * 300 / 440 = 11.1488 Hz, and band 107 from about 7902 Hz to 5387.8 Hz at
    // a tuning of 300 Hz.
    for (const auto& tuning : { Tuning { 300.0f, 11.148816f, 5387.8178f }, Tuning { 600.0f, 22.297633f, 10775.636f } })
    {
        SCOPED_TRACE ("tuneFreq " + std::to_string (tuning.tuneFreq));
        HostedProcessor hosted (48000.0, 256);
        hosted.boostBand (57, 12.0f);

        // Automation from another thread.
        std::thread automation ([&] { hosted.set ("tuneFreq", tuning.tuneFreq); });
        automation.join();

        auto& bands = hosted.processor.noteFilters;
        // The tolerance is relative: one part in a million of the expected centre.
        EXPECT_NEAR (bands[0]->frequency.load(), tuning.band0, tuning.band0 * 1.0e-6f);
        EXPECT_NEAR (bands[107]->frequency.load(), tuning.band107, tuning.band107 * 1.0e-6f);

        // Every band, not only the two ends, must equal noteFrequency computed with the same
        // tuning, so no band keeps the default 440 Hz reference.
        for (int i = 0; i < numNoteBands; ++i)
            EXPECT_FLOAT_EQ (bands[i]->frequency.load(), noteFrequency (i, tuning.tuneFreq)) << "band " << i;

        // The boosted A4 now sits on the tuning frequency.
        const auto input = makeSine (tuning.tuneFreq, 48000.0, 48000);
        auto output = input;
        hosted.processInBlocks (output);
        // Half a second of samples at 48 kHz is the part of the one-second sine left to the level
        // measurement.
        EXPECT_NEAR (levelChangeDb (input, output, 24000), 12.0, 0.5);
    }
}

TEST (ProcessorAudio, PrepareToPlayPutsABandMovedByFilterFreqBackOnItsNote)
{
    HostedProcessor hosted (48000.0, 512);
    hosted.boostBand (57, 12.0f);
    // The per-band frequency parameter moves band 57 off its note to exactly 1000 Hz, as the next
    // line checks.
    hosted.set ("filterFreqA4", 1000.0f);
    EXPECT_EQ (hosted.processor.noteFilters[57]->frequency.load(), 1000.0f);

    // Plays half a second of sine through the same processor and returns the level change over its
    // last quarter second; filter state carries over between calls, because every call uses the
    // same hosted processor.
    auto changeAt = [&hosted] (double frequency)
    {
        const auto input = makeSine (frequency, 48000.0, 24000);
        auto output = input;
        hosted.processInBlocks (output);
        return levelChangeDb (input, output, 12000);
    };

    EXPECT_NEAR (changeAt (1000.0), 12.0, 0.5);
    // With the band moved, the old centre at 440 Hz gets well under the +12 dB boost.
    EXPECT_LT (changeAt (440.0), 3.0);

    // Preparing again puts every band back on its note: band 57 returns to 440 Hz, and the boost
    // is heard there once more.
    hosted.prepare (48000.0, 512);
    EXPECT_EQ (hosted.processor.noteFilters[57]->frequency.load(), 440.0f);
    EXPECT_NEAR (changeAt (440.0), 12.0, 0.5);
}

//==============================================================================
/** The solo path alone: the band-pass gliding to a band, scaled by a ramp from the previous
    block's gain to the new one, as a reference for what the processor's solo blocks hold.
*/
class SoloReference
{
public:
    // The band-pass is set up for solo before it is prepared for two channels at the host's rate
    // and block size.
    SoloReference (double rate, int blockSize)
    {
        filter.setupSolo();
        filter.prepare ({ rate, (juce::uint32) blockSize, 2 });
    }

    /** The solo signal of one block; glides toward the band unless this is the block that
        switches solo off.
    */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, const NoteFilter& band, bool glide, float newGain)
    {
        // On the block that switches solo off the filter keeps its last coefficients, which
        // matches what the processor is expected to fade out.
        if (glide)
            filter.glideTo (band.frequency.load(), band.qFactor.load());

        auto output = input;
        processBuffer (filter, output);
        // Ramps from the gain the previous block ended on to the new one, so the very first call
        // ramps from 1.
        output.applyGainRamp (0, output.getNumSamples(), gain, newGain);
        // Kept so that the next block's ramp starts where this one ended.
        gain = newGain;
        return output;
    }

private:
    // Declared before the filter, so it is constructed first and its parameters exist when the
    // filter's initializer uses them.
    DspParameterHost host;
    BandPassSoloFilter filter { host.parameters };
    // The solo scale the next ramp starts from; it begins at unity.
    float gain = 1.0f;
};

/** The switching block: a falls 1 -> 0 while b rises 0 -> 1. */
juce::AudioBuffer<float> crossfade (juce::AudioBuffer<float> a, juce::AudioBuffer<float> b)
{
    // Both buffers arrive by value, so the ramps never touch the caller's buffers; b is expected
    // to have at least a's channels and samples.
    const auto n = a.getNumSamples();
    a.applyGainRamp (0, n, 1.0f, 0.0f);
    b.applyGainRamp (0, n, 0.0f, 1.0f);

    // Summing the two ramped buffers gives a * (1 - t) + b * t for each sample.
    for (int c = 0; c < a.getNumChannels(); ++c)
        a.addFrom (c, 0, b, c, 0, n);

    return a;
}

TEST (ProcessorSolo, SwitchingCrossfadesBandsAndBandPassAndHeldSoloIsTheBandPassScaledByTheBandsGain)
{
    for (const auto& setting : { HostSetting { 48000.0, 256 }, HostSetting { 44100.0, 441 } })
    {
        SCOPED_TRACE (describe (setting));

        // Two boosted bands; A4 is soloed. "fresh" hears only the blocks from switching off
        // on, so its bands start from cleared states, as the soloed processor's must.
        HostedProcessor soloed (setting.rate, setting.blockSize), neverSoloed (setting.rate, setting.blockSize),
            fresh (setting.rate, setting.blockSize);

        // Settled bands with cleared states: prepared at their values (no glide), then two
        // silent blocks, the first of which ends the bands' bypass.
        for (auto* hosted : { &soloed, &neverSoloed, &fresh })
        {
            // The same two boosts go into all three processors, so their bands hold the same
            // values.
            hosted->boostBand (57, 6.0f, 4.0f);
            hosted->boostBand (60, 9.0f, 2.0f);
            // Preparing after the boosts places the bands directly at their values, so nothing
            // glides toward them later.
            hosted->prepare (setting.rate, setting.blockSize);

            juce::AudioBuffer<float> silence (2, setting.blockSize);
            // Two silent blocks bring every processor to the same cleared, settled state before
            // any noise arrives.
            for (int b = 0; b < 2; ++b)
            {
                silence.clear();
                hosted->process (silence);
            }
        }

        // One reference for the whole run, so its filter state and gain carry from block to block
        // as the processor's do.
        SoloReference reference (setting.rate, setting.blockSize);
        const auto& soloBand = *soloed.processor.noteFilters[57];
        const auto soloGain = soloBand.gain.load();

        // Blocks 0–3 are unsoloed, block 4 switches solo on, blocks 5–16 hold solo, block 17
        // switches it off, and blocks 18–21 are plain again.
        constexpr int switchOn = 4, switchOff = 17, numBlocks = 22;
        // A fixed seed, and every block's input is fed to each processor that sees it, so all
        // three get the same audio.
        std::mt19937 random (5);

        for (int b = 0; b < numBlocks; ++b)
        {
            SCOPED_TRACE ("block " + std::to_string (b));
            juce::AudioBuffer<float> input (2, setting.blockSize);
            fillNoise (input, 0.5f, random);

            if (b == switchOn)
            {
                // The flags are stored between blocks, the way a host or editor thread would
                // change them.
                soloed.processor.soloOn.store (true);
                soloed.processor.soloNote.store (57);
            }
            else if (b == switchOff)
            {
                soloed.processor.soloOn.store (false);
            }

            auto output = input;
            soloed.process (output);

            auto unsoloed = input;
            // neverSoloed processes every block, so before switchOn its bands are in exactly the
            // state of the soloed processor's bands.
            neverSoloed.process (unsoloed);

            if (b < switchOn)
            {
                // Before solo the output must match the unsoloed processor bit for bit.
                EXPECT_TRUE (identical (output, unsoloed));
            }
            else if (b <= switchOff)
            {
                // The reference stops gliding only on the switch-off block and scales by the
                // band's dynamic gain read after this block.
                const auto soloSignal = reference.process (input, soloBand, b != switchOff, soloBand.dynamicGain.load());
                // No dynamic parameter is set on band 57 here, and the test expects its dynamic
                // gain to stay at the static gain snapshotted before the loop.
                EXPECT_EQ (soloBand.dynamicGain.load(), soloGain);

                if (b == switchOn)
                {
                    // On the switching block the bands' output fades out while the band-pass
                    // signal fades in.
                    EXPECT_LE (largestDifference (output, crossfade (unsoloed, soloSignal)), 1.0e-6f);
                }
                else if (b < switchOff)
                {
                    EXPECT_LE (largestDifference (output, soloSignal), 1.0e-6f);
                }
                else
                {
                    auto cleared = input;
                    fresh.process (cleared);
                    // Switching off fades the solo signal out and the bands back in, starting from
                    // cleared states; fresh has processed only this block since its silent
                    // warm-up.
                    EXPECT_LE (largestDifference (output, crossfade (soloSignal, cleared)), 1.0e-6f);
                }
            }
            else
            {
                auto cleared = input;
                fresh.process (cleared);
                // After the switch the soloed processor must match fresh bit for bit, which shows
                // its band states were cleared and then ran exactly as fresh's did.
                EXPECT_TRUE (identical (output, cleared));
            }
        }
    }
}

TEST (ProcessorSolo, HeldSoloFollowsTheSelectedBandsDynamicGain)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    HostedProcessor hosted (rate, blockSize);
    // The band starts at 0 dB with Q 4, so any gain it shows comes from the dynamic settings
    // below.
    hosted.boostBand (57, 0.0f, 4.0f);
    hosted.set ("filterDynamicA4", 1.0f);
    hosted.set ("thresholdA4", -40.0f);
    // With a -40 dB threshold and a ratio of 4, a 0.5-amplitude sine at the band's centre lies far
    // above the threshold.
    hosted.set ("ratioA4", 4.0f);

    SoloReference reference (rate, blockSize);
    const auto& band = *hosted.processor.noteFilters[57];
    // Solo is on before the first block, so block 0 is the switching block.
    hosted.processor.soloOn.store (true);
    hosted.processor.soloNote.store (57);

    // A loud A4, far above the threshold: the band's gain comes down and the solo signal with it.
    const auto signal = makeSine (440.0, rate, 30 * blockSize, 0.5f);
    float lowestGain = 1.0f;

    for (int b = 0; b < 30; ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        const auto input = sliceOf (signal, b * blockSize, blockSize);
        auto output = input;
        hosted.process (output);

        const auto gain = band.dynamicGain.load();
        lowestGain = juce::jmin (lowestGain, gain);
        // The reference gets this block's dynamic gain, so its ramp runs from the previous block's
        // gain to this one, as the processor's must.
        const auto expected = reference.process (input, band, true, gain);

        // Block 0 switches solo on and also holds the bands' output.
        if (b > 0)
        {
            EXPECT_LE (largestDifference (output, expected), 1.0e-6f);
        }
    }

    // A minimum below 0.1 means the band came down by more than 20 dB at some point.
    EXPECT_LT (lowestGain, 0.1f);
}

// Another note selected while solo is held: no crossfade with the bands; the band-pass glides
// to the new band's centre and Q over ten blocks, and the gain ramps from the old band's gain
// to the new one's within the first block.
TEST (ProcessorSolo, ChangingTheNoteWhileHeldGlidesWithoutACrossfade)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    HostedProcessor hosted (rate, blockSize);
    auto& processor = hosted.processor;
    hosted.boostBand (57, 9.0f, 4.0f);   // A4, 440 Hz
    hosted.boostBand (64, -6.0f, 2.0f);  // E5, about 659 Hz

    SoloReference reference (rate, blockSize);
    processor.soloOn.store (true);
    processor.soloNote.store (57);

    std::mt19937 random (21);
    // The note changes at block 14 and 14 blocks follow, enough for the ten-block glide to finish
    // and then hold.
    constexpr int change = 14, numBlocks = change + 14;
    // Tracks the band the reference follows; it is repointed to band 64 on the block where the
    // note changes.
    const auto* band = processor.noteFilters[57];

    for (int b = 0; b < numBlocks; ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));

        if (b == change)
        {
            processor.soloNote.store (64);
            band = processor.noteFilters[64];
        }

        juce::AudioBuffer<float> input (2, blockSize);
        fillNoise (input, 0.5f, random);
        auto output = input;
        hosted.process (output);
        // The reference glides every block, so after the change it moves from A4's settings toward
        // the new band's, just as the processor must.
        const auto expected = reference.process (input, *band, true, band->dynamicGain.load());

        // Block 0 switches solo on; every block after it, the note change included, is the
        // band-pass alone.
        if (b > 0)
            EXPECT_LE (largestDifference (output, expected), 1.0e-6f);

        if (b >= change)
        {
            // Ten steps from A4's centre and Q to E5's.
            const auto k = (float) juce::jmin (b - change + 1, 10);
            const auto centre = 440.0f + (band->frequency.load() - 440.0f) * k / 10.0f;
            const auto q = 4.0f + (2.0f - 4.0f) * k / 10.0f;
            // Both sides are normalised before comparing, so differently scaled coefficient sets
            // for the same filter compare as equal.
            const auto expectedCoefficients = normalised (juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass (rate, centre, q));

            // Each channel's solo filter is compared separately, so both must have taken the same
            // glide step.
            for (int c = 0; c < 2; ++c)
                EXPECT_TRUE (closeCoefficients (coefficientsOf (*processor.soloFilter.filters[c]->coefficients), expectedCoefficients, 1.0e-5f))
                    << "channel " << c << ", step " << k;
        }
    }

    // After the change solo is still active, and the held gain has reached band 64's gain, since
    // the ramp completes within one block.
    EXPECT_TRUE (processor.soloActive);
    EXPECT_FLOAT_EQ (processor.soloGain, processor.noteFilters[64]->gain.load());
}

//==============================================================================
TEST (ProcessorDifference, WithFlatBandsTheOutputFadesToSilenceOverOneBlockAndBack)
{
    for (const auto& setting : { HostSetting { 44100.0, 441 }, HostSetting { 48000.0, 512 } })
    {
        SCOPED_TRACE (describe (setting));
        HostedProcessor hosted (setting.rate, setting.blockSize);
        const auto n = setting.blockSize;
        std::mt19937 random (8);

        // Each call draws fresh noise from the shared generator, processes it, and returns the
        // input together with the output.
        auto nextBlock = [&]
        {
            juce::AudioBuffer<float> input (2, n);
            fillNoise (input, 0.8f, random);
            auto output = input;
            hosted.process (output);
            return std::pair { input, output };
        };

        // The inverted input, weighted by w(j), added to the unchanged input.
        auto withInvertedCopy = [n] (juce::AudioBuffer<float> input, auto weight)
        {
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < n; ++j)
                    input.setSample (c, j, input.getSample (c, j) + (-input.getSample (c, j)) * weight (j));

            return input;
        };

        // The mode switch goes through the plugin's state tree, not through a parameter.
        hosted.setStateProperty (fugModeIdt, true);

        auto [fadeInInput, fadeInOutput] = nextBlock();
        // With flat bands the difference is zero, so the switching block is the input fading
        // linearly to silence.
        EXPECT_LE (largestDifference (fadeInOutput, withInvertedCopy (fadeInInput, [n] (int j) { return (float) j / (float) n; })), 1.0e-7f);

        for (int b = 0; b < 3; ++b)
        {
            auto [input, output] = nextBlock();
            // While the mode is held, the output is exactly zero, not just small.
            EXPECT_EQ (output.getMagnitude (0, n), 0.0f);
        }

        hosted.setStateProperty (fugModeIdt, false);

        auto [fadeOutInput, fadeOutOutput] = nextBlock();
        // Switching back fades from silence: the weight 1 - j / n leaves x * j / n.
        EXPECT_LE (largestDifference (fadeOutOutput, withInvertedCopy (fadeOutInput, [n] (int j) { return 1.0f - (float) j / (float) n; })), 1.0e-7f);

        auto [input, output] = nextBlock();
        // One block after the fade, the plain path is bit for bit the input again.
        EXPECT_TRUE (identical (input, output));
    }
}

TEST (ProcessorDifference, WithEveryBandOnAtZeroDecibelsTheOutputIsSilentApartFromRounding)
{
    HostedProcessor hosted (48000.0, 256);

    for (int i = 0; i < numNoteBands; ++i)
        hosted.boostBand (i, 0.0f, i % 2 == 0 ? 0.7f : 8.0f);

    hosted.setStateProperty (fugModeIdt, true);
    const auto input = makeNoise (256 * 20, 0.5f, 4);
    auto output = input;
    hosted.processInBlocks (output);

    // The first 256 samples are skipped because that block is the mode's fade-in; the remaining
    // difference must stay below 1e-4.
    EXPECT_LT (output.getMagnitude (256, output.getNumSamples() - 256), 1.0e-4f);
}

TEST (ProcessorDifference, WithABoostedBandTheOutputIsOnlyTheChange)
{
    HostedProcessor difference (48000.0, 512), plain (48000.0, 512);

    for (auto* hosted : { &difference, &plain })
        hosted->boostBand (57, 9.0f, 2.0f);

    // Only one of the two processors is switched, so plain supplies the processed signal that
    // difference is expected to equal after the input is subtracted.
    difference.setStateProperty (fugModeIdt, true);
    std::mt19937 random (6);

    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> input (2, 512);
        fillNoise (input, 0.5f, random);
        auto output = input, processed = input;
        difference.process (output);
        plain.process (processed);

        // Block 0 is skipped, as it is the fade into the difference mode.
        if (b > 0)
        {
            // The change is the plain output minus the input, the exact target for the difference
            // output.
            auto change = processed;

            for (int c = 0; c < 2; ++c)
                change.addFrom (c, 0, input, c, 0, 512, -1.0f);

            EXPECT_LE (largestDifference (output, change), 1.0e-6f) << "block " << b;
            // The 9 dB boost makes the difference clearly non-zero, so a silent output would fail
            // this check.
            EXPECT_GT (output.getMagnitude (0, 512), 0.01f);
        }
    }
}

//==============================================================================
bool crossfadeRaised (qrn::MidSideEncoder<true>& stage)
{
    // Reads the changed flag of the stage's state-change parameter; the assertions below expect it
    // to be set by the mode change and cleared once a block has been processed.
    return stage.parameters.at (stage.stateChangeId).changed.load();
}

/** Mid and side of a stereo block with the matrix gain. */
juce::AudioBuffer<float> encoded (const juce::AudioBuffer<float>& input, float gain)
{
    auto output = input;

    for (int j = 0; j < input.getNumSamples(); ++j)
    {
        // Mid is (L + R) * gain and side is (L - R) * gain; for example L = 0.3 and R = 0.1 give
        // 0.4 * gain and 0.2 * gain.
        output.setSample (0, j, (input.getSample (0, j) + input.getSample (1, j)) * gain);
        output.setSample (1, j, (input.getSample (0, j) - input.getSample (1, j)) * gain);
    }

    return output;
}

TEST (ProcessorMidSide, AChangeOfMsEncodeInCrossfadesBothStagesOnce)
{
    constexpr int n = 256;
    HostedProcessor hosted (48000.0, n);
    auto& processor = hosted.processor;
    // The matrix gain is read from the stage, so the expected values use exactly what the
    // processor applies.
    const auto gain = processor.inputMidSide.gain;
    std::mt19937 random (12);

    auto nextBlock = [&]
    {
        juce::AudioBuffer<float> input (2, n);
        fillNoise (input, 0.5f, random);
        auto output = input;
        hosted.process (output);
        return std::pair { input, output };
    };

    // One change of the input setting raises the flag on both stages, as the next two checks
    // require.
    hosted.setStateProperty (msEncodeInIdt, true, midSideTreeIdt);
    EXPECT_TRUE (crossfadeRaised (processor.inputMidSide));
    EXPECT_TRUE (crossfadeRaised (processor.outputMidSide));

    // The switching block: the plain block fading out, the encoded one fading in.
    auto [input, output] = nextBlock();
    const auto target = encoded (input, gain);
    // step is the fade-in weight of sample j, that is j / n; at sample 128 of 256 the plain and
    // encoded blocks are weighted equally.
    float step = 0.0f;

    for (int j = 0; j < n; ++j, step += 1.0f / (float) n)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (output.getSample (c, j), input.getSample (c, j) * (1.0f - step) + target.getSample (c, j) * step, 1.0e-6f)
                << "sample " << j;

    // A single block uses up both flags, so the crossfade happens only once.
    EXPECT_FALSE (crossfadeRaised (processor.inputMidSide));
    EXPECT_FALSE (crossfadeRaised (processor.outputMidSide));
    EXPECT_TRUE (processor.inputMidSide.isEncoding);
    // The output stage was crossfaded as well, but it stays off, so only the input encoding shows
    // in the output.
    EXPECT_FALSE (processor.outputMidSide.isEncoding);

    // After the switch, each block is the encoded input within 1e-6.
    for (int b = 0; b < 3; ++b)
    {
        auto [steadyInput, steadyOutput] = nextBlock();
        EXPECT_LE (largestDifference (steadyOutput, encoded (steadyInput, gain)), 1.0e-6f);
    }
}

TEST (ProcessorMidSide, EncodingBeforeAndDecodingAfterTheBandsGivesTheInputBack)
{
    HostedProcessor hosted (44100.0, 441);
    hosted.setStateProperty (msEncodeInIdt, true, midSideTreeIdt);
    hosted.setStateProperty (msEncodeOutIdt, true, midSideTreeIdt);

    const auto gain = hosted.processor.inputMidSide.gain;
    const auto input = makeNoise (441 * 6, 0.5f, 13);
    auto output = input;
    hosted.processInBlocks (output);

    // The matrix applied twice scales by 2 g^2 (+0.02 dB).
    auto expected = sliceOf (input, 441, 441 * 5);
    // Encoding twice maps L to (L + R + L - R) * g * g = 2 g^2 L, and R the same way, hence one
    // scalar gain.
    expected.applyGain (2.0f * gain * gain);
    EXPECT_LE (largestDifference (sliceOf (output, 441, 441 * 5), expected), 1.0e-6f);
    // Both stages must be encoding when the run ends.
    EXPECT_TRUE (hosted.processor.inputMidSide.isEncoding);
    EXPECT_TRUE (hosted.processor.outputMidSide.isEncoding);
}

//==============================================================================
TEST (ProcessorGain, AChangedGainReachesTheSignalWithinOneBlockAndMinus100dBIsSilence)
{
    struct Change
    {
        const char* id;
        float decibels;
    };

    constexpr int n = 128;

    for (const auto& change : { Change { "inputGain", -6.0f }, Change { "outputGain", -6.0f }, Change { "inputGain", 12.0f },
                                Change { "inputGain", -100.0f }, Change { "outputGain", -100.0f } })
    {
        SCOPED_TRACE (juce::String (change.id) + " to " + juce::String (change.decibels) + " dB");
        HostedProcessor hosted (48000.0, n);
        // Decibels become a linear target: -6 gives about 0.501, +12 about 3.98, and -100 is taken
        // as exactly zero, not 1e-5.
        const auto target = change.decibels > -100.0f ? std::pow (10.0f, 0.05f * change.decibels) : 0.0f;

        auto constantBlock = [&hosted]
        {
            juce::AudioBuffer<float> block (2, n);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, n);

            hosted.process (block);
            return block;
        };

        // Before the change, a constant 0.5 passes through at unity gain.
        EXPECT_EQ (constantBlock().getSample (1, n - 1), 0.5f);

        // Host automation from another thread, between two blocks.
        std::thread automation ([&] { hosted.set (change.id, change.decibels); });
        automation.join();

        const auto ramp = constantBlock();
        // The ramp reaches the target on the block's last sample, so sample 0 is one n-th of the
        // way: for -6 dB and n = 128 that is 0.5 * (1 - 0.499 / 128) ≈ 0.498.
        EXPECT_FLOAT_EQ (ramp.getSample (0, 0), 0.5f * (1.0f + (target - 1.0f) / (float) n));
        EXPECT_FLOAT_EQ (ramp.getSample (0, n - 1), 0.5f * target);

        const auto after = constantBlock();

        // ASSERT stops the test at the first wrong sample, so one bad block reports a single
        // failure, not 256.
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j)
                ASSERT_FLOAT_EQ (after.getSample (c, j), 0.5f * target) << "channel " << c << ", sample " << j;

        if (target == 0.0f)
        {
            // At -100 dB the output must be exactly silent, not merely very quiet.
            EXPECT_EQ (after.getMagnitude (0, n), 0.0f);
        }
    }
}

//==============================================================================
TEST (ProcessorAnalyses, ReceiveBlocksOnlyWhileAnEditorExists)
{
    HostedProcessor hosted (48000.0, 512);
    auto& processor = hosted.processor;
    const auto input = makeNoise (512, 0.5f, 2);

    auto feed = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            auto block = input;
            hosted.process (block);
        }
    };

    // Returns how many samples wait in the input and output analysis queues.
    auto queued = [&processor]
    {
        return std::pair { processor.analyzer.inputAnalysis.getNumQueued(), processor.analyzer.outputAnalysis.getNumQueued() };
    };

    feed (3);
    // With no editor open, processed blocks are not queued at all.
    EXPECT_EQ (queued(), std::pair (0, 0));

    // Fewer than a frame's 2048 samples, so the analysis threads leave them queued.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (processor.getActiveEditor(), editor.get());
    feed (3);
    // Three blocks of 512 samples give 1536 on each side, one count for every sample processed
    // while the editor exists.
    EXPECT_EQ (queued(), std::pair (1536, 1536));

    // As a host closes an editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    ASSERT_EQ (processor.getActiveEditor(), nullptr);
    feed (3);
    // Blocks processed after closing add nothing, so the counts stay at 1536.
    EXPECT_EQ (queued(), std::pair (1536, 1536));
}

//==============================================================================
TEST (ProcessorAudio, NoNaNInfinityOrSubnormalLeavesItEvenWithBandsAtTheTopOfTheRange)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string ((int) rate));
        constexpr int n = 256;
        HostedProcessor hosted (rate, n);
        // A tuning of 600 Hz raises every centre by 600 / 440; band 107 goes to about 10776 Hz,
        // close to half of 22.05 kHz.
        hosted.set ("tuneFreq", 600.0f);
        hosted.set ("soloBandPassFrequency", 20000.0f);

        for (int i = 0; i < numNoteBands; ++i)
        {
            const auto suffix = getNoteSuffix (i);
            // Gains cycle through -12, -6, 0, +6 and +12 dB with i % 5, and Q through 100, 0.4 and
            // 4 with i % 3; band 7, for example, gets 0 dB and Q 0.4.
            hosted.boostBand (i, (float) ((i % 5) - 2) * 6.0f, i % 3 == 0 ? 100.0f : (i % 3 == 1 ? 0.4f : 4.0f));

            // Every seventh band far above the tuning, at 20 kHz (above half of 22.05 kHz).
            if (i % 7 == 0)
                hosted.set (filterFreqID + suffix, 20000.0f);

            // Even bands are dynamic at a -30 dB threshold, with a ratio of 10.1 on multiples of
            // four and 2 on the rest.
            if (i % 2 == 0)
            {
                hosted.set (filterDynamicID + suffix, 1.0f);
                hosted.set (thresholdID + suffix, -30.0f);
                hosted.set (ratioID + suffix, i % 4 == 0 ? 10.1f : 2.0f);
            }
        }

        auto& processor = hosted.processor;
        hosted.setStateProperty (msEncodeInIdt, true, midSideTreeIdt);
        std::mt19937 random (31);
        // Kept across blocks, so the sine runs on without a jump at each block boundary.
        double phase = 0.0;

        // Loud noise, a sine just below half the rate, one impulse, then a long silence in
        // which every filter tail decays; solo, difference and mid/side switch on the way.
        for (int b = 0; b < 500; ++b)
        {
            juce::AudioBuffer<float> block (2, n);
            block.clear();

            // Blocks 0–39 are full-scale noise, 40–59 are the sine at 0.45 of the rate, 60 has a
            // single impulse on the left channel, and 61–499 are silent.
            if (b < 40)
                fillNoise (block, 1.0f, random);
            else if (b < 60)
                fillSine (block, 0.45 * rate, rate, 0.9f, phase);
            else if (b == 60)
                block.setSample (0, 0, 1.0f);

            // Solo is on band 107, the highest, for the first 100 blocks and on band 3 after that.
            processor.soloNote.store (b < 100 ? 107 : 3);
            // Solo is on for blocks 15–29, 60–74, 105–119 and so on, switching on and off
            // throughout the run.
            processor.soloOn.store ((b / 15) % 3 == 1);

            if (b == 30)
                hosted.setStateProperty (fugModeIdt, true);
            if (b == 80)
                hosted.setStateProperty (msEncodeOutIdt, true, midSideTreeIdt);

            hosted.process (block);
            // Each block is checked, and the first one with a NaN, an infinity or a subnormal
            // stops the test for that rate.
            ASSERT_TRUE (allNormalOrZero (block)) << "block " << b;
        }
    }
}

//==============================================================================
TEST (ProcessorBlockLimits, ABlockLongerThanPreparedIsProcessedInPreparedPieces)
{
    constexpr int prepared = 128;
    HostedProcessor longBlocks (48000.0, prepared), pieces (48000.0, prepared);

    // Both processors get identical settings, so any difference between them comes only from how
    // the blocks are split.
    for (auto* hosted : { &longBlocks, &pieces })
    {
        hosted->boostBand (57, 9.0f);
        hosted->boostBand (64, -6.0f, 4.0f);
        hosted->set ("filterDynamicE5", 1.0f);
        hosted->set ("thresholdE5", -30.0f);
        hosted->setStateProperty (msEncodeInIdt, true, midSideTreeIdt);
        hosted->setStateProperty (fugModeIdt, true);
    }

    std::mt19937 random (3);
    size_t allocations = 0;
    int blockIndex = 0;

    // The sizes cover blocks much longer than prepared, one sample longer, exactly prepared, a
    // single sample, and a few in between.
    for (const int size : { 1000, 4096, 129, 128, 1, 300, 2048 })
    {
        SCOPED_TRACE ("block of " + std::to_string (size));

        for (auto* hosted : { &longBlocks, &pieces })
        {
            hosted->processor.soloNote.store (57);
            // Solo is on for the 4096- and 129-sample blocks only, so both switching blocks fall
            // inside oversized calls.
            hosted->processor.soloOn.store (blockIndex == 1 || blockIndex == 2);
        }

        juce::AudioBuffer<float> input (2, size);
        fillNoise (input, 0.5f, random);
        auto whole = input, inPieces = input;

        {
            // Only the oversized call is counted, because it is the path that must split the block
            // internally.
            ScopedAllocationCounter counter;
            longBlocks.process (whole);
            allocations += counter.getCount();
        }

        // Cut into 128-sample calls from outside; 1000 becomes seven pieces of 128 and one of 104,
        // and the results must match bit for bit.
        pieces.processInBlocks (inPieces, prepared);
        EXPECT_TRUE (identical (whole, inPieces));
        ++blockIndex;
    }

    // Zero allocations across every oversized block, solo switches included.
    EXPECT_EQ (allocations, 0u);
}

juce::AudioChannelSet channelSetOf (int channels)
{
    // 1 gives mono, 2 stereo, and any other count a discrete set of that many channels.
    return channels == 1 ? juce::AudioChannelSet::mono()
                         : (channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::discreteChannels (channels));
}

// Only layouts that every stage processes whole are offered to a host; in those, every channel
// the host gets back has been through the bands, the solo path and both gain stages.
TEST (ProcessorBlockLimits, OnlyLayoutsProcessedOnEveryChannelAreAccepted)
{
    struct Layout
    {
        int inputs, outputs;
        bool accepted;
    };

    // Only mono in to mono out and stereo in to stereo out are expected to be accepted.
    const Layout layouts[] = { { 1, 1, true }, { 2, 2, true }, { 1, 2, false }, { 2, 1, false }, { 0, 2, false },
                               { 2, 0, false }, { 3, 3, false }, { 8, 8, false }, { 32, 32, false }, { 40, 40, false } };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (std::to_string (layout.inputs) + " in, " + std::to_string (layout.outputs) + " out");
        constexpr int n = 256;
        constexpr double rate = 48000.0;
        HostedProcessor hosted (rate, n);
        auto& processor = hosted.processor;

        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout.inputs > 0 ? channelSetOf (layout.inputs) : juce::AudioChannelSet::disabled());
        buses.outputBuses.add (layout.outputs > 0 ? channelSetOf (layout.outputs) : juce::AudioChannelSet::disabled());
        EXPECT_EQ (processor.checkBusesLayoutSupported (buses), layout.accepted);
        EXPECT_EQ (processor.setBusesLayout (buses), layout.accepted);

        if (! layout.accepted)
        {
            // A refused layout leaves the plug-in as it was.
            EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
            EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
            continue;
        }

        // Prepared again after the layout changes, so every stage is set up for the new channel
        // count.
        hosted.prepare (rate, n);
        hosted.boostBand (57, 9.0f);
        hosted.set ("outputGain", -3.0f);
        processor.soloNote.store (57);

        // One second of a 440 Hz sine on every channel; solo held over the second half.
        const auto channels = layout.outputs;
        auto input = makeSine (440.0, rate, (int) rate, 0.25f, channels);
        auto output = input;

        for (int start = 0, b = 0; start < output.getNumSamples(); start += n, ++b)
        {
            // Solo turns on with the first block that starts at or past the midpoint; at n = 256
            // that is the block starting at 24064.
            processor.soloOn.store (start >= output.getNumSamples() / 2);
            // The block refers to output's channels at the offset without copying, so processing
            // writes straight into output; the last block is 128 samples, since 48000 / 256 is
            // 187.5.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, start, juce::jmin (n, output.getNumSamples() - start));
            hosted.process (block);
        }

        for (int c = 0; c < channels; ++c)
        {
            SCOPED_TRACE ("channel " + std::to_string (c));
            // Both measurements take one quarter second: the bands over samples 12000–24000 and
            // the held solo over samples 36000–48000, clear of the switch.
            const auto quarter = (int) rate / 4;

            // Bands and output gain: +9 - 3 dB.
            const auto bands = 20.0 * std::log10 (rmsOf (output, c, quarter, quarter) / rmsOf (input, c, quarter, quarter));
            // The 9 dB boost less the 3 dB output gain gives the expected +6 dB.
            EXPECT_NEAR (bands, 6.0, 0.3);

            // Held solo: the band-pass at the band's centre scaled by its gain, then the output gain.
            const auto solo = 20.0 * std::log10 (rmsOf (output, c, 3 * quarter, quarter) / rmsOf (input, c, 3 * quarter, quarter));
            // The band-pass passes its centre at about unity, so the band's +9 dB gain less the 3
            // dB output gain again gives about +6 dB.
            EXPECT_NEAR (solo, 6.0, 0.5);
        }
    }
}

// Hosts that send more or fewer channels than the layout has: nothing reaches past a buffer,
// nothing allocates, and channels beyond the outputs are left alone.
TEST (ProcessorBlockLimits, ChannelCountsOtherThanPreparedNeverReachPastABuffer)
{
    struct Case
    {
        const char* name;
        int layoutChannels, bufferChannels;
    };

    for (const auto& layout : { Case { "mono with a stereo buffer", 1, 2 }, Case { "a buffer with fewer channels than prepared", 2, 1 },
                                Case { "a buffer with more channels than prepared", 2, 6 },
                                Case { "a buffer of 40 channels", 2, 40 } })
    {
        SCOPED_TRACE (layout.name);
        constexpr int n = 256;
        HostedProcessor hosted (48000.0, n);
        auto& processor = hosted.processor;

        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (channelSetOf (layout.layoutChannels));
        buses.outputBuses.add (channelSetOf (layout.layoutChannels));
        // Both of the layouts used here are accepted, so the test stops if one is refused.
        ASSERT_TRUE (processor.setBusesLayout (buses));
        hosted.prepare (48000.0, n);

        hosted.boostBand (57, 9.0f);
        hosted.setStateProperty (msEncodeInIdt, true, midSideTreeIdt);
        hosted.setStateProperty (fugModeIdt, true);
        processor.soloNote.store (57);

        std::mt19937 random (17);
        size_t allocations = 0;

        for (int b = 0; b < 12; ++b)
        {
            // Solo is on for blocks 4 to 7, so the switches on and off both happen in blocks of
            // unexpected width.
            processor.soloOn.store (b >= 4 && b < 8);

            if (b == 6)
                hosted.setStateProperty (msEncodeOutIdt, true, midSideTreeIdt);

            juce::AudioBuffer<float> input (layout.bufferChannels, n);
            fillNoise (input, 0.5f, random);
            auto output = input;

            {
                ScopedAllocationCounter counter;
                hosted.process (output);
                allocations += counter.getCount();
            }

            // The first non-finite block stops the case and reports its number.
            ASSERT_TRUE (allFinite (output)) << "block " << b;

            // Channels beyond the outputs are left alone.
            for (int c = layout.layoutChannels; c < layout.bufferChannels; ++c)
                EXPECT_EQ (output.getMagnitude (c, 0, n) - input.getMagnitude (c, 0, n), 0.0f) << "channel " << c;
        }

        // None of the twelve blocks may allocate, whatever channel count the buffer has.
        EXPECT_EQ (allocations, 0u);
    }
}
} // namespace
