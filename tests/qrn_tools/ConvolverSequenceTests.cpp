#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

// The split convolver driven as a host and a preset loader drive it, in random
// sequences: responses of every kind loaded while it plays or is off (in some
// sequences from a second thread while the audio side plays), switched on and
// off, prepared again at other rates and block sizes, blocks of noise of any
// size. Each sequence draws its own head and tail block sizes and block sizes
// from one sample to more than the head, and some slow the worker down. After
// every block whose start found isReady() true, the block must be the input's
// convolution with the newest response; at the end of every sequence, switched
// on with no more loads, isReady() must come within the response's length, the
// head and the framework's crossfade. Each sequence has a seed of its own,
// printed on failure with its sizes and steps, so a failure repeats.
//
// The real-time sequences play at the pace of a live session (some blocks
// faster) and leave a late tail out: there a block after isReady() may differ
// from the convolution only when it is counted late. They also stall the
// worker while no tail is in use, play on, and load a response with a tail.

namespace
{
using Signal = std::vector<std::vector<float>>; // [channel][sample]

constexpr int numChannels = 2;
constexpr float tolerance = 1.0e-4f;
constexpr int waitMs = 20000;

#if ZENTARA_TSAN_BUILD
constexpr int numSequences = 6;
constexpr int numRealTimeSequences = 3;
#elif ZENTARA_ASAN_BUILD
constexpr int numSequences = 16;
constexpr int numRealTimeSequences = 5;
#else
constexpr int numSequences = 60;
constexpr int numRealTimeSequences = 12;
#endif
constexpr int stepsPerSequence = 60;
constexpr int stepsPerRealTimeSequence = 30;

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

/** As likely between 64 and 128 as between 1024 and 2048. */
int logUniform (std::mt19937& random, int low, int high)
{
    const auto x = std::uniform_real_distribution<double> (std::log ((double) low), std::log ((double) high + 1.0)) (random);
    return juce::jlimit (low, high, (int) std::exp (x));
}

/** The sizes a sequence runs with, drawn from its seed. */
struct Sizes
{
    int head = 1024, tailBlock = 512;
    int slowWorkerUs = -1;          // -1: the worker runs at its own pace
    bool loadsFromAnotherThread = false;
    bool realTime = false;

    Sizes (std::mt19937& random, bool isRealTime) : realTime (isRealTime)
    {
        const auto uniform = [&] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };

        // Powers of two and the sizes between them; often a head many times
        // the tail block, where the worker may lag by many passes.
        head = uniform (0, 3) == 0 ? 1 << uniform (6, 12) : logUniform (random, 64, 4096);
        tailBlock = uniform (0, 3) == 0 ? 1 << uniform (6, 11)
                  : uniform (0, 1) == 0 ? logUniform (random, 64, juce::jmax (64, head / 8))
                                        : logUniform (random, 64, 2048);
        slowWorkerUs = uniform (0, 2) == 0 ? uniform (0, 500) : -1;
        loadsFromAnotherThread = uniform (0, 4) == 0;
    }

    std::string describe() const
    {
        return std::string (realTime ? "real time, " : "") + "head " + std::to_string (head) + ", tail block " + std::to_string (tailBlock)
             + (slowWorkerUs >= 0 ? ", worker slowed by " + std::to_string (slowWorkerUs) + " us a pass" : "")
             + (loadsFromAnotherThread ? ", loads from a second thread" : "");
    }
};

/** One random sequence of what a host and a loader do, and what it found. */
class Sequence
{
public:
    Sequence (unsigned seedToUse, bool realTime)
        : seed (seedToUse), random (seedToUse), sizes (random, realTime), convolver (sizes.head, sizes.tailBlock)
    {
        // Offline the audio side waits for the worker: a loaded machine must not
        // change the result.
        if (! realTime)
        {
            convolver.setNonRealtime (true);
            convolver.maxTailWaitMs = 10000;
        }

        const auto us = sizes.slowWorkerUs;
        convolver.onWorkerPass = [this, us]
        {
            if (us >= 0)
                std::this_thread::sleep_for (std::chrono::microseconds (us));

            if (stalled.load())
                resume.wait (-1);
        };
    }

    ~Sequence() { letTheWorkerGo(); }

    /** Runs the sequence; returns what failed (empty when nothing did). */
    std::string run()
    {
        prepare (pick ({ 44100.0, 48000.0 }), drawBlockSize());
        const auto numSteps = sizes.realTime ? stepsPerRealTimeSequence : stepsPerSequence;

        for (int step = 0; step < numSteps && failure.empty(); ++step)
        {
            const auto action = uniform (0, 99);

            if (action < 50)
                playBlocks (uniform (1, mostBlocksPerStep()));
            else if (action < 72)
                loadRandomResponse();
            else if (action < 90)
                setActive (uniform (0, 2) > 0);
            else if (sizes.realTime && action >= 94)
                stallWhileNoTailPlays();
            else
                prepare (pick ({ 44100.0, 48000.0, 96000.0 }), drawBlockSize());
        }

        if (failure.empty())
            settleAtTheEnd();

        return failure;
    }

    const Sizes& getSizes() const { return sizes; }

    std::string steps;
    float worstDeviation = 0.0f;
    int blocksChecked = 0, lateBlocksChecked = 0, stalls = 0;
    int worstSamplesToReady = 0;

private:
    int uniform (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }

    template <typename T>
    T pick (std::initializer_list<T> choices) { return *(choices.begin() + uniform (0, (int) choices.size() - 1)); }

    void note (const std::string& what) { steps += what + "; "; }

    void fail (const std::string& what)
    {
        if (failure.empty())
            failure = "seed " + std::to_string (seed) + " (" + sizes.describe() + "): " + what + "\n  steps: " + steps;
    }

    /** A host's largest block: a few samples, up to the head, or more than it. */
    int drawBlockSize()
    {
        switch (uniform (0, 9))
        {
            case 0:  return uniform (1, 16);
            case 1:
            case 2:  return uniform (sizes.head + 1, 2 * sizes.head + 64);
            case 3:
            case 4:  return pick ({ 32, 64, 256, 441, 512, 1024 });
            default: return logUniform (random, 17, juce::jmax (17, sizes.head));
        }
    }

    /** Up to 12 blocks, and up to some 16k samples for long ones (4k in real time). */
    int mostBlocksPerStep() const { return juce::jlimit (1, 12, (sizes.realTime ? 4096 : 16384) / maxBlockSize); }

    void prepare (double rate, int blockSize)
    {
        processingRate = rate;
        maxBlockSize = blockSize;
        restartPace();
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

    /** A response of any kind (kind -1), or of the kind asked for. */
    Load makeRandomResponse (int kindWanted = -1)
    {
        Load load;
        const auto headSize = sizes.head;
        const auto kind = kindWanted >= 0 ? kindWanted : uniform (0, 9);
        const auto channels = uniform (1, 2);
        auto length = 0;

        switch (kind)
        {
            case 0:  length = uniform (0, 1) == 0 ? 0 : uniform (1, 3 * headSize); break; // no samples or no channels
            case 1:  length = 1; break;
            case 2:  length = 2; break;
            case 3:  length = uniform (3, 300); break;
            case 4:  length = headSize + uniform (-3, 3); break;
            case 5:  length = uniform (headSize + 1, 3 * headSize); break;
            case 6:  length = uniform (1, 3 * headSize); break; // all zeros
            default: length = uniform (1, 3 * headSize); break;
        }

        length = juce::jmax (0, length);
        load.buffer.setSize (kind != 0 ? channels : length == 0 ? uniform (0, 2) : 0, length);
        load.buffer.clear();
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        if (kind != 6)
            for (int ch = 0; ch < load.buffer.getNumChannels(); ++ch)
                for (int n = 0; n < length; ++n)
                    load.buffer.setSample (ch, n, 0.3f * noise (random) * std::exp (-4.0f * (float) n / (float) length));

        load.rate = uniform (0, 3) == 0 ? pick ({ 44100.0, 48000.0, 96000.0 }) : processingRate;
        note ("load " + std::to_string (load.buffer.getNumChannels()) + "x" + std::to_string (length)
              + (kind == 6 ? " zeros" : "") + " at " + std::to_string ((int) load.rate) + " Hz");
        return load;
    }

    void loadRandomResponse (int kindWanted = -1)
    {
        auto load = makeRandomResponse (kindWanted);

        if (sizes.loadsFromAnotherThread)
            return loadWhilePlaying (std::move (load));

        convolver.loadImpulseResponse (juce::AudioBuffer<float> (load.buffer), load.rate);
        newest = std::move (load);
        heard = heardAt (newest, processingRate);
    }

    /** A loader thread loads the response at some moment while the audio side
        plays. A block is checked when isReady() held at its start and the load
        had either not begun by the end of the block or was over before its start:
        against the response before or the new one. */
    void loadWhilePlaying (Load load)
    {
        const auto numBlocks = uniform (1, mostBlocksPerStep());
        const auto delayUs = uniform (0, 3000);
        note ("from a second thread, while " + std::to_string (numBlocks) + " blocks play");

        const auto newHeard = heardAt (load, processingRate);
        std::atomic<bool> begun { false }, over { false };

        std::thread loader ([&]
        {
            std::this_thread::sleep_for (std::chrono::microseconds (delayUs));
            begun.store (true);
            convolver.loadImpulseResponse (juce::AudioBuffer<float> (load.buffer), load.rate);
            over.store (true);
        });

        for (int i = 0; i < numBlocks && failure.empty(); ++i)
        {
            const auto overBefore = over.load();
            const auto wasReady = convolver.isReady();
            const auto lateBefore = convolver.getNumLateTailBlocks();
            const auto numSamples = uniform (0, 1) == 0 ? maxBlockSize : uniform (1, maxBlockSize);
            const auto played = play (numSamples);

            if (wasReady && (overBefore || ! begun.load()))
                checkBlock (played, overBefore ? newHeard : heard, convolver.getNumLateTailBlocks() != lateBefore);
        }

        loader.join();
        newest = std::move (load);
        heard = newHeard;
    }

    void playBlocks (int count)
    {
        note (std::to_string (count) + " blocks");

        for (int i = 0; i < count && failure.empty(); ++i)
            playBlock (uniform (0, 1) == 0 ? maxBlockSize : uniform (1, maxBlockSize));
    }

    /** One block of noise, checked against the newest response when isReady() held
        before it. */
    void playBlock (int numSamples, bool fast = false) { playBlock (numSamples, fast, random); }

    /** As playBlock, with noise from the generator given. */
    void playBlock (int numSamples, bool fast, std::mt19937& noiseFrom)
    {
        const auto wasReady = convolver.isReady();
        const auto lateBefore = convolver.getNumLateTailBlocks();
        const auto played = play (numSamples, fast, noiseFrom);

        if (wasReady)
            checkBlock (played, heard, convolver.getNumLateTailBlocks() != lateBefore);
    }

    /** The real-time pace starts again from now. */
    void restartPace()
    {
        paceStart = std::chrono::steady_clock::now();
        samplesPaced = 0;
    }

    /** The recipe of a real-time fault: the worker stalls while no tail is in
        use (the audio side then neither waits for it nor counts it late, and
        drops what its input ring cannot take), the audio plays on for a while,
        some blocks come fast, and a response with a tail is loaded. */
    void stallWhileNoTailPlays()
    {
        ++stalls;

        // No tail in use first: a response of a sample or two, played until
        // the tail stage holds silence alone. However many blocks that takes,
        // the seed's draws stay the same.
        loadRandomResponse (uniform (1, 2));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (convolver.tailEnabled.load() && failure.empty() && std::chrono::steady_clock::now() < end)
            playBlock (maxBlockSize, false, spareRandom);

        if (convolver.tailEnabled.load())
            return fail ("the tail stayed enabled after a response within the head");

        const auto stallMs = uniform (20, 200);
        const auto fastBlocks = uniform (1, 16);
        note ("worker stalled for " + std::to_string (stallMs) + " ms, then " + std::to_string (fastBlocks) + " fast blocks");

        resume.reset();
        stalled.store (true);
        const auto stallSamples = (int) (stallMs * processingRate / 1000.0);

        for (auto played = 0; played < stallSamples && failure.empty(); played += maxBlockSize)
            playBlock (maxBlockSize);

        letTheWorkerGo();

        for (int i = 0; i < fastBlocks && failure.empty(); ++i)
            playBlock (maxBlockSize, true);

        restartPace();
        loadRandomResponse (5);
    }

    void letTheWorkerGo()
    {
        stalled.store (false);
        resume.signal();
    }

    /** One block of noise through the convolver, as played; in real time at the
        pace of a live session unless fast. */
    juce::AudioBuffer<float> play (int numSamples, bool fast = false) { return play (numSamples, fast, random); }

    juce::AudioBuffer<float> play (int numSamples, bool fast, std::mt19937& noiseFrom)
    {
        if (sizes.realTime && ! fast)
        {
            std::this_thread::sleep_until (paceStart + std::chrono::microseconds ((long long) (1.0e6 * (double) samplesPaced / processingRate)));
            samplesPaced += numSamples;
        }

        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int n = 0; n < numSamples; ++n)
                history[(size_t) ch].push_back (buffer.getWritePointer (ch)[n] = noise (noiseFrom));

        juce::dsp::AudioBlock<float> block (buffer);
        convolver.process (block);
        return buffer;
    }

    /** The block just played against the input's convolution with the response;
        in real time a block counted late may differ. */
    void checkBlock (const juce::AudioBuffer<float>& buffer, const Heard& response, bool countedLate)
    {
        ++blocksChecked;

        if (sizes.realTime && countedLate)
        {
            ++lateBlocksChecked;
            return;
        }

        auto worst = 0.0f;
        const auto numSamples = buffer.getNumSamples();

        // Every sample of a short block; of a long one (where the direct
        // convolution would take most of the test's time) the first and last
        // 32 and some 32 spread between them.
        const auto stride = (numSamples / 32) | 1;
        const auto checked = [numSamples, stride] (int n) { return numSamples <= 128 || n < 32 || n >= numSamples - 32 || n % stride == 0; };

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto& x = history[(size_t) ch];
            const auto end = (int) x.size();

            for (int n = 0; n < numSamples; ++n)
            {
                if (! checked (n))
                    continue;

                const auto t = end - numSamples + n;
                double expected = x[(size_t) t];

                if (! response.passesUnchanged)
                {
                    const auto& h = response.channels[(size_t) ch];
                    expected = 0.0;

                    for (int k = 0; k < (int) h.size() && k <= t; ++k)
                        expected += (double) h[(size_t) k] * (double) x[(size_t) (t - k)];
                }

                worst = juce::jmax (worst, std::abs ((float) expected - buffer.getSample (ch, n)));
            }
        }

        worstDeviation = juce::jmax (worstDeviation, worst);

        if (worst > tolerance)
            fail ("a block of " + std::to_string (numSamples) + " after isReady() deviates from the newest response's convolution by "
                  + std::to_string (worst) + " (" + std::to_string (convolver.getNumLateTailBlocks()) + " late tail blocks)");
    }

    /** Switched on with no more loads: once both stages use the newest parts,
        ready within the response's length, the head and the framework's
        crossfade, counted in whole blocks (on the audio thread) and passes (on
        the worker, at most a tail block each): a stage switches on at the start
        of a block once the crossfade is over and fades in over that block. */
    void settleAtTheEnd()
    {
        // In real time the worker may fall behind on a loaded machine; the bound
        // holds where the audio side waits for it.
        if (sizes.realTime)
        {
            convolver.setNonRealtime (true);
            convolver.maxTailWaitMs = 10000;
        }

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
        const auto bound = heard.length() + sizes.head + crossfade + 2 * maxBlockSize + 2 * sizes.tailBlock;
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
    std::mt19937 random, spareRandom { seed + 1000000u };
    const Sizes sizes;

    // The worker waits at the start of its passes while stalled.
    std::atomic<bool> stalled { false };
    juce::WaitableEvent resume { true };

    qrn::ConvolverSplit convolver;
    double processingRate = 48000.0;
    int maxBlockSize = 256;
    Load newest;  // none loaded yet: an empty buffer
    Heard heard;
    Signal history;
    std::string failure;
    std::chrono::steady_clock::time_point paceStart;
    juce::int64 samplesPaced = 0;
};

//==============================================================================
/** Runs the sequences of seeds 1 to count, offline or in real time; prints what
    failed and a summary, and returns the number that failed. */
int runSequences (int count, bool realTime)
{
    auto failed = 0, blocksChecked = 0, lateBlocksChecked = 0, worstSamplesToReady = 0, slowed = 0, threaded = 0, stalls = 0;
    auto worstDeviation = 0.0f;

    for (unsigned seed = 1; seed <= (unsigned) count; ++seed)
    {
        Sequence sequence (seed, realTime);
        const auto failure = sequence.run();
        blocksChecked += sequence.blocksChecked;
        lateBlocksChecked += sequence.lateBlocksChecked;
        stalls += sequence.stalls;
        worstDeviation = juce::jmax (worstDeviation, sequence.worstDeviation);
        worstSamplesToReady = juce::jmax (worstSamplesToReady, sequence.worstSamplesToReady);
        slowed += sequence.getSizes().slowWorkerUs >= 0 ? 1 : 0;
        threaded += sequence.getSizes().loadsFromAnotherThread ? 1 : 0;

        if (! failure.empty())
        {
            ++failed;
            std::printf ("%s\n", failure.c_str());
        }
    }

    std::printf ("%d %ssequences (%d with a slowed worker, %d loading from a second thread, %d stalls without a tail), %d failed; "
                 "%d blocks checked after ready (%d of them late), largest deviation %.3g; at most %d samples to ready at the end\n",
                 count, realTime ? "real-time " : "", slowed, threaded, stalls, failed, blocksChecked, lateBlocksChecked,
                 (double) worstDeviation, worstSamplesToReady);
    return failed;
}

TEST (ConvolverSplit, ReadyKeepsItsPromiseThroughRandomSequencesOfLoadsSwitchesAndPrepares)
{
    EXPECT_EQ (runSequences (numSequences, false), 0);
}

TEST (ConvolverSplit, InRealTimeEveryBlockAfterReadyIsTheConvolutionOrCountedLate)
{
    EXPECT_EQ (runSequences (numRealTimeSequences, true), 0);
}
} // namespace
