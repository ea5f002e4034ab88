#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "BandFFT.h"
#include "ProcessorTestSupport.h"
#include "TestHelpers.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace
{
constexpr double rate = 44100.0;

juce::AudioBuffer<float> stereoBlock (int numSamples, float left, float right)
{
    juce::AudioBuffer<float> block (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        block.setSample (0, i, left);
        block.setSample (1, i, right);
    }
    return block;
}

/** A sine whose frequency falls exactly on bin `bin`, continuous across blocks. */
struct BinSine
{
    int bin;
    float amplitude;
    int64_t position = 0;

    juce::AudioBuffer<float> next (int channels, int numSamples)
    {
        juce::AudioBuffer<float> block (channels, numSamples);
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * bin * (double) position / BandFFT::fftSize);
            for (int ch = 0; ch < channels; ++ch)
                block.setSample (ch, i, v);
        }
        return block;
    }
};

TEST (BandFFT, QueuesTheSumOfTheChannelsAndTakesHalfOverlappingFrames)
{
    BandFFT analysis;
    analysis.setupAnalyser ((int) rate, rate);

    const auto block = stereoBlock (512, 0.25f, 0.5f);
    for (int i = 0; i < 3; ++i)
        analysis.addAudioData (block, 2, 512);
    EXPECT_EQ (analysis.getNumQueued(), 3 * 512); // not yet a frame

    analysis.addAudioData (block, 2, 512);
    // The fourth block completes a frame; the thread keeps the overlapping half.
    EXPECT_TRUE (zentara::test::waitUntil ([&] { return analysis.getNumQueued() == 1024; }));

    analysis.addAudioData (block, 2, 512);
    juce::Thread::sleep (50);
    EXPECT_EQ (analysis.getNumQueued(), 1536);
    analysis.addAudioData (block, 2, 512);
    EXPECT_TRUE (zentara::test::waitUntil ([&] { return analysis.getNumQueued() == 1024; }));
}

TEST (BandFFT, ABlockThatDoesNotFitIsDroppedWhole)
{
    BandFFT analysis;
    analysis.setupAnalyser (44100, rate);
    analysis.stopAnalysis(); // keep everything in the queue

    const auto chunk = stereoBlock (437, 0.1f, 0.1f);
    for (int i = 0; i < 100; ++i)
        analysis.addAudioData (chunk, 2, 437);
    ASSERT_EQ (analysis.getNumQueued(), 43700);

    analysis.addAudioData (stereoBlock (512, 1.0f, 1.0f), 2, 512);
    EXPECT_EQ (analysis.getNumQueued(), 43700);

    analysis.addAudioData (stereoBlock (399, 1.0f, 1.0f), 2, 399);
    EXPECT_EQ (analysis.getNumQueued(), 44099); // capacity - 1: one slot stays free

    analysis.addAudioData (stereoBlock (1, 1.0f, 1.0f), 2, 1);
    EXPECT_EQ (analysis.getNumQueued(), 44099);
}

TEST (BandFFT, AddingABlockAllocatesNothing)
{
    BandFFT analysis;
    analysis.setupAnalyser (44100, rate);
    const auto block = stereoBlock (512, 0.3f, 0.3f);

    zentara::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 200; ++i)
        analysis.addAudioData (block, 2, 512);
    EXPECT_EQ (counter.getCount(), 0u);
}

TEST (BandFFT, AFullScaleSineOnABinAveragesToOneAndBothChannelsToTwo)
{
    const struct
    {
        int channels;
        float expected;
    } cases[] = { { 1, 1.0f }, { 2, 2.0f } };

    for (auto& c : cases)
    {
        BandFFT analysis;
        analysis.setupAnalyser ((int) rate, rate);
        BinSine sine { 100, 1.0f };

        // Enough audio for well over three frames, handed over as a host would.
        for (int block = 0; block < 24; ++block)
        {
            auto b = sine.next (c.channels, 512);
            analysis.addAudioData (b, c.channels, 512);
            zentara::test::waitUntil ([&] { return analysis.getNumQueued() < BandFFT::fftSize; }, 10000);
        }

        EXPECT_NEAR (analysis.getAverage (100), c.expected, 0.02f * c.expected) << c.channels;
        EXPECT_LT (analysis.getAverage (300), 0.001f);
    }
}

TEST (BandFFT, SilenceFallsToZeroWithinThreeFramesAndTheDrawnPointSinksOnePixelPerBuild)
{
    BandFFT analysis;
    analysis.setupAnalyser ((int) rate, rate);
    BinSine sine { 100, 1.0f };
    const juce::Rectangle<int> bounds (0, 0, 1000, 300);
    juce::Path path;

    auto feed = [&] (bool loud, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            auto b = loud ? sine.next (1, 512) : stereoBlock (512, 0.0f, 0.0f);
            analysis.addAudioData (b, 1, 512);
            zentara::test::waitUntil ([&] { return analysis.getNumQueued() < BandFFT::fftSize; }, 10000);
        }
    };

    feed (true, 16);
    analysis.createPath (path, bounds);
    // First build: the true height (0 dB lies at 0.369 H from the top).
    const auto loudY = analysis.smoothers[100].lastY;
    EXPECT_NEAR (loudY, 300.0f - std::cbrt (1.0f / 3.981072f) * 300.0f, 2.0f);

    feed (false, 20); // well over three frames of silence
    // Zero but for rounding left by the running sum: far below the -100 dB floor.
    EXPECT_LT (analysis.getAverage (100), 1.0e-5f);

    for (int build = 1; build <= 5; ++build)
    {
        analysis.createPath (path, bounds);
        EXPECT_FLOAT_EQ (analysis.smoothers[100].lastY, loudY + (float) build);
    }

    // A rising level jumps to its height at once.
    feed (true, 16);
    analysis.createPath (path, bounds);
    EXPECT_NEAR (analysis.smoothers[100].lastY, loudY, 2.0f);
}

TEST (BandFFT, PathIsAClosedShapeFromLeftToRightBelowTheDisplay)
{
    BandFFT analysis;
    analysis.setupAnalyser ((int) rate, rate);
    juce::Path path;
    analysis.createPath (path, { 10, 20, 800, 200 });

    const auto box = path.getBounds();
    EXPECT_FLOAT_EQ (box.getX(), 0.0f);
    EXPECT_FLOAT_EQ (box.getBottom(), 210.0f);
    EXPECT_GE (box.getRight(), 800.0f);

    // Silence: every bin drawn at the bottom edge on the first build.
    for (auto& s : analysis.smoothers)
        EXPECT_FLOAT_EQ (s.lastY, 200.0f);
}

TEST (BandFFT, ANewSampleRateEmptiesTheQueueAndResizesItToOneSecond)
{
    BandFFT analysis;
    analysis.setupAnalyser (44100, 44100.0);
    analysis.stopAnalysis();
    analysis.addAudioData (stereoBlock (512, 0.5f, 0.5f), 2, 512);
    ASSERT_EQ (analysis.getNumQueued(), 512);

    analysis.setupAnalyser (96000, 96000.0);
    EXPECT_EQ (analysis.getCapacity(), 96000);
    EXPECT_EQ (analysis.getNumQueued(), 0);
    EXPECT_EQ (analysis.getSampleRate(), 96000.0);
    EXPECT_TRUE (analysis.isThreadRunning());
}

TEST (BandFFT, SetupWhileTheThreadWorksAndDestructionStopInTime)
{
    // Re-preparing while frames are being analysed must never let the thread read
    // storage that is being replaced (the sanitizer build checks the memory side).
    auto analysis = std::make_unique<BandFFT>();
    BinSine sine { 50, 0.5f };

    for (int round = 0; round < 20; ++round)
    {
        const auto size = round % 2 == 0 ? 44100 : 48000;
        analysis->setupAnalyser (size, (double) size);
        for (int i = 0; i < 40; ++i)
        {
            auto b = sine.next (2, 256);
            analysis->addAudioData (b, 2, 256);
        }
    }

    const auto start = juce::Time::getMillisecondCounterHiRes();
    analysis.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 400.0);
}

TEST (BandFFT, ChannelAndSampleCountsBeyondTheBufferAreLimitedToIt)
{
    BandFFT analysis;
    analysis.setupAnalyser (44100, rate);
    analysis.stopAnalysis();

    const auto block = stereoBlock (64, 1.0f, 1.0f);
    analysis.addAudioData (block, 8, 4096);
    EXPECT_EQ (analysis.getNumQueued(), 64);
    analysis.addAudioData (block, 0, 64);
    analysis.addAudioData (block, 2, 0);
    EXPECT_EQ (analysis.getNumQueued(), 64);
}
} // namespace

//==============================================================================
namespace
{
/** Holds running threads up for a while, as a machine too loaded to run them would: a
    signal sent to one thread alone runs a handler on it that sleeps. */
class ThreadHolder
{
public:
    explicit ThreadHolder (int holdMilliseconds)
    {
        holdMs.store (holdMilliseconds);
        struct sigaction action {};
        action.sa_handler = hold;
        sigemptyset (&action.sa_mask);
        sigaction (signalNumber(), &action, &previous);
    }

    ~ThreadHolder()
    {
        // Every thread held has left the handler before it goes.
        zentara::test::waitUntil ([] { return inside.load() == 0; }, 60000);
        sigaction (signalNumber(), &previous, nullptr);
    }

    /** Returns once every one of the threads is inside the handler (or after a generous limit). */
    bool holdNow (std::initializer_list<const juce::Thread*> threads)
    {
        const auto before = entered.load();
        for (auto* thread : threads)
            if (pthread_kill ((pthread_t) thread->getThreadId(), signalNumber()) != 0)
                return false;

        return zentara::test::waitUntil ([&] { return entered.load() - before == (int) threads.size(); }, 20000);
    }

private:
    static int signalNumber() { return SIGRTMIN + 2; }

    static void hold (int)
    {
        const auto savedErrno = errno;
        entered.fetch_add (1);
        inside.fetch_add (1);
        const auto ms = holdMs.load();
        timespec left { ms / 1000, (long) (ms % 1000) * 1000000L };
        while (nanosleep (&left, &left) != 0 && errno == EINTR) {}
        inside.fetch_sub (1);
        errno = savedErrno;
    }

    static inline std::atomic<int> entered { 0 }, inside { 0 }, holdMs { 0 };
    struct sigaction previous {};
};

/** Feeds a sine until the analysis has taken a new frame into its average. */
bool analyses (BandFFT& analysis)
{
    BinSine sine { 40, 0.5f };
    const auto changes = analysis.getAverageChanges();

    return zentara::test::waitUntil ([&]
    {
        auto block = sine.next (2, 512);
        analysis.addAudioData (block, 2, 512);
        return analysis.getAverageChanges() != changes;
    }, 20000);
}
} // namespace

TEST (BandFFT, AnAnalysisThreadSlowToEndIsWaitedForAndNeverForcedToEnd)
{
    // Each thread is held for far longer than any time limit a stop could have had, at
    // the moment the processor stops it: first when it prepares again (the analyses
    // restart at the new rate), then when it is destroyed. A thread forced to end takes
    // the process down, or runs on in a destroyed object.
    zentara::test::CollectingLogger log;   // the framework logs every thread it forces to end
    ThreadHolder holder (1500);
    auto hosted = std::make_unique<zentara::test::HostedProcessor> (44100.0, 512);
    auto& analyser = hosted->processor.analyzer;

    ASSERT_TRUE (holder.holdNow ({ &analyser.outputAnalysis, &analyser.inputAnalysis }));
    hosted->prepare (48000.0, 256);

    for (auto* analysis : { &analyser.outputAnalysis, &analyser.inputAnalysis })
    {
        EXPECT_TRUE (analysis->isThreadRunning());
        EXPECT_EQ (analysis->getCapacity(), 48000);
        EXPECT_TRUE (analyses (*analysis));
    }

    ASSERT_TRUE (holder.holdNow ({ &analyser.outputAnalysis, &analyser.inputAnalysis }));
    hosted.reset();

    const auto logged = log.get().joinIntoString ("\n");
    EXPECT_FALSE (logged.contains ("killing thread")) << logged;
}
