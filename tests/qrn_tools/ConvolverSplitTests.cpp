#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <random>
#include <thread>

#include <unistd.h>

namespace
{
using Signal = std::vector<std::vector<float>>; // [channel][sample]

constexpr double rate = 48000.0;

/** Decaying noise, as a room's response looks. */
juce::AudioBuffer<float> makeResponse (int length, int channels = 1, unsigned seed = 7)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> ir (channels, length);

    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < length; ++n)
            ir.setSample (ch, n, 0.3f * noise (random) * std::exp (-4.0f * (float) n / (float) length));

    return ir;
}

Signal makeNoise (int channels, int length, unsigned seed = 11)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    Signal s ((size_t) channels, std::vector<float> ((size_t) length));

    for (auto& channel : s)
        for (auto& x : channel)
            x = noise (random);

    return s;
}

/** The textbook convolution, in double precision; a mono response serves every
    channel. Samples before `from` are left at zero. */
Signal directConvolution (const Signal& input, const juce::AudioBuffer<float>& ir, size_t from = 0)
{
    Signal out (input.size(), std::vector<float> (input[0].size()));

    for (size_t ch = 0; ch < input.size(); ++ch)
    {
        const auto* h = ir.getReadPointer (juce::jmin ((int) ch, ir.getNumChannels() - 1));

        // Only the taps that are not zero: a long response that is mostly silence costs
        // what its sound does.
        std::vector<std::pair<size_t, double>> taps;
        for (size_t k = 0; k < (size_t) ir.getNumSamples(); ++k)
            if (h[k] != 0.0f)
                taps.emplace_back (k, (double) h[k]);

        for (size_t n = from; n < input[ch].size(); ++n)
        {
            double sum = 0.0;

            for (const auto& [k, value] : taps)
            {
                if (k > n)
                    break;

                sum += value * (double) input[ch][n - k];
            }

            out[ch][n] = (float) sum;
        }
    }

    return out;
}

/** Runs a signal through a processing function block by block, as a host's audio loop does. */
template <typename Process>
Signal runBlocks (const Signal& input, int blockSize, Process&& process)
{
    Signal output = input;
    const auto length = (int) input[0].size();
    std::vector<float*> pointers (input.size());

    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, length - start);

        for (size_t ch = 0; ch < input.size(); ++ch)
            pointers[ch] = output[ch].data() + start;

        process (juce::dsp::AudioBlock<float> (pointers.data(), pointers.size(), (size_t) n));
    }

    return output;
}

Signal silence (int channels, int length)
{
    return Signal ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
}

float maxDifference (const Signal& a, const Signal& b, size_t from = 0)
{
    float worst = 0.0f;

    for (size_t ch = 0; ch < a.size(); ++ch)
        for (size_t n = from; n < a[ch].size(); ++n)
            worst = juce::jmax (worst, std::abs (a[ch][n] - b[ch][n]));

    return worst;
}

/** Feeds silence until the last response alone is heard: from the next block
    on the output is its convolution, with no settling wait. */
void settle (qrn::ConvolverSplit& convolver, int channels, int blockSize)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 20000;

    while (! convolver.isReady() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        runBlocks (silence (channels, blockSize), blockSize, [&] (auto block) { convolver.process (block); });
        juce::Thread::sleep (1);
    }

    ASSERT_TRUE (convolver.isReady());
}

/** The kernel's IDs of this process's threads, in ascending order. */
std::vector<int> threadIds()
{
    std::vector<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ids.push_back (std::stoi (entry.path().filename().string()));

    std::sort (ids.begin(), ids.end());
    return ids;
}

/** The CPU time one thread of this process has used (user and system), in
    milliseconds at the kernel's tick resolution; 0 once the thread is gone. */
double threadCpuMs (int id)
{
    std::ifstream file ("/proc/self/task/" + std::to_string (id) + "/stat");
    std::string stat;
    std::getline (file, stat);

    // The thread's name, in brackets, may hold spaces; the fields after it
    // are state, then ten numbers, then user and system time.
    const auto afterName = stat.rfind (')');
    if (afterName == std::string::npos)
        return 0.0;

    std::istringstream fields (stat.substr (afterName + 1));
    std::string skipped;
    for (int i = 0; i < 11; ++i)
        fields >> skipped;

    long long user = 0, system = 0;
    fields >> user >> system;
    return 1000.0 * (double) (user + system) / (double) sysconf (_SC_CLK_TCK);
}

//==============================================================================
struct EqualityCase
{
    const char* name;
    int responseLength, blockSize, channels;
    int head = 2048, tailBlock = 1024;
    int slowWorkerUs = 0;   // how long the worker takes longer for every pass
};

// Responses shorter than, as long as and longer than the head (2048 samples),
// with block sizes that do and do not divide the head; and heads many tail
// blocks long, where a slow worker lags by many passes.
const EqualityCase equalityCases[] = {
    { "shorter than the head, stereo", 700, 256, 2 },
    { "exactly the head, mono", 2048, 512, 1 },
    { "longer than the head, stereo", 9000, 256, 2 },
    { "longer than the head, odd blocks", 9000, 100, 2 },
    { "a block larger than the head", 5000, 3000, 1 },
    { "a head of 16 tail blocks, small blocks, slow worker", 3024, 32, 2, 1024, 64, 500 },
    { "a head of 8 tail blocks, slow worker", 3024, 128, 2, 1024, 128, 500 },
    { "a head of 16 tail blocks, small blocks", 3024, 32, 2, 1024, 64, 0 },
};

TEST (ConvolverSplit, SplitOutputEqualsADirectConvolutionOfTheSameResponse)
{
    for (const auto& c : equalityCases)
    {
        SCOPED_TRACE (c.name);
        qrn::ConvolverSplit convolver (c.head, c.tailBlock);
        convolver.setNonRealtime (true); // waits for the worker: a loaded test machine must not change the result
        convolver.maxTailWaitMs = 10000;

        if (c.slowWorkerUs > 0)
            convolver.onWorkerPass = [us = c.slowWorkerUs] { std::this_thread::sleep_for (std::chrono::microseconds (us)); };

        convolver.prepare ({ rate, (juce::uint32) c.blockSize, (juce::uint32) c.channels });

        const auto ir = makeResponse (c.responseLength);
        convolver.loadImpulseResponse (ir, rate);
        settle (convolver, c.channels, c.blockSize);
        EXPECT_EQ (convolver.tailEnabled.load(), c.responseLength > c.head);

        // The signal, then silence for the whole response to ring out.
        auto input = makeNoise (c.channels, 6000);
        for (auto& channel : input)
            channel.resize ((size_t) (6000 + c.responseLength), 0.0f);

        const auto output = runBlocks (input, c.blockSize, [&] (auto block) { convolver.process (block); });
        EXPECT_LT (maxDifference (output, directConvolution (input, ir)), 1.0e-4f);
        EXPECT_EQ (convolver.getNumLateTailBlocks(), 0);
    }
}

/** The framework's own convolution of the whole response, run over the same
    blocks; the size of the response it convolves with goes to `engineSize`. */
Signal plainConvolution (const Signal& input, const juce::AudioBuffer<float>& ir, double responseRate, int blockSize,
                         juce::dsp::Convolution::Trim trim = juce::dsp::Convolution::Trim::no, int* engineSize = nullptr)
{
    juce::dsp::Convolution plain;
    plain.loadImpulseResponse (juce::AudioBuffer<float> (ir), responseRate, juce::dsp::Convolution::Stereo::yes,
                               trim, juce::dsp::Convolution::Normalise::no);
    plain.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) input.size() });

    if (trim == juce::dsp::Convolution::Trim::no)
    {
        EXPECT_EQ (plain.getCurrentIRSize(), juce::roundToInt (ir.getNumSamples() * rate / responseRate));
    }

    if (engineSize != nullptr)
        *engineSize = plain.getCurrentIRSize();

    return runBlocks (input, blockSize, [&] (auto block)
    {
        plain.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

float peakOf (const Signal& s)
{
    float peak = 0.0f;

    for (auto& channel : s)
        for (auto x : channel)
            peak = juce::jmax (peak, std::abs (x));

    return peak;
}

enum class Order
{
    loadThenPrepare,
    prepareThenLoad,
    prepareLoadThenPrepareAgain // first at 44.1 kHz, then at the processing rate
};

struct RateCase
{
    const char* name;
    Order order;
    double responseRate;
    int responseChannels;
};

// The processing runs at 48 kHz in stereo throughout.
const RateCase rateCases[] = {
    { "loaded before prepare", Order::loadThenPrepare, 48000.0, 1 },
    { "prepared again at another rate", Order::prepareLoadThenPrepareAgain, 48000.0, 1 },
    { "a response at another rate", Order::prepareThenLoad, 44100.0, 1 },
    { "a response at another rate, loaded before prepare", Order::loadThenPrepare, 44100.0, 1 },
    { "a stereo response whose channels differ", Order::prepareThenLoad, 48000.0, 2 },
    { "a stereo response at another rate, prepared again", Order::prepareLoadThenPrepareAgain, 96000.0, 2 },
};

TEST (ConvolverSplit, OutputEqualsTheWholeResponsesConvolutionWhateverTheOrderOfLoadAndPrepareAndTheRates)
{
    constexpr int block = 256, channels = 2, length = 9000;

    for (const auto& c : rateCases)
    {
        SCOPED_TRACE (c.name);
        qrn::ConvolverSplit convolver (2048, 1024);
        convolver.setNonRealtime (true); // waits for the worker: a loaded test machine must not change the result
        convolver.maxTailWaitMs = 10000;
        const auto ir = makeResponse (length, c.responseChannels);
        auto prepareAt = [&] (double sampleRate) { convolver.prepare ({ sampleRate, block, channels }); };

        if (c.order == Order::loadThenPrepare)
        {
            convolver.loadImpulseResponse (ir, c.responseRate);
            EXPECT_FALSE (convolver.isReady());
            prepareAt (rate);
        }
        else if (c.order == Order::prepareThenLoad)
        {
            prepareAt (rate);
            convolver.loadImpulseResponse (ir, c.responseRate);
        }
        else
        {
            prepareAt (44100.0);
            convolver.loadImpulseResponse (ir, c.responseRate);
            settle (convolver, channels, block);
            prepareAt (rate);
        }

        settle (convolver, channels, block);

        auto input = makeNoise (channels, 6000);
        for (auto& channel : input)
            channel.resize ((size_t) (6000 + 2 * length), 0.0f);

        const auto output = runBlocks (input, block, [&] (auto b) { convolver.process (b); });

        // At the processing rate the textbook convolution; at another, the
        // framework's convolution of the whole response, which resamples it.
        const auto expected = c.responseRate == rate ? directConvolution (input, ir)
                                                     : plainConvolution (input, ir, c.responseRate, block);
        EXPECT_LT (maxDifference (output, expected), c.responseRate == rate ? 1.0e-4f : 1.0e-3f * peakOf (expected));
        EXPECT_EQ (convolver.getNumLateTailBlocks(), 0);
    }
}

/** A mono convolver whose worker a test can stall (`stalled`) and let go (`resume`);
    however the test ends, the worker is let go before the convolver goes. */
struct StallableConvolver
{
    /** Loads a mono response of `length` samples and settles the convolver; with
        a length of 0 it loads nothing and leaves the convolver as prepared. */
    StallableConvolver (int head, int block, int length, int tailBlock = 1024)
        : convolver (head, tailBlock), ir (makeResponse (length))
    {
        convolver.onWorkerPass = [this] { if (stalled.load()) resume.wait (-1); };
        convolver.prepare ({ rate, (juce::uint32) block, 1 });

        if (length == 0)
            return;

        convolver.loadImpulseResponse (ir, rate);
        settle (convolver, 1, block);
    }

    ~StallableConvolver()
    {
        stalled = false;
        resume.signal();
    }

    std::atomic<bool> stalled { false };
    juce::WaitableEvent resume { true };
    qrn::ConvolverSplit convolver;
    const juce::AudioBuffer<float> ir;
};

/** Runs a convolver at real-time pace with its worker stalled for a second. */
void runWithAStalledWorker (bool checkRealignment)
{
    constexpr int block = 256, length = 6000, head = 2048;
    const auto blockMs = 1000.0 * block / rate;

    StallableConvolver stallable (head, block, length);
    auto& convolver = stallable.convolver;
    auto& stalled = stallable.stalled;
    auto& resume = stallable.resume;
    const auto& ir = stallable.ir;

    // Noise at real-time pace: a while running, one second with the worker
    // stalled, then on until the output has been whole for well over the
    // response's length (20 s of audio at most).
    const auto maxBlocks = (int) (20.0 * rate) / block;
    auto input = makeNoise (1, maxBlocks * block, 21);
    Signal output = silence (1, maxBlocks * block);
    std::vector<double> callbackMs;
    auto lateBefore = convolver.getNumLateTailBlocks();
    int lastLateBlock = -1, stallStart = 0, stallEnd = 0, blocks = 0;
    const auto settledBlocks = (length + head) / block + (int) (0.5 * rate) / block;

    const auto start = std::chrono::steady_clock::now();

    for (; blocks < maxBlocks; ++blocks)
    {
        const auto wallMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

        if (! stalled && stallStart == 0 && wallMs >= 300.0)
        {
            stallStart = blocks;
            stalled = true;
        }
        else if (stalled && wallMs >= 1300.0)
        {
            stallEnd = blocks;
            stalled = false;
            resume.signal();
        }
        else if (stallEnd > 0 && blocks - juce::jmax (lastLateBlock, stallEnd) > settledBlocks)
        {
            break;
        }

        std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) (blocks * blockMs * 1000.0)));

        auto* samples = output[0].data() + blocks * block;
        std::copy (input[0].begin() + blocks * block, input[0].begin() + (blocks + 1) * block, samples);
        juce::dsp::AudioBlock<float> audio (&samples, 1, block);

        const auto before = std::chrono::steady_clock::now();
        convolver.process (audio);
        callbackMs.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - before).count());

        if (convolver.getNumLateTailBlocks() != lateBefore)
        {
            lateBefore = convolver.getNumLateTailBlocks();
            lastLateBlock = blocks;
        }
    }

    auto sorted = callbackMs;
    std::sort (sorted.begin(), sorted.end());
    const auto longest = sorted.back();
    const auto summary = testing::Message() << callbackMs.size() << " callbacks, median " << sorted[sorted.size() / 2]
                                            << " ms, 99th percentile " << sorted[sorted.size() * 99 / 100]
                                            << " ms; late tail blocks " << convolver.getNumLateTailBlocks();

    // The stall was seen and counted, but no callback waited it out: the old
    // wait was 200 ms per callback. (The bound leaves room for a thread that a
    // loaded machine or a sanitiser holds up; callbacks take well under a
    // millisecond here.)
    ASSERT_GT (stallEnd, stallStart);
    EXPECT_GE (lastLateBlock, stallStart);
    EXPECT_LT (longest, 100.0) << summary;
    EXPECT_LT (sorted[sorted.size() / 2], 5.0) << summary;

    if (! checkRealignment)
        return;

    // Once the worker is back and the response's length has passed, the output
    // is the plain convolution of the input again.
    ASSERT_LT (blocks, maxBlocks) << "the tail kept coming late";
    input[0].resize ((size_t) (blocks * block));
    output[0].resize ((size_t) (blocks * block));
    const auto from = (size_t) ((juce::jmax (lastLateBlock, stallEnd) + 1) * block + length + head);
    EXPECT_LT (maxDifference (output, directConvolution (input, ir, from), from), 1.0e-4f);
}

TEST (ConvolverSplit, AStalledWorkerNeverHoldsUpTheAudioThread)
{
    runWithAStalledWorker (false);
}

TEST (ConvolverSplit, TheOutputRealignsOnceAStalledWorkerResumes)
{
    runWithAStalledWorker (true);
}

TEST (ConvolverSplit, AWorkerCatchingUpAfterAStallLosesNoSamples)
{
    // After a stall the worker has a full input ring to work through and the
    // audio side feeds it zeros for the input it could not take, while the
    // tail's output for all that time is only there to be skipped. Here the
    // worker empties its input ring between callbacks and goes on during the
    // callback's wait for the tail, so the output ring receives two input
    // rings' worth between two reads of the audio side.
    constexpr int block = 1024, length = 6000, head = 2048;

    StallableConvolver stallable (head, block, length);
    auto& convolver = stallable.convolver;
    auto& stalled = stallable.stalled;
    auto& resume = stallable.resume;
    const auto& ir = stallable.ir;

    const auto maxBlocks = 400;
    auto input = makeNoise (1, maxBlocks * block, 23);
    Signal output = silence (1, maxBlocks * block);

    auto waitForTheWorker = [&]
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (convolver.tailInput.getNumReady() > 0 && juce::Time::getMillisecondCounterHiRes() < end)
            std::this_thread::yield();

        return convolver.tailInput.getNumReady() == 0;
    };

    auto lateBefore = convolver.getNumLateTailBlocks();
    int lastLateBlock = -1, blocks = 0;
    const int stallStart = 10, stallEnd = 70;
    const auto settledBlocks = (length + head) / block + 4;

    for (; blocks < maxBlocks; ++blocks)
    {
        if (blocks == stallStart)
            stalled = true;

        if (blocks > stallEnd && blocks - juce::jmax (lastLateBlock, stallEnd) > settledBlocks)
            break;

        auto* samples = output[0].data() + blocks * block;
        std::copy (input[0].begin() + blocks * block, input[0].begin() + (blocks + 1) * block, samples);
        juce::dsp::AudioBlock<float> audio (&samples, 1, block);
        convolver.process (audio);

        if (convolver.getNumLateTailBlocks() != lateBefore)
        {
            lateBefore = convolver.getNumLateTailBlocks();
            lastLateBlock = blocks;
        }

        // Released between callbacks, the worker empties its input ring into
        // the output ring before the next callback feeds it again.
        if (blocks == stallEnd)
        {
            stalled = false;
            resume.signal();
        }

        if (! stalled)
        {
            ASSERT_TRUE (waitForTheWorker()) << "the worker left its input after block " << blocks;
        }
    }

    EXPECT_GE (lastLateBlock, stallStart);
    ASSERT_LT (blocks, maxBlocks) << "the tail kept coming late; late tail blocks " << convolver.getNumLateTailBlocks();
    input[0].resize ((size_t) (blocks * block));
    output[0].resize ((size_t) (blocks * block));
    const auto from = (size_t) ((lastLateBlock + 1) * block + length + head);
    EXPECT_LT (maxDifference (output, directConvolution (input, ir, from), from), 1.0e-4f);
}

TEST (ConvolverSplit, InputLostWhileNoTailPlaysIsNeverHeardAfterReady)
{
    // In real time, with no tail in use, the audio side neither waits for the
    // worker nor counts it late: a stalled worker makes it drop input, and zeros
    // take the input's place in the worker's stream once there is room. A tail
    // loaded before the worker has worked through those zeros convolves them as
    // if they were the input. Every block heard after ready must be the whole
    // response's convolution of the real input, or be counted late.
    constexpr int head = 900, tailBlock = 198, block = 156, length = 4145;
    StallableConvolver stallable (head, block, 0, tailBlock);
    auto& convolver = stallable.convolver;
    const auto ir = makeResponse (length, 1, 17);

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> history;   // every input sample since prepare

    const auto play = [&]
    {
        std::vector<float> samples ((size_t) block);
        for (auto& x : samples)
            history.push_back (x = noise (random));

        auto* pointer = samples.data();
        convolver.process (juce::dsp::AudioBlock<float> (&pointer, 1, (size_t) block));
        return samples;
    };

    // The worker takes up everything fed to it before the next block: the
    // zeros owed go in as fast as the ring takes them, one ring a block.
    const auto waitForTheWorker = [&]
    {
        return zentara::test::waitUntil ([&] { return convolver.tailInput.getNumReady() == 0; }, 20000);
    };

    for (int i = 0; i < 20; ++i)
    {
        play();
        ASSERT_TRUE (waitForTheWorker());
    }

    // The worker stalls with no tail loaded: the audio side goes on without
    // waiting and drops what the ring cannot take, far more than the zeros
    // the ring takes in the blocks until the tail is in use. The tail is
    // loaded meanwhile.
    const auto ringSize = convolver.tailInput.capacity - 1;
    const auto lostAtLeast = 300000;
    stallable.stalled = true;

    for (int fed = 0; fed < lostAtLeast + ringSize; fed += block)
        play();

    ASSERT_FALSE (convolver.tailEnabled.load());
    ASSERT_EQ (convolver.getNumLateTailBlocks(), 0);
    convolver.loadImpulseResponse (ir, rate);

    stallable.stalled = false;
    stallable.resume.signal();

    // Until ready has held for the response's length and more with no block
    // late: the worker has caught up with the audio side and every zero is
    // behind it.
    auto blocksUntilInUse = -1, readyRun = 0, checked = 0, blocks = 0;
    const auto readyRunWanted = (head + length) / block + 20;
    auto worst = 0.0f;

    for (; blocks < 20000 && readyRun < readyRunWanted; ++blocks)
    {
        const auto wasReady = convolver.isReady();
        const auto lateBefore = convolver.getNumLateTailBlocks();
        const auto output = play();
        ASSERT_TRUE (waitForTheWorker());

        if (blocksUntilInUse < 0 && convolver.tailStage.isUsingNewestResponse())
            blocksUntilInUse = blocks + 1;

        const auto late = convolver.getNumLateTailBlocks() != lateBefore;
        readyRun = wasReady && ! late ? readyRun + 1 : 0;

        if (! wasReady)
            continue;

        auto deviation = 0.0f;
        const auto end = history.size();

        for (size_t n = 0; n < (size_t) block; ++n)
        {
            const auto t = end - (size_t) block + n;
            double expected = 0.0;

            for (size_t k = 0; k < (size_t) length && k <= t; ++k)
                expected += (double) ir.getSample (0, (int) k) * (double) history[t - k];

            deviation = juce::jmax (deviation, std::abs ((float) expected - output[n]));
        }

        ++checked;
        worst = juce::jmax (worst, deviation);

        if (! late)
        {
            ASSERT_LT (deviation, 1.0e-4f) << "block " << blocks << " after the stall was heard after ready, deviates and was not counted late";
        }
    }

    // The case tests something only when the tail came into use with zeros
    // still ahead of the worker.
    ASSERT_GT (blocksUntilInUse, 0);
    EXPECT_LT ((juce::int64) (blocksUntilInUse + 1) * ringSize, (juce::int64) lostAtLeast - head - length)
        << "the tail came into use after the worker had passed the zeros";
    ASSERT_EQ (readyRun, readyRunWanted) << "not ready again after " << blocks << " blocks";
    std::printf ("tail in use %d blocks after the stall; %d blocks checked after ready, largest deviation %.3g, %d late\n",
                 blocksUntilInUse, checked, (double) worst, convolver.getNumLateTailBlocks());
}

TEST (ConvolverSplit, OfflineTheAudioSideWaitsForTheWorkerWhileTheTailIsDisabledToo)
{
    // Had the audio side run ahead of a stalled worker while the response had
    // no tail, a tail loaded then would find the worker further behind than it
    // could catch up with in a block, and come late even offline.
    constexpr int block = 256;
    StallableConvolver stallable (2048, block, 1500);
    auto& convolver = stallable.convolver;
    convolver.setNonRealtime (true);
    convolver.maxTailWaitMs = 10000;
    ASSERT_FALSE (convolver.tailEnabled.load());
    auto process = [&] (auto b) { convolver.process (b); };

    // Twice as many blocks as the worker's input ring holds, the worker stalled
    // for the first 300 ms of them.
    stallable.resume.reset();
    stallable.stalled = true;
    std::thread resumer ([&]
    {
        juce::Thread::sleep (300);
        stallable.stalled = false;
        stallable.resume.signal();
    });

    runBlocks (makeNoise (1, 64 * block, 3), block, process);
    resumer.join();

    const auto ir = makeResponse (6000, 1, 5);
    convolver.loadImpulseResponse (ir, rate);
    settle (convolver, 1, block);
    runBlocks (silence (1, 8192), block, process);

    const auto input = makeNoise (1, 30 * block, 4);
    const auto output = runBlocks (input, block, process);
    EXPECT_LT (maxDifference (output, directConvolution (input, ir)), 1.0e-4f);
    EXPECT_EQ (convolver.getNumLateTailBlocks(), 0);
}

TEST (ConvolverSplit, SwitchingOffFallsSilentAndSwitchingOnStartsFromAResetState)
{
    constexpr int block = 256, length = 6000;
    qrn::ConvolverSplit convolver (2048, 1024);
    convolver.setNonRealtime (true); // waits for the worker: a loaded test machine must not change the result
    convolver.maxTailWaitMs = 10000;
    convolver.prepare ({ rate, block, 2 });
    const auto ir = makeResponse (length);
    convolver.loadImpulseResponse (ir, rate);
    settle (convolver, 2, block);

    const auto input = makeNoise (2, 40 * block);
    auto process = [&] (auto b) { convolver.process (b); };

    // On: the wet signal.
    auto first = Signal { input[0], input[1] };
    for (auto& ch : first) ch.resize (10 * block);
    runBlocks (first, block, process);

    // Off: after the fade, the head's delay and a worker pass, exact silence.
    convolver.setActive (false);
    auto off = Signal { std::vector<float> (input[0].begin() + 10 * block, input[0].begin() + 30 * block),
                        std::vector<float> (input[1].begin() + 10 * block, input[1].begin() + 30 * block) };
    const auto offOutput = runBlocks (off, block, process);

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t n = (size_t) (2048 + 2 * 1024 + 2 * block); n < offOutput[ch].size(); ++n)
            ASSERT_EQ (offOutput[ch][n], 0.0f) << n;

    // On again: both convolutions start from silence, so once the response's
    // length has passed the output is the plain convolution of the new input.
    convolver.setActive (true);
    auto on = makeNoise (2, 60 * block, 99);
    const auto onOutput = runBlocks (on, block, process);
    const auto expected = directConvolution (on, ir);
    EXPECT_LT (maxDifference (onOutput, expected, (size_t) (length + 2048 + 2 * 1024 + 2 * block)), 1.0e-4f);
}

TEST (ConvolverSplit, TheAudioSideAllocatesNothingAfterPreparationEvenWhileResponsesChange)
{
    // Blocks above 8,192 samples too, which the framework's convolution would
    // transform with an FFT too large for its stack scratch space.
    for (const auto block : { 512, 8193, 16384 })
    {
        SCOPED_TRACE (block);
        qrn::ConvolverSplit convolver (4096, 2048);
        convolver.setNonRealtime (true); // waits for the worker: a loaded test machine must not change the result
        convolver.maxTailWaitMs = 10000;
        convolver.prepare ({ rate, (juce::uint32) block, 2 });

        auto input = makeNoise (2, block);
        std::vector<float*> pointers { input[0].data(), input[1].data() };
        juce::dsp::AudioBlock<float> audio (pointers.data(), 2, (size_t) block);

        std::size_t allocations = 0;
        auto runFor = [&] (int blocks)
        {
            for (int i = 0; i < blocks; ++i)
            {
                zentara::test::ScopedAllocationCounter counter;
                convolver.process (audio);
                allocations += counter.getCount();
            }
        };

        convolver.loadImpulseResponse (makeResponse (30000, 2), rate);
        const auto end = juce::Time::getMillisecondCounterHiRes() + 20000;
        while (! convolver.isReady() && juce::Time::getMillisecondCounterHiRes() < end)
            runFor (1);
        ASSERT_TRUE (convolver.isReady());
        runFor (50);

        // A new response while processing, and a switch off and on.
        convolver.loadImpulseResponse (makeResponse (20000, 2, 3), rate);
        runFor (20);
        convolver.setActive (false);
        runFor (20);
        convolver.setActive (true);
        runFor (20);

        EXPECT_EQ (allocations, 0u);
    }
}

TEST (ConvolverSplit, TheWorkerRunsUnderItsOwnName)
{
    // A name longer than the kernel's 15 characters is refused, and the
    // thread keeps the process's name. The thread names itself once it runs,
    // so the new threads are looked at until the name shows or the time is up.
    const auto before = threadIds();
    qrn::ConvolverSplit convolver (1024, 512);
    convolver.prepare ({ rate, 256, 2 });

    std::vector<std::string> names;
    const auto named = zentara::test::waitUntil ([&]
    {
        names.clear();
        for (auto id : threadIds())
        {
            if (std::binary_search (before.begin(), before.end(), id))
                continue;

            std::ifstream file ("/proc/self/task/" + std::to_string (id) + "/comm");
            std::string name;
            std::getline (file, name);
            names.push_back (name);
        }

        return std::find (names.begin(), names.end(), "Convolver tail") != names.end();
    }, 30000);

    EXPECT_TRUE (named) << testing::PrintToString (names);
}

TEST (ConvolverSplit, InRealTimeALateTailIsWaitedForAQuarterOfTheBlockEvenBelowAMillisecond)
{
    // The wait is short, but it is the one promised, not cut to whole
    // milliseconds: blocks of 192 samples or fewer at 48 kHz would not wait at all.
    for (const auto block : { 32, 100, 192, 256 })
    {
        SCOPED_TRACE (block);
        StallableConvolver stallable (1024, block, 3000);
        auto& convolver = stallable.convolver;
        ASSERT_TRUE (convolver.tailEnabled.load());
        stallable.stalled = true;

        const auto quarterMs = 0.25 * 1000.0 * block / rate;
        auto input = silence (1, block);
        auto* pointer = input[0].data();
        auto lateMeasured = 0;
        auto shortest = 1.0e9;

        for (int i = 0; i < 100000 && lateMeasured < 20; ++i)
        {
            const auto lateBefore = convolver.getNumLateTailBlocks();
            const auto start = std::chrono::steady_clock::now();
            convolver.process (juce::dsp::AudioBlock<float> (&pointer, 1, (size_t) block));
            const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

            if (convolver.getNumLateTailBlocks() != lateBefore)
            {
                ++lateMeasured;
                shortest = juce::jmin (shortest, ms);
            }
        }

        ASSERT_EQ (lateMeasured, 20);
        EXPECT_GE (shortest, 0.95 * quarterMs) << "the quarter block is " << quarterMs << " ms";
    }
}

TEST (ConvolverSplit, WithTheTailDisabledTheWorkerWritesAsManyZerosAsItRead)
{
    qrn::ConvolverSplit convolver (1024, 512);
    convolver.prepare ({ rate, 256, 2 });
    ASSERT_FALSE (convolver.tailEnabled.load());

    auto input = makeNoise (2, 300);
    std::vector<const float*> pointers { input[0].data(), input[1].data() };
    ASSERT_TRUE (convolver.tailInput.write (juce::dsp::AudioBlock<const float> (pointers.data(), 2, 300)));
    convolver.tailInputAvailable.signal();

    const auto end = juce::Time::getMillisecondCounterHiRes() + 10000;
    while (convolver.tailOutput.getNumReady() < 1024 + 300 && juce::Time::getMillisecondCounterHiRes() < end)
        convolver.tailReady.wait (100);

    // The head's length of leading silence, then the worker's 300 zeros.
    ASSERT_EQ (convolver.tailOutput.getNumReady(), 1024 + 300);
    juce::AudioBuffer<float> out (2, 1324);
    out.applyGain (0.0f);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 1.0f, 1324);

    const auto got = convolver.tailOutput.read (juce::dsp::AudioBlock<float> (out));
    EXPECT_EQ ((int) got.getNumSamples(), 1324);
    EXPECT_EQ (out.getMagnitude (0, 1324), 0.0f);
}

TEST (ConvolverSplit, ResponsesLoadedOneAfterAnotherWhileTheAudioRunsAllReachBothStages)
{
    // Each load sends the head's response from the audio thread and the tail's
    // from the worker at nearly the same moment; every one must arrive.
    // Ready waits for each response to have played for its length, so the
    // lengths (3,000 to 6,783 samples) repeat rather than grow.
    qrn::ConvolverSplit convolver (2048, 512);
    convolver.prepare ({ rate, 64, 2 });

    for (int i = 0; i < 400; ++i)
    {
        SCOPED_TRACE (i);
        convolver.loadImpulseResponse (makeResponse (3000 + 97 * (i % 40), 2, (unsigned) i), rate);

        const auto end = juce::Time::getMillisecondCounterHiRes() + 20000;
        while (! convolver.isReady() && juce::Time::getMillisecondCounterHiRes() < end)
            runBlocks (silence (2, 64), 64, [&] (auto block) { convolver.process (block); });

        ASSERT_TRUE (convolver.isReady());
    }
}

/** Processes silence on a thread of its own at the pace a host's audio device
    calls for it, in real time (late tails are left out, as in a live session),
    until stopped. */
class RealTimeAudioThread
{
public:
    RealTimeAudioThread (qrn::ConvolverSplit& convolverToRun, int channelsToUse, int blockSizeToUse)
        : convolver (convolverToRun), channels (channelsToUse), blockSize (blockSizeToUse),
          thread ([this] { run(); })
    {
    }

    ~RealTimeAudioThread() { stop(); }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    int getNumBlocks() const noexcept { return blocks.load(); }

private:
    void run()
    {
        const auto period = std::chrono::duration<double> (blockSize / rate);
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            runBlocks (silence (channels, blockSize), blockSize, [&] (auto block) { convolver.process (block); });
            blocks.fetch_add (1);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    qrn::ConvolverSplit& convolver;
    const int channels, blockSize;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

/** The largest difference between the convolver's output for a burst of noise
    (and its ring-out) and the textbook convolution with `ir`, once the
    convolver is ready; the convolver waits for its worker, as offline. */
float errorAgainst (qrn::ConvolverSplit& convolver, const juce::AudioBuffer<float>& ir, int channels, int block)
{
    convolver.setNonRealtime (true);
    convolver.maxTailWaitMs = 10000;
    settle (convolver, channels, block);

    auto input = makeNoise (channels, 2048, 23);
    for (auto& channel : input)
        channel.resize ((size_t) (2048 + ir.getNumSamples()), 0.0f);

    const auto output = runBlocks (input, block, [&] (auto b) { convolver.process (b); });
    return maxDifference (output, directConvolution (input, ir));
}

struct BurstCase
{
    int loads;
    bool lastHasTail, audioRuns;
};

TEST (ConvolverSplit, TheLastOfABurstOfLoadsIsTheOneHeard)
{
    // A user stepping through responses: several loads between two blocks,
    // with the transport stopped (no block at all) or while the host keeps
    // processing at its own pace. Lengths vary, with and without a tail (the
    // head is 2048 samples).
    constexpr int head = 2048, block = 256, channels = 2;
    std::vector<BurstCase> cases;

    for (const auto audioRuns : { false, true })
        for (const auto lastHasTail : { true, false })
            for (const auto loads : { 2, 4, 8 })
                cases.push_back ({ loads, lastHasTail, audioRuns });

    for (const auto& c : cases)
    {
        const auto name = std::to_string (c.loads) + " loads, the last " + (c.lastHasTail ? "with" : "without")
                        + " a tail, " + (c.audioRuns ? "while the audio runs" : "with no audio");
        SCOPED_TRACE (name);

        qrn::ConvolverSplit convolver (head, 1024);
        convolver.prepare ({ rate, block, channels });
        convolver.loadImpulseResponse (makeResponse (6000, channels, 1), rate);
        settle (convolver, channels, block);

        auto audio = c.audioRuns ? std::make_unique<RealTimeAudioThread> (convolver, channels, block) : nullptr;

        if (audio != nullptr)
        {
            ASSERT_TRUE (zentara::test::waitUntil ([&] { return audio->getNumBlocks() > 4; }, 10000));
        }

        juce::AudioBuffer<float> last;

        for (int i = 0; i < c.loads; ++i)
        {
            const auto isLast = i == c.loads - 1;
            const auto withTail = isLast ? c.lastHasTail : i % 2 == 0;
            const auto length = withTail ? 5000 + 331 * i : 900 + 97 * i;
            last = makeResponse (length, channels, 100u + (unsigned) i);
            convolver.loadImpulseResponse (last, rate);
        }

        EXPECT_FALSE (convolver.isReady());

        if (audio != nullptr)
        {
            // Ready while the host goes on, without a block from the test.
            EXPECT_TRUE (zentara::test::waitUntil ([&] { return convolver.isReady(); }, 20000));
            audio->stop();
        }

        const auto error = errorAgainst (convolver, last, channels, block);
        EXPECT_LT (error, 1.0e-4f);
        std::printf ("%s: largest error %.3g\n", name.c_str(), (double) error);
    }
}

TEST (ConvolverSplit, AResponseOfTheSameLengthsIsReadyOnlyOnceItPlays)
{
    constexpr int head = 2048, block = 256, channels = 2;

    for (const auto length : { 6000, 1500 })
    {
        SCOPED_TRACE (length);
        qrn::ConvolverSplit convolver (head, 1024);
        convolver.prepare ({ rate, block, channels });
        const auto first = makeResponse (length, channels, 1);
        convolver.loadImpulseResponse (first, rate);
        settle (convolver, channels, block);

        // The same head and tail lengths, other samples: not ready before a
        // single block has run with it.
        const auto second = makeResponse (length, channels, 2);
        convolver.loadImpulseResponse (second, rate);
        EXPECT_FALSE (convolver.isReady());

        const auto error = errorAgainst (convolver, second, channels, block);
        EXPECT_LT (error, 1.0e-4f);
        std::printf ("length %d: largest error %.3g\n", length, (double) error);

        // The check can tell the two apart.
        convolver.loadImpulseResponse (first, rate);
        EXPECT_GT (errorAgainst (convolver, second, channels, block), 1.0e-2f);
    }
}

struct EmptyResponseCase
{
    int channels, samples;
    bool afterAResponse;
};

// A buffer of no samples, however many channels it has (what a failed or empty
// read of a file leaves), or of no channels, however long, is no response: the
// audio fades back to passing unchanged, as before any response, and is then
// exactly the input. With no channels, one as long as the head and one longer,
// whose tail part must not play either.
TEST (ConvolverSplit, AResponseOfLengthZeroOrNoChannelsPassesTheAudioUnchanged)
{
    constexpr int block = 256, channels = 2;
    const EmptyResponseCase cases[] = {
        { 0, 0, true }, { 1, 0, true }, { 2, 0, true },
        { 0, 500, true }, { 0, 3000, true }, { 0, 500, false }, { 0, 3000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + "x" + std::to_string (c.samples)
                      + (c.afterAResponse ? " after a response" : " as the first"));
        qrn::ConvolverSplit convolver (1024, 512);
        convolver.setNonRealtime (true);
        convolver.maxTailWaitMs = 10000;
        convolver.prepare ({ rate, block, channels });

        if (c.afterAResponse)
        {
            convolver.loadImpulseResponse (makeResponse (6000, channels), rate);
            settle (convolver, channels, block);
        }

        convolver.loadImpulseResponse (juce::AudioBuffer<float> (c.channels, c.samples), rate);
        settle (convolver, channels, block);

        const auto input = makeNoise (channels, 20 * block);
        const auto output = runBlocks (input, block, [&] (auto b) { convolver.process (b); });
        EXPECT_EQ (maxDifference (output, input), 0.0f);
    }
}

TEST (ConvolverSplit, DestructionIsPromptAndAnIdleWorkerBurnsNoCore)
{
    // Only the threads the convolver starts are measured: a sanitizer's own
    // threads, or the test runner's, may work while the worker sleeps.
    const auto threadsBefore = threadIds();
    auto convolver = std::make_unique<qrn::ConvolverSplit> (2048, 2048);
    convolver->prepare ({ rate, 512, 2 });
    convolver->loadImpulseResponse (makeResponse (48000, 2), rate);
    settle (*convolver, 2, 512);

    const auto threadsAfter = threadIds();
    std::vector<int> convolverThreads;
    std::set_difference (threadsAfter.begin(), threadsAfter.end(), threadsBefore.begin(), threadsBefore.end(),
                         std::back_inserter (convolverThreads));
    ASSERT_FALSE (convolverThreads.empty());

    auto convolverCpuMs = [&]
    {
        double sum = 0.0;
        for (auto id : convolverThreads)
            sum += threadCpuMs (id);
        return sum;
    };

    // settle() feeds blocks faster than real time, so the worker may still be
    // working through them; it is idle once it has taken all of its input.
    ASSERT_TRUE (zentara::test::waitUntil ([&] { return convolver->tailInput.getNumReady() == 0; }, 20000));

    // Idle: the worker sleeps on its event (a spinning worker would use the
    // whole wall time of a core).
    const auto cpuBefore = convolverCpuMs();
    juce::Thread::sleep (400);
    EXPECT_LT (convolverCpuMs() - cpuBefore, 150.0);

    // Mid-pass: the worker has work queued when the convolver goes.
    auto input = makeNoise (2, 512);
    std::vector<const float*> pointers { input[0].data(), input[1].data() };
    for (int i = 0; i < 8; ++i)
        convolver->tailInput.write (juce::dsp::AudioBlock<const float> (pointers.data(), 2, 512));
    convolver->tailInputAvailable.signal();

    const auto start = std::chrono::steady_clock::now();
    convolver.reset();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    EXPECT_LT (elapsed.count(), 300);
}

//==============================================================================
/** A stage driven directly on the test thread: every step is deterministic. */
struct StageFixture
{
    StageFixture (int blockSizeToUse, int channelsToUse) : blockSize (blockSizeToUse), channels (channelsToUse)
    {
        stage.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
    }

    void load (const juce::AudioBuffer<float>& ir)
    {
        qrn::ImpulseResponse response;
        response.buffer = ir;
        response.sampleRate = rate;
        stage.queueImpulseResponse (std::move (response));
        waitUntilLoaded (ir.getNumSamples());
    }

    /** Runs silent blocks until the condition holds (the framework builds engines
        on its own thread) or 20 s have passed; returns the condition. */
    bool runSilenceUntil (const std::function<bool()>& condition)
    {
        return zentara::test::waitUntil ([&]
        {
            run (silence (channels, blockSize));
            return condition();
        }, 20000);
    }

    void waitUntilLoaded (int size)
    {
        runSilenceUntil ([&] { return stage.getLoadedImpulseResponseSize() == size; });
        EXPECT_TRUE (runSilenceUntil ([&] { return stage.isNewestResponseAlone(); }));
    }

    Signal run (const Signal& input)
    {
        return runBlocks (input, blockSize, [this] (auto block) { stage.processBlock (block); });
    }

    juce::dsp::ConvolutionMessageQueue queue;
    qrn::ConvolutionStage stage { queue };
    const int blockSize, channels;
};

TEST (ConvolutionStage, TurningOffFadesOutAndResetsAndTurningOnFadesInFromSilence)
{
    constexpr int block = 256;
    StageFixture f (block, 2);
    const auto ir = makeResponse (3000);
    f.load (ir);

    const auto before = makeNoise (2, 8 * block, 5);
    const auto wetBefore = f.run (before);
    EXPECT_LT (maxDifference (wetBefore, directConvolution (before, ir)), 1.0e-4f);

    // Off: the next block is the wet signal fading out (1 - k/N), then silence.
    f.stage.setActive (false);
    const auto fadeBlock = makeNoise (2, block, 6);
    const auto faded = f.run (fadeBlock);

    Signal history = before;
    for (size_t ch = 0; ch < 2; ++ch)
        history[ch].insert (history[ch].end(), fadeBlock[ch].begin(), fadeBlock[ch].end());
    const auto wetHistory = directConvolution (history, ir);

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t k = 0; k < (size_t) block; ++k)
            ASSERT_NEAR (faded[ch][k], wetHistory[ch][8 * block + k] * (1.0f - (float) k / block), 1.0e-4f) << k;

    const auto offOutput = f.run (makeNoise (2, 4 * block, 8));
    EXPECT_EQ (maxDifference (offOutput, silence (2, 4 * block)), 0.0f);
    EXPECT_FALSE (f.stage.isActive());

    // On: the convolution was reset, so the output is the new input's own
    // convolution, fading in over the first block (k/N) and whole afterwards.
    // Had the block gone through the convolution twice, every later block
    // would carry it twice over the response's length.
    f.stage.setActive (true);
    const auto after = makeNoise (2, 20 * block, 9);
    const auto onOutput = f.run (after);
    const auto expected = directConvolution (after, ir);

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t k = 0; k < (size_t) block; ++k)
            ASSERT_NEAR (onOutput[ch][k], expected[ch][k] * ((float) k / block), 1.0e-4f) << k;

    EXPECT_LT (maxDifference (onOutput, expected, (size_t) block), 1.0e-4f);
}

TEST (ConvolutionStage, OnlyTheNewestOfSeveralQueuedResponsesIsLoaded)
{
    // However many arrive between two blocks, older ones are skipped and the
    // newest is never dropped.
    for (const auto count : { 2, 4, 8, 30 })
    {
        SCOPED_TRACE (count);
        StageFixture f (128, 1);

        for (int i = 1; i <= count; ++i)
        {
            qrn::ImpulseResponse response;
            response.buffer = makeResponse (100 * i);
            response.sampleRate = rate;
            ASSERT_TRUE (f.stage.queueImpulseResponse (std::move (response)));
        }

        const auto newest = 100 * count;
        std::vector<int> othersInUse;

        f.runSilenceUntil ([&]
        {
            const auto loaded = f.stage.getLoadedImpulseResponseSize();
            if (loaded != 0 && loaded != newest)
                othersInUse.push_back (loaded);

            return loaded == newest;
        });

        EXPECT_EQ (othersInUse, std::vector<int>()) << "older responses were in use";
        EXPECT_EQ (f.stage.getLoadedImpulseResponseSize(), newest);
    }
}

/** A response with `lead` silent samples before and `trail` after a decaying noise
    of `length` samples. */
juce::AudioBuffer<float> withSilence (int lead, int length, int trail, unsigned seed)
{
    const auto core = makeResponse (length, 1, seed);
    juce::AudioBuffer<float> ir (1, lead + length + trail);
    ir.clear();
    ir.copyFrom (0, lead, core, 0, 0, length);
    return ir;
}

TEST (ConvolutionStage, AResponseComingInLateInTheBlockThatTurnsTheStageOnIsAloneOnlyOnceItHasRunItsLength)
{
    // A block longer than the framework takes at once goes in pieces, and the framework
    // may switch to a new engine at the start of any of them. Here a response is queued
    // in the block that turns the stage on, after the block found it could turn on, and
    // its engine comes in at the block's second piece: by the block's end it has run a
    // piece less than the block. Its length lies between the two, so the stage must not
    // call it alone after that block, and every block after one that ended alone must
    // be the input's convolution with it since the stage turned on.
    constexpr int piece = qrn::ConvolutionStage::maxFrameworkBlockSize;
    constexpr int block = 32 * piece;
    constexpr int length = block - piece / 2;
    const auto late = withSilence (length - 256, 256, 0, 41);   // sound only at its end

    struct Seam : qrn::ConvolutionStage::ProcessingSeam
    {
        Seam (StageFixture& fixture, const juce::AudioBuffer<float>& response) : f (fixture), ir (response)
        {
            probe.prepare ({ rate, 64, 1 });
        }

        void afterSettingTaken() override
        {
            qrn::ImpulseResponse response;
            response.buffer = ir;
            response.sampleRate = rate;
            EXPECT_TRUE (f.stage.queueImpulseResponse (std::move (response)));
        }

        void afterPiece (size_t start) override
        {
            sizeAfterPiece.push_back (f.stage.getLoadedImpulseResponseSize());
            if (start != 0)
                return;

            // The framework's loader builds engines in the order they were asked for, on
            // its own thread: once a probe's engine that was asked for now is built, so
            // is the stage's, and the stage takes it at its next piece.
            juce::AudioBuffer<float> marker (1, 77);
            marker.clear();
            marker.setSample (0, 0, 1.0f);
            probe.loadImpulseResponse (std::move (marker), rate, juce::dsp::Convolution::Stereo::no,
                                       juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

            juce::AudioBuffer<float> scratch (1, 64);
            probeBuilt = zentara::test::waitUntil ([&]
            {
                scratch.clear();
                juce::dsp::AudioBlock<float> audio (scratch);
                probe.process (juce::dsp::ProcessContextReplacing<float> (audio));
                return probe.getCurrentIRSize() == 77;
            }, 20000);
        }

        StageFixture& f;
        const juce::AudioBuffer<float>& ir;
        juce::dsp::Convolution probe { f.queue };
        std::vector<int> sizeAfterPiece;
        bool probeBuilt = false;
    };

    // On a loaded machine the loader may, rarely, build the engine before the first
    // piece even starts; then the case is tried again.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        SCOPED_TRACE (attempt);
        StageFixture f (block, 1);
        f.load (makeResponse (3000));
        f.stage.setActive (false);
        f.run (makeNoise (1, 2 * block, 3));   // off, and the reset that goes with it served

        f.stage.setActive (true);
        Seam seam (f, late);
        const auto input = makeNoise (1, 3 * block, 43);
        auto output = input;
        std::vector<bool> aloneAfter;

        for (int b = 0; b < 3; ++b)
        {
            float* channel = output[0].data() + (size_t) b * block;
            f.stage.processBlock (juce::dsp::AudioBlock<float> (&channel, 1, (size_t) block), b == 0 ? &seam : nullptr);
            aloneAfter.push_back (f.stage.isNewestResponseAlone());
        }

        ASSERT_TRUE (seam.probeBuilt);

        if (seam.sizeAfterPiece.front() == length)
            continue;

        ASSERT_EQ (seam.sizeAfterPiece.front(), 3000);
        ASSERT_GE (seam.sizeAfterPiece.size(), (size_t) 2);
        ASSERT_EQ (seam.sizeAfterPiece[1], length) << "it came in at the second piece";

        EXPECT_FALSE (aloneAfter[0]) << "alone after a block it ran " << block - piece << " samples of";
        EXPECT_TRUE (aloneAfter[1]);

        const auto firstAlone = (size_t) std::distance (aloneAfter.begin(), std::find (aloneAfter.begin(), aloneAfter.end(), true));
        ASSERT_LT (firstAlone, (size_t) 2);
        const auto from = (firstAlone + 1) * (size_t) block;
        const auto expected = directConvolution (input, late, from);
        EXPECT_LT (maxDifference (output, expected, from), 1.0e-4f) << "from block " << firstAlone + 1;
        return;
    }

    FAIL() << "the engine never came in after the first piece";
}

struct StageResponseCase
{
    const char* name;
    double responseRate;
    juce::dsp::Convolution::Trim trim;
    int lead, trail;
};

TEST (ConvolutionStage, AResponseLikeTheOnePlayingIsInUseOnlyOnceItsEngineIs)
{
    // The engine's size tells the stage a new response arrived; these responses
    // make the framework change it (resampling, trimming), and the second of each
    // pair is sized exactly as the first.
    const StageResponseCase cases[] = {
        { "at the processing rate", rate, juce::dsp::Convolution::Trim::no, 0, 0 },
        { "at twice the processing rate", 2.0 * rate, juce::dsp::Convolution::Trim::no, 0, 0 },
        { "at 44.1 kHz", 44100.0, juce::dsp::Convolution::Trim::no, 0, 0 },
        { "trimmed", rate, juce::dsp::Convolution::Trim::yes, 300, 500 },
        { "silence kept, untrimmed", rate, juce::dsp::Convolution::Trim::no, 300, 500 },
    };
    constexpr int block = 128;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StageFixture f (block, 1);

        const auto queue = [&] (unsigned seed)
        {
            qrn::ImpulseResponse response;
            response.buffer = withSilence (c.lead, 2000, c.trail, seed);
            response.sampleRate = c.responseRate;
            response.trim = c.trim;
            EXPECT_TRUE (f.stage.queueImpulseResponse (std::move (response)));
            return withSilence (c.lead, 2000, c.trail, seed);
        };

        const auto untilInUse = [&] { return f.runSilenceUntil ([&] { return f.stage.isUsingNewestResponse(); }); };

        queue (1);
        ASSERT_TRUE (untilInUse());
        const auto size = f.stage.getLoadedImpulseResponseSize();

        const auto second = queue (2);
        EXPECT_FALSE (f.stage.isUsingNewestResponse());
        f.run (silence (1, block));
        EXPECT_FALSE (f.stage.isUsingNewestResponse());   // the framework still fades from the engine before
        ASSERT_TRUE (untilInUse());
        EXPECT_EQ (f.stage.getLoadedImpulseResponseSize(), size);

        // Once alone, the second response's convolution from the next block on.
        // The spare silence the stage added changes nothing of the output.
        ASSERT_TRUE (f.runSilenceUntil ([&] { return f.stage.isNewestResponseAlone(); }));
        const auto input = makeNoise (1, 4096, 31);
        const auto output = f.run (input);

        // As the framework's own convolution resamples and trims the response.
        int frameworkSize = 0;
        const auto expected = plainConvolution (input, second, c.responseRate, block, c.trim, &frameworkSize);
        EXPECT_EQ (size, frameworkSize);

        // Resampled down, a response with the spare silence keeps a few samples
        // more of the resampling filter's ring-out than the framework's cut of the
        // bare response does (measured: 1.1e-3 of the output's peak, -59 dB).
        EXPECT_LT (maxDifference (output, expected), c.responseRate > rate ? 3.0e-3f * peakOf (expected) : 1.0e-4f);
    }
}

TEST (ConvolutionStage, WithoutAResponseAudioPassesUnchangedAndAResetRequestIsServedOnce)
{
    StageFixture f (128, 2);
    const auto input = makeNoise (2, 1024);
    EXPECT_LT (maxDifference (f.run (input), input), 1.0e-5f);

    f.stage.requestReset();
    EXPECT_TRUE (f.stage.resetRequested.load());
    f.run (silence (2, 128));
    EXPECT_FALSE (f.stage.resetRequested.load());
}

// A reset empties the convolution's history: the output starts again from
// silence, and the response alone shapes it again only once it has run its
// whole length since.
TEST (ConvolutionStage, AfterAResetTheResponseIsAloneAgainOnlyOnceItHasRunItsLength)
{
    constexpr int block = 256, length = 3000;
    StageFixture f (block, 2);
    const auto ir = makeResponse (length);
    f.load (ir);
    f.run (makeNoise (2, 8 * block, 3));
    ASSERT_TRUE (f.stage.isNewestResponseAlone());

    f.stage.requestReset();
    EXPECT_FALSE (f.stage.isNewestResponseAlone());

    const auto input = makeNoise (2, 20 * block, 4);
    const auto expected = directConvolution (input, ir);
    auto blocksUntilAlone = -1;

    for (int b = 0; b < 20; ++b)
    {
        Signal one (2);
        for (size_t ch = 0; ch < 2; ++ch)
            one[ch].assign (input[ch].begin() + b * block, input[ch].begin() + (b + 1) * block);

        const auto output = f.run (one);

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t k = 0; k < (size_t) block; ++k)
                ASSERT_NEAR (output[ch][k], expected[ch][(size_t) (b * block) + k], 1.0e-4f) << b << " " << k;

        if (blocksUntilAlone < 0 && f.stage.isNewestResponseAlone())
            blocksUntilAlone = b + 1;
    }

    EXPECT_EQ (blocksUntilAlone, (length + block - 1) / block);
}

/** What other threads do to a stage while a reader is inside
    isNewestResponseAlone(): a starting point (from the stage with its response
    alone) and steps that land between the reads. The processing thread's blocks
    run on the test thread too, so every step lands exactly where it is put. */
struct InterleavingCase
{
    const char* name;
    std::function<void (StageFixture&)> before;
    std::vector<std::function<void (StageFixture&)>> steps;
};

/** Every way to put the steps, in order, between the reads (several may share a gap). */
void forEachPlacement (size_t numSteps, int numGaps, const std::function<void (const std::vector<int>&)>& visit)
{
    std::vector<int> gaps (numSteps, 0);

    std::function<void (size_t, int)> place = [&] (size_t step, int from)
    {
        if (step == numSteps)
            return visit (gaps);

        for (int gap = from; gap < numGaps; ++gap)
        {
            gaps[step] = gap;
            place (step + 1, gap);
        }
    };

    place (0, 0);
}

TEST (ConvolutionStage, IsNewestResponseAloneGivesAnAnswerSomeMomentHadWhateverHappensBetweenItsReads)
{
    constexpr int block = 64;
    const auto ir = makeResponse (300, 1, 3);
    const auto crossfadeBlocks = (int) (0.05 * rate) / block + 2;

    const auto blocks = [] (int n) { return [n] (StageFixture& f) { f.run (silence (1, n * block)); }; };
    const auto off = [] (StageFixture& f) { f.stage.setActive (false); };
    const auto on = [] (StageFixture& f) { f.stage.setActive (true); };
    const auto queueNew = [] (StageFixture& f)
    {
        qrn::ImpulseResponse response;
        response.buffer = makeResponse (400, 1, 4);
        response.sampleRate = rate;
        f.stage.queueImpulseResponse (std::move (response));
    };

    // Off, the stage still takes up the newest response; it turns on once the
    // framework's crossfade to it is over.
    const auto takeUpWhileOff = [&] (StageFixture& f)
    {
        off (f);
        f.runSilenceUntil ([&] { return f.stage.isUsingNewestResponse(); });
        f.run (silence (1, crossfadeBlocks * block));
    };

    const InterleavingCase cases[] = {
        // Never alone: a new response on its way, taken up while off, then just faded in.
        { "off, a new response taken up, on again", queueNew, { takeUpWhileOff, [&] (StageFixture& f) { on (f); blocks (1) (f); } } },
        // Never alone: off with a new response on its way.
        { "off while a new response is on its way", queueNew, { takeUpWhileOff } },
        // Never alone: a reset asked for (its count not made yet, as when the
        // asking thread is held up after setting the flag), served, and the
        // response not yet run its length again.
        { "a reset served, its count still to come", [] (StageFixture& f) { f.stage.resetRequested.store (true); }, { blocks (1), blocks (1) } },
        { "a reset asked for and served", [] (StageFixture& f) { f.stage.requestReset(); }, { blocks (1), blocks (1) } },
        // Never alone: off, a response taken up while off, on and fading in.
        { "on again after a response taken up while off",
          [&] (StageFixture& f) { off (f); blocks (1) (f); },
          { [&] (StageFixture& f) { queueNew (f); f.runSilenceUntil ([&] { return f.stage.isUsingNewestResponse(); }); f.run (silence (1, crossfadeBlocks * block)); },
            on, blocks (1) } },
        // Alone throughout: blocks and a switch on of a stage that is on.
        { "on while on, blocks", [] (StageFixture&) {}, { on, blocks (3) } },
        // Alone at the start, then not: either answer is one some moment had.
        { "off and on again", [] (StageFixture&) {}, { [&] (StageFixture& f) { off (f); blocks (2) (f); }, [&] (StageFixture& f) { on (f); blocks (1) (f); } } },
    };

    constexpr int numGaps = 5;   // between the reads
    auto interleavings = 0, decisive = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        forEachPlacement (c.steps.size(), numGaps, [&] (const std::vector<int>& gaps)
        {
            StageFixture f (block, 1);
            f.load (ir);
            c.before (f);

            // The answers of the moments from the first read to the last.
            std::set<bool> answers { f.stage.isNewestResponseAlone() };
            auto gap = 0;
            size_t next = 0;

            const auto answer = f.stage.isNewestResponseAlone ([&]
            {
                for (; next < c.steps.size() && gaps[next] == gap; ++next)
                {
                    c.steps[next] (f);
                    answers.insert (f.stage.isNewestResponseAlone());
                }

                ++gap;
            });

            ASSERT_EQ (gap, numGaps);
            ASSERT_EQ (next, c.steps.size());
            answers.insert (f.stage.isNewestResponseAlone());
            ++interleavings;
            decisive += answers.size() == 1 ? 1 : 0;

            std::string where;
            for (auto g : gaps)
                where += std::to_string (g) + " ";

            EXPECT_EQ (answers.count (answer), 1u) << "answered " << answer << " with the steps after reads " << where;
        });
    }

    // Most interleavings leave one answer right; the test has teeth there.
    EXPECT_GT (decisive, interleavings / 2);
    std::printf ("%d interleavings, %d with only one right answer\n", interleavings, decisive);
}

/** Where the output is a crossfade from one path to another, the old path's
    weight at each sample (where the paths differ enough to tell): the weights
    must fall once, from 1 to 0, and never rise again. Returns the largest rise
    of the weight after it started falling; `last` gets the final weight. */
float worstRiseOfTheOldWeight (const std::vector<float>& output, const std::vector<float>& oldPath,
                               const std::vector<float>& newPath, size_t from, size_t to, float& last)
{
    auto lowest = 1.0f, worstRise = 0.0f;
    last = 1.0f;

    for (auto n = from; n < to; ++n)
    {
        const auto difference = oldPath[n] - newPath[n];

        if (std::abs (difference) < 0.05f)
            continue;

        last = (output[n] - newPath[n]) / difference;
        lowest = juce::jmin (lowest, last);
        worstRise = juce::jmax (worstRise, last - lowest);
    }

    return worstRise;
}

TEST (ConvolutionStage, AResponseFadesInFromTheUnchangedAudioAndAnEmptyOneFadesBackToIt)
{
    // The framework's own stand-in response (an impulse at its default rate)
    // never plays: a unit impulse loaded first changes nothing, and a response
    // fades in from the audio as it was, and an empty one back to it, each as
    // one crossfade.
    constexpr int block = 128;
    StageFixture f (block, 1);
    const auto input = makeNoise (1, 96000, 41);
    Signal output (1);

    // Runs the next blocks of the input until the condition holds after one.
    const auto runUntil = [&] (const std::function<bool()>& condition)
    {
        return zentara::test::waitUntil ([&]
        {
            const auto start = output[0].size();
            const auto piece = Signal { std::vector<float> (input[0].begin() + (long) start, input[0].begin() + (long) start + block) };
            const auto out = f.run (piece);
            output[0].insert (output[0].end(), out[0].begin(), out[0].end());
            return condition() || output[0].size() + block > input[0].size();
        }, 20000) && condition();
    };

    const auto alone = [&] { return f.stage.isNewestResponseAlone(); };
    const auto queue = [&] (juce::AudioBuffer<float> buffer)
    {
        qrn::ImpulseResponse response;
        response.buffer = std::move (buffer);
        response.sampleRate = rate;
        ASSERT_TRUE (f.stage.queueImpulseResponse (std::move (response)));
    };

    juce::AudioBuffer<float> unit (1, 1);
    unit.setSample (0, 0, 1.0f);
    queue (unit);
    ASSERT_TRUE (runUntil (alone));
    ASSERT_TRUE (runUntil ([&] { return output[0].size() >= 4800; }));
    EXPECT_LT (maxDifference (output, Signal { std::vector<float> (input[0].begin(), input[0].begin() + (long) output[0].size()) }), 1.0e-5f);

    // A response: from the unchanged audio to its convolution, which starts
    // from silence where the framework switched (the first block that differs).
    const auto ir = makeResponse (1000, 1, 3);
    const auto loadedAt = output[0].size();
    queue (ir);
    ASSERT_TRUE (runUntil (alone));
    const auto aloneAt = output[0].size();
    ASSERT_TRUE (runUntil ([&] { return output[0].size() >= aloneAt + 20 * block; }));

    auto switchedAt = loadedAt;
    while (switchedAt < aloneAt && std::abs (output[0][switchedAt] - input[0][switchedAt]) < 1.0e-4f)
        ++switchedAt;
    switchedAt -= switchedAt % block;

    auto fromSwitch = input;
    std::fill (fromSwitch[0].begin(), fromSwitch[0].begin() + (long) switchedAt, 0.0f);
    const auto wet = directConvolution (fromSwitch, ir);
    auto last = 0.0f;
    EXPECT_LT (worstRiseOfTheOldWeight (output[0], input[0], wet[0], loadedAt, aloneAt, last), 0.02f);
    EXPECT_NEAR (last, 0.0f, 0.01f);

    // Alone: the whole convolution from the next block on, no settling wait.
    const auto wetWhole = directConvolution (Signal { std::vector<float> (input[0].begin(), input[0].begin() + (long) output[0].size()) }, ir);
    EXPECT_LT (maxDifference (output, wetWhole, aloneAt), 1.0e-4f);

    // An empty response: back to the unchanged audio, fading once.
    const auto emptiedAt = output[0].size();
    queue (juce::AudioBuffer<float>());
    ASSERT_TRUE (runUntil (alone));
    const auto dryAt = output[0].size();
    ASSERT_TRUE (runUntil ([&] { return output[0].size() >= dryAt + 20 * block; }));
    EXPECT_EQ (f.stage.getLoadedImpulseResponseSize(), 0);

    const auto wetAll = directConvolution (Signal { std::vector<float> (input[0].begin(), input[0].begin() + (long) output[0].size()) }, ir);
    EXPECT_LT (worstRiseOfTheOldWeight (output[0], wetAll[0], input[0], emptiedAt, dryAt, last), 0.02f);
    EXPECT_NEAR (last, 0.0f, 0.01f);

    for (auto n = dryAt; n < output[0].size(); ++n)
        ASSERT_EQ (output[0][n], input[0][n]) << n;
}

//==============================================================================
TEST (NewestOnlyQueue, TheConsumerSeesOnlyNewerItemsAndAlwaysTheLastOne)
{
    // Items carry their number in an allocated vector: a torn or freed item shows.
    qrn::NewestOnlyQueue<std::vector<int>> queue;
    constexpr int count = 200000;
    std::atomic<bool> done { false };
    int lastSeen = -1, taken = 0;

    std::thread consumer ([&]
    {
        for (;;)
        {
            const auto finished = done.load();

            while (auto* item = queue.take())
            {
                ASSERT_EQ (item->size(), 3u);
                ASSERT_EQ ((*item)[0], (*item)[2]);
                ASSERT_GT ((*item)[0], lastSeen);
                lastSeen = (*item)[0];
                ++taken;
            }

            if (finished)
                return;
        }
    });

    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (queue.add ({ i, -i, i }));

    done = true;
    consumer.join();

    EXPECT_EQ (lastSeen, count - 1);
    EXPECT_GT (taken, 0);
    EXPECT_EQ (queue.take(), nullptr);

    queue.setClosed (true);
    EXPECT_FALSE (queue.add ({ 1, 2, 3 }));
    queue.setClosed (false);
    EXPECT_TRUE (queue.add ({ 4, 5, 4 }));
    ASSERT_NE (queue.take(), nullptr);
}

TEST (BlockFifo, EmptyReadsGiveNothingAndFinishedReportsOnlyZeroRequestsAsComplete)
{
    qrn::BlockFifo fifo;
    fifo.setSize (1, 8);

    const auto none = fifo.prepareToRead (5);
    EXPECT_EQ (none.size1 + none.size2, 0);
    EXPECT_EQ (none.requested, 5);
    EXPECT_FALSE (fifo.finished (none, fifo.readPosition));
    EXPECT_EQ (fifo.readPosition.load(), 0);

    const auto zero = fifo.prepareToRead (0);
    EXPECT_TRUE (fifo.finished (zero, fifo.readPosition));
    EXPECT_EQ (fifo.readPosition.load(), 0);
}

struct FifoCase
{
    const char* name;
    int capacity, startAt, writeLength, readLength;
    int expectedWritten, expectedRead;
};

// Where the indices start (after start samples went through), how much is
// written and then read.
const FifoCase fifoCases[] = {
    { "the last free slot is never offered", 8, 0, 10, 10, 7, 7 },
    { "a write that wraps", 8, 5, 6, 6, 6, 6 },
    { "a read that wraps copies the end of the ring first", 8, 6, 5, 5, 5, 5 },
    { "a read shorter than what is ready", 16, 3, 10, 4, 10, 4 },
    { "exactly full", 16, 9, 15, 15, 15, 15 },
};

TEST (BlockFifo, WritesAndReadsKeepOrderAcrossTheWrapAndDropWhatDoesNotFit)
{
    for (const auto& c : fifoCases)
    {
        SCOPED_TRACE (c.name);
        qrn::BlockFifo fifo;
        fifo.setSize (2, c.capacity);
        fifo.readPosition = c.startAt;
        fifo.writePosition = c.startAt;

        juce::AudioBuffer<float> source (2, c.writeLength);
        for (int n = 0; n < c.writeLength; ++n)
        {
            source.setSample (0, n, (float) n + 1.0f);
            source.setSample (1, n, -((float) n + 1.0f));
        }

        const auto fits = fifo.write (juce::dsp::AudioBlock<const float> (source));
        EXPECT_EQ (fits, c.expectedWritten == c.writeLength);
        EXPECT_EQ (fifo.getNumReady(), c.expectedWritten);

        juce::AudioBuffer<float> destination (2, c.readLength);
        destination.clear();
        const auto got = fifo.read (juce::dsp::AudioBlock<float> (destination));
        ASSERT_EQ ((int) got.getNumSamples(), c.expectedRead);

        for (int n = 0; n < c.expectedRead; ++n)
        {
            EXPECT_EQ (destination.getSample (0, n), (float) n + 1.0f) << n;
            EXPECT_EQ (destination.getSample (1, n), -((float) n + 1.0f)) << n;
        }

        EXPECT_EQ (fifo.getNumReady(), c.expectedWritten - c.expectedRead);
    }
}

TEST (BlockFifo, ChannelsOneSideLacksAreSilenceAndAClosedFifoTakesNothing)
{
    qrn::BlockFifo fifo;
    fifo.setSize (1, 16);

    // The mono ring read into a stereo block: the second channel's stale
    // samples are zeroed, never passed on.
    juce::AudioBuffer<float> mono (1, 4);
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 0.5f, 4);
    ASSERT_TRUE (fifo.write (juce::dsp::AudioBlock<const float> (mono)));

    juce::AudioBuffer<float> stereo (2, 4);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (0), 9.0f, 4);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (1), 9.0f, 4);
    fifo.read (juce::dsp::AudioBlock<float> (stereo));
    EXPECT_EQ (stereo.getSample (0, 3), 0.5f);
    EXPECT_EQ (stereo.getMagnitude (1, 0, 4), 0.0f);

    // A mono block into a stereo ring: the second channel is written as silence.
    qrn::BlockFifo wide;
    wide.setSize (2, 16);
    wide.storage.applyGain (0.0f);
    juce::FloatVectorOperations::fill (wide.storage.getWritePointer (1), 7.0f, 16);
    ASSERT_TRUE (wide.write (juce::dsp::AudioBlock<const float> (mono)));
    EXPECT_EQ (wide.storage.getMagnitude (1, 0, 4), 0.0f);

    wide.setClosed (true);
    EXPECT_FALSE (wide.write (juce::dsp::AudioBlock<const float> (mono)));
    EXPECT_EQ (wide.getNumReady(), 4);
}
} // namespace
