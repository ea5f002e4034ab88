#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// The split convolver driven as a host and a preset loader drive it, in random
// sequences: responses of every kind loaded while it plays or is off, switched on
// and off, prepared again at other rates and block sizes, blocks of noise of any
// size. After every block whose start found isReady() true, the block must be the
// input's convolution with the newest response; at the end of every sequence,
// switched on with no more loads, isReady() must come within the response's
// length, the head and the framework's crossfade. Each sequence has a seed of its
// own, printed on failure with its steps, so a failure repeats.

namespace
{
using Signal = std::vector<std::vector<float>>; // [channel][sample]

constexpr int headSize = 1024, tailBlockSize = 512, numChannels = 2;
constexpr float tolerance = 1.0e-4f;
constexpr int waitMs = 20000;

#if ZENTARA_TSAN_BUILD
constexpr int numSequences = 6;
#elif ZENTARA_ASAN_BUILD
constexpr int numSequences = 12;
#else
constexpr int numSequences = 60;
#endif
constexpr int stepsPerSequence = 60;

/** A response as loaded: its buffer (any channels, any length) and its rate. */
struct Load
{
    juce::AudioBuffer<float> buffer;
    double rate = 48000.0;
};

/** What a response sounds like at a processing rate: one response per processing
    channel, or none (the audio passes unchanged). */
struct Heard
{
    bool passesUnchanged = true;
    std::vector<std::vector<float>> channels;

    int length() const { return passesUnchanged ? 0 : (int) channels[0].size(); }
};

/** At the processing rate a channel's response is the buffer's channel (a mono one
    serves both). At another rate it is what the framework's own convolution makes of
    it: its output for a unit impulse, with the response loaded at its rate. */
Heard heardAt (const Load& load, double processingRate)
{
    Heard heard;
    const auto& buffer = load.buffer;

    if (buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0)
        return heard;

    heard.passesUnchanged = false;

    if (load.rate == processingRate)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* source = buffer.getReadPointer (juce::jmin (ch, buffer.getNumChannels() - 1));
            heard.channels.emplace_back (source, source + buffer.getNumSamples());
        }

        return heard;
    }

    const auto length = juce::roundToInt (juce::jmax (1.0, buffer.getNumSamples() / (load.rate / processingRate)));
    juce::dsp::Convolution plain;
    plain.loadImpulseResponse (juce::AudioBuffer<float> (buffer), load.rate, juce::dsp::Convolution::Stereo::yes,
                               juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    plain.prepare ({ processingRate, (juce::uint32) length, (juce::uint32) numChannels });
    EXPECT_EQ (plain.getCurrentIRSize(), length);

    juce::AudioBuffer<float> impulse (numChannels, length);
    impulse.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        impulse.setSample (ch, 0, 1.0f);

    juce::dsp::AudioBlock<float> block (impulse);
    plain.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int ch = 0; ch < numChannels; ++ch)
        heard.channels.emplace_back (impulse.getReadPointer (ch), impulse.getReadPointer (ch) + length);

    return heard;
}

/** One random sequence of what a host and a loader do, and what it found. */
class Sequence
{
public:
    explicit Sequence (unsigned seedToUse) : seed (seedToUse), random (seedToUse)
    {
        convolver.setNonRealtime (true); // waits for the worker: a loaded machine must not change the result
        convolver.maxTailWaitMs = 10000;
    }

    /** Runs the sequence; returns what failed (empty when nothing did). */
    std::string run()
    {
        prepare (pick ({ 44100.0, 48000.0 }), pick ({ 256, 300, 441, 64 }));

        for (int step = 0; step < stepsPerSequence && failure.empty(); ++step)
        {
            const auto action = uniform (0, 99);

            if (action < 50)
                playBlocks (uniform (1, 12));
            else if (action < 72)
                loadRandomResponse();
            else if (action < 90)
                setActive (uniform (0, 2) > 0);
            else
                prepare (pick ({ 44100.0, 48000.0, 96000.0 }), pick ({ 256, 300, 441, 64, 1000, 1500 }));
        }

        if (failure.empty())
            settleAtTheEnd();

        return failure;
    }

    std::string steps;
    float worstDeviation = 0.0f;
    int blocksChecked = 0;
    int worstSamplesToReady = 0;

private:
    int uniform (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }

    template <typename T>
    T pick (std::initializer_list<T> choices) { return *(choices.begin() + uniform (0, (int) choices.size() - 1)); }

    void note (const std::string& what) { steps += what + "; "; }

    void fail (const std::string& what)
    {
        if (failure.empty())
            failure = "seed " + std::to_string (seed) + ": " + what + "\n  steps: " + steps;
    }

    void prepare (double rate, int blockSize)
    {
        processingRate = rate;
        maxBlockSize = blockSize;
        convolver.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) numChannels });
        note ("prepare " + std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (blockSize));

        // The stream starts again: what came before it is not heard.
        history.assign (numChannels, {});
        heard = heardAt (newest, rate);
    }

    void setActive (bool on)
    {
        convolver.setActive (on);
        note (on ? "on" : "off");

        if (! on && convolver.isReady())
            fail ("ready right after setActive (false)");
    }

    void loadRandomResponse()
    {
        Load load;
        const auto kind = uniform (0, 9);
        const auto channels = uniform (1, 2);
        auto length = 0;

        switch (kind)
        {
            case 0:  length = 0; break;
            case 1:  length = 1; break;
            case 2:  length = 2; break;
            case 3:  length = uniform (3, 300); break;
            case 4:  length = headSize + uniform (-3, 3); break;
            case 5:  length = uniform (headSize + 1, 3 * headSize); break;
            case 6:  length = uniform (1, 3 * headSize); break; // all zeros
            default: length = uniform (1, 3 * headSize); break;
        }

        load.buffer.setSize (kind == 0 ? uniform (0, 2) : channels, length);
        load.buffer.clear();
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        if (kind != 6)
            for (int ch = 0; ch < load.buffer.getNumChannels(); ++ch)
                for (int n = 0; n < length; ++n)
                    load.buffer.setSample (ch, n, 0.3f * noise (random) * std::exp (-4.0f * (float) n / (float) length));

        load.rate = uniform (0, 3) == 0 ? pick ({ 44100.0, 48000.0, 96000.0 }) : processingRate;
        note ("load " + std::to_string (load.buffer.getNumChannels()) + "x" + std::to_string (length)
              + (kind == 6 ? " zeros" : "") + " at " + std::to_string ((int) load.rate) + " Hz");

        convolver.loadImpulseResponse (juce::AudioBuffer<float> (load.buffer), load.rate);
        newest = std::move (load);
        heard = heardAt (newest, processingRate);
    }

    void playBlocks (int count)
    {
        note (std::to_string (count) + " blocks");

        for (int i = 0; i < count && failure.empty(); ++i)
            playBlock (uniform (0, 1) == 0 ? maxBlockSize : uniform (1, maxBlockSize));
    }

    /** One block of noise, checked against the newest response when isReady() held
        before it. */
    void playBlock (int numSamples)
    {
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int n = 0; n < numSamples; ++n)
                history[(size_t) ch].push_back (buffer.getWritePointer (ch)[n] = noise (random));

        const auto wasReady = convolver.isReady();
        juce::dsp::AudioBlock<float> block (buffer);
        convolver.process (block);

        if (! wasReady)
            return;

        ++blocksChecked;
        auto worst = 0.0f;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto& x = history[(size_t) ch];
            const auto end = (int) x.size();

            for (int n = 0; n < numSamples; ++n)
            {
                const auto t = end - numSamples + n;
                double expected = x[(size_t) t];

                if (! heard.passesUnchanged)
                {
                    const auto& h = heard.channels[(size_t) ch];
                    expected = 0.0;

                    for (int k = 0; k < (int) h.size() && k <= t; ++k)
                        expected += (double) h[(size_t) k] * (double) x[(size_t) (t - k)];
                }

                worst = juce::jmax (worst, std::abs ((float) expected - buffer.getSample (ch, n)));
            }
        }

        worstDeviation = juce::jmax (worstDeviation, worst);

        if (worst > tolerance)
            fail ("the block after isReady() deviates from the newest response's convolution by " + std::to_string (worst));
    }

    /** Switched on with no more loads: once both stages use the newest parts,
        ready within the response's length, the head and the framework's
        crossfade, counted in whole blocks (on the audio thread) and passes (on
        the worker, at most a tail block each): a stage switches on at the start
        of a block once the crossfade is over and fades in over that block. */
    void settleAtTheEnd()
    {
        setActive (true);
        note ("on, to the end");

        const auto inUse = zentara::test::waitUntil ([&]
        {
            playBlock (maxBlockSize);
            return convolver.headStage.isUsingNewestResponse() && convolver.tailStage.isUsingNewestResponse();
        }, waitMs);

        if (! inUse)
            return fail ("the newest response never came into use");

        const auto crossfade = (int) std::floor (0.05 * processingRate);
        const auto bound = heard.length() + headSize + crossfade + 2 * maxBlockSize + 2 * tailBlockSize;
        auto samples = 0;

        while (! convolver.isReady() && samples <= bound && failure.empty())
        {
            playBlock (maxBlockSize);
            samples += maxBlockSize;
        }

        worstSamplesToReady = juce::jmax (worstSamplesToReady, samples);

        if (! convolver.isReady())
            return fail ("not ready " + std::to_string (samples) + " samples after the response came into use (bound "
                         + std::to_string (bound) + ")");

        // And it keeps its promise after that.
        for (int i = 0; i < 8 && failure.empty(); ++i)
            playBlock (maxBlockSize);
    }

    const unsigned seed;
    std::mt19937 random;
    qrn::ConvolverSplit convolver { headSize, tailBlockSize };
    double processingRate = 48000.0;
    int maxBlockSize = 256;
    Load newest;  // none loaded yet: an empty buffer
    Heard heard;
    Signal history;
    std::string failure;
};

//==============================================================================
TEST (ConvolverSplit, ReadyKeepsItsPromiseThroughRandomSequencesOfLoadsSwitchesAndPrepares)
{
    auto failed = 0, blocksChecked = 0, worstSamplesToReady = 0;
    auto worstDeviation = 0.0f;
    std::string firstFailure;

    for (unsigned seed = 1; seed <= (unsigned) numSequences; ++seed)
    {
        Sequence sequence (seed);
        const auto failure = sequence.run();
        blocksChecked += sequence.blocksChecked;
        worstDeviation = juce::jmax (worstDeviation, sequence.worstDeviation);
        worstSamplesToReady = juce::jmax (worstSamplesToReady, sequence.worstSamplesToReady);

        if (! failure.empty())
        {
            ++failed;
            std::printf ("%s\n", failure.c_str());
        }
    }

    std::printf ("%d sequences, %d failed; %d blocks checked after ready, largest deviation %.3g; "
                 "at most %d samples to ready at the end\n",
                 numSequences, failed, blocksChecked, (double) worstDeviation, worstSamplesToReady);
    EXPECT_EQ (failed, 0);
}
} // namespace
