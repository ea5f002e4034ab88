/*
 * Exercises the float gain stage and its peak taps. A new target gain ramps linearly over exactly
 * one block and then holds, while targets within float epsilon and empty blocks jump without a
 * ramp. Each block publishes per-channel peak magnitudes, and prepare sets channel counts, grows
 * the taps and announces it once. Processing is checked for allocations and run on its own thread
 * while the message thread changes the gain. TapHarness drives one tap's reader, whose callback
 * processes a block on each tick, to check how the shown value rises, releases and restarts, and
 * that readers can outlive their tap.
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <optional>
#include <thread>

namespace
{
using zentara::test::pumpMessages;
using zentara::test::pumpUntil;
using Stage = qrn::GainProcessor<float, true>;
using Tap = qrn::GainTap<float>;

// Every sample on every channel is value; with 1.0 each output sample equals the gain applied to
// it.
juce::AudioBuffer<float> filledBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);

    return buffer;
}

// Processes in place and drops the buffer; used where only the stage's state or its taps matter.
void processFilled (Stage& stage, int channels, int samples, float value)
{
    auto buffer = filledBuffer (channels, samples, value);
    stage.process (juce::dsp::AudioBlock<float> (buffer));
}

//==============================================================================
TEST (GainProcessor, RampsToANewGainOverExactlyOneBlock)
{
    struct Case
    {
        float from, to;
        int samples;
    };

    // Includes a one-sample ramp, a ramp down to 0 and a rise above 1.
    const Case cases[] = {
        { 1.0f, 0.5f, 64 },
        { 1.0f, 0.0f, 441 },
        { 0.0f, 1.0f, 1 },
        { 0.25f, 2.0f, 512 },
        { 1.0f, 0.1f, 4096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " -> " << c.to << " over " << c.samples);
        Stage stage;
        stage.targetGain = c.from;
        // A first block settles the current gain on from, so the next block ramps from a known
        // start.
        processFilled (stage, 2, 16, 1.0f);
        ASSERT_EQ (stage.getCurrentGain(), c.from);

        stage.targetGain = c.to;
        auto buffer = filledBuffer (2, c.samples, 1.0f);
        stage.process (juce::dsp::AudioBlock<float> (buffer));

        // For 1.0 to 0.5 over 64 the step is -0.0078125, so s[0] is 0.9921875 and s[63] is 0.5.
        const auto step = (c.to - c.from) / (float) c.samples;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* s = buffer.getReadPointer (ch);
            // A one-sample block holds only the final value, to.
            EXPECT_NEAR (s[0], c.samples == 1 ? c.to : c.from + step, 1.0e-6f);
            EXPECT_EQ (s[c.samples - 1], c.to); // exactly
            // Monotonic towards the target, the same factor on every channel.
            for (int i = 1; i < c.samples; ++i)
                ASSERT_TRUE (c.to > c.from ? s[i] >= s[i - 1] : s[i] <= s[i - 1]) << i;
            // Each channel equal sample for sample to channel 0 shows one gain curve shared by all
            // channels.
            EXPECT_TRUE (std::equal (s, s + c.samples, buffer.getReadPointer (0)));
        }

        EXPECT_EQ (stage.getCurrentGain(), c.to);

        // The next block is scaled by the target throughout.
        auto next = filledBuffer (2, 32, 1.0f);
        stage.process (juce::dsp::AudioBlock<float> (next));
        // After the ramp a 32-sample block carries the gain to on every sample.
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (next.getSample (1, i), c.to);
    }
}

TEST (GainProcessor, TargetsWithinTheToleranceAndEmptyBlocksDoNotRamp)
{
    Stage stage;
    stage.targetGain = 0.5f;
    processFilled (stage, 2, 8, 1.0f);

    // Within float epsilon of the current gain: no ramp, scaled by the current gain.
    const auto nearlyHalf = std::nextafter (0.5f, 1.0f);
    stage.targetGain = nearlyHalf;
    auto buffer = filledBuffer (2, 64, 1.0f);
    stage.process (juce::dsp::AudioBlock<float> (buffer));

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.5f);
    // The target still becomes the current gain although no ramp was applied.
    EXPECT_EQ (stage.getCurrentGain(), nearlyHalf);

    // A block of no samples takes the target and contributes a peak of 0.
    const auto peakBefore = stage.taps.taps[0]->getLatestPeak();
    stage.targetGain = 0.1f;
    juce::AudioBuffer<float> empty (2, 0);
    stage.process (juce::dsp::AudioBlock<float> (empty));
    EXPECT_EQ (stage.getCurrentGain(), 0.1f);
    // Zero samples add nothing to the running maximum, so the peak is unchanged.
    EXPECT_EQ (stage.taps.taps[0]->getLatestPeak(), peakBefore);
}

TEST (GainProcessor, PublishesPeakMagnitudesPerChannel)
{
    Stage stage;
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    buffer.setSample (0, 10, -0.8f);
    buffer.setSample (0, 20, 0.3f);
    buffer.setSample (1, 30, 0.6f);
    buffer.setSample (1, 31, -0.2f);

    stage.process (juce::dsp::AudioBlock<float> (buffer));
    // Peaks are magnitudes: the -0.8 sample gives 0.8, and channel 1's 0.6 beats its -0.2.
    EXPECT_EQ (stage.taps.taps[0]->getLatestPeak(), 0.8f);
    EXPECT_EQ (stage.taps.taps[1]->getLatestPeak(), 0.6f);

    // Until a tick asks for a restart, the taps keep the running maximum.
    processFilled (stage, 2, 256, 0.1f);
    // A later block of 0.1 leaves the running maximum at 0.8.
    EXPECT_EQ (stage.taps.taps[0]->getLatestPeak(), 0.8f);
}

struct ChangeCounter : public juce::ChangeListener
{
    // Counts change messages from the taps' broadcaster, delivered through the message loop.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

TEST (GainProcessor, PrepareSetsTheChannelCountsGrowsTheTapsAndAnnouncesIt)
{
    struct Case
    {
        juce::uint32 channels;
        int expectedTaps;
    };

    Stage stage;
    ChangeCounter listener;
    stage.taps.addChangeListener (&listener);

    // Each pair is channels and expected taps: the taps never fall below 2 and never shrink, so
    // going from 4 to 1 keeps 4.
    const Case cases[] = { { 1, 2 }, { 2, 2 }, { 4, 4 }, { 1, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels);
        // Change messages are delivered asynchronously, so the count is polled with pumpUntil
        // below.
        const auto changesBefore = listener.changes;
        stage.prepare ({ 48000.0, 512, c.channels });

        EXPECT_EQ (stage.numChannels.load(), (int) c.channels);
        EXPECT_EQ (stage.taps.numChannels.load(), (int) c.channels);
        EXPECT_EQ (stage.taps.taps.size(), c.expectedTaps);
        // One change message per prepare, also when nothing grew.
        EXPECT_TRUE (pumpUntil ([&] { return listener.changes == changesBefore + 1; }, 5000));
    }

    stage.taps.removeChangeListener (&listener);
}

TEST (GainProcessor, MonoPreparationPublishesChannelZeroOnly)
{
    Stage stage;
    // Prepared for 1 channel but handed a 2-channel block: only channel 0 reaches its tap, so the
    // 0.9 on channel 1 is not published.
    stage.prepare ({ 44100.0, 128, 1 });

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    buffer.setSample (0, 5, 0.4f);
    buffer.setSample (1, 5, 0.9f);
    stage.process (juce::dsp::AudioBlock<float> (buffer));

    EXPECT_EQ (stage.taps.taps.size(), 2);
    EXPECT_EQ (stage.taps.taps[0]->getLatestPeak(), 0.4f);
    EXPECT_EQ (stage.taps.taps[1]->getLatestPeak(), 0.0f);
}

TEST (GainProcessor, ProcessingAllocatesNothing)
{
    Stage stage;
    stage.prepare ({ 48000.0, 4096, 2 });

    const int blockSizes[] = { 1, 32, 441, 512, 4096 };
    std::vector<juce::AudioBuffer<float>> buffers;
    for (auto size : blockSizes)
        buffers.push_back (filledBuffer (2, size, 0.5f));

    // Counting starts only after every buffer is built, so only allocations made inside process
    // are counted.
    zentara::test::ScopedAllocationCounter counter;

    float gain = 1.0f;
    for (int round = 0; round < 4; ++round)
    {
        for (auto& buffer : buffers)
        {
            // Alternate ramps and steady blocks.
            gain = (round % 2 == 0) ? gain * 0.9f : gain;
            stage.targetGain = gain;
            stage.process (juce::dsp::AudioBlock<float> (buffer));
        }
    }

    EXPECT_EQ (counter.getCount(), 0u);
}

TEST (GainProcessor, AudioThreadProcessingWhileTheGainIsSetAndTheTapsTick)
{
    Stage stage;
    stage.prepare ({ 48000.0, 256, 2 });
    // The reader attaches to channel 0's tap and counts each value delivered to its callback.
    Tap::Reader reader (*stage.taps.taps[0]);
    int readings = 0;
    reader.callback = [&readings] (float) { ++readings; };

    std::atomic<bool> stop { false };
    std::thread audioThread ([&]
    {
        auto buffer = filledBuffer (2, 256, 0.5f);
        while (! stop.load())
        {
            // process scales in place, so the buffer is refilled before each block to keep the
            // input at 0.5.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);

            stage.process (juce::dsp::AudioBlock<float> (buffer));
            juce::Thread::sleep (1);
        }
    });

    // The message thread sets gains (as a parameter listener would) and runs the taps.
    for (int i = 0; i < 20; ++i)
    {
        stage.targetGain = (i % 2 == 0) ? 1.0f : 0.5f;
        pumpMessages (15);
    }

    stage.targetGain = 1.0f;
    // With gain 1.0 on input 0.5 the shown value must settle at 0.5 after at least 4 readings.
    EXPECT_TRUE (pumpUntil ([&] { return readings >= 4 && std::abs (reader.value - 0.5f) < 1.0e-6f; }, 5000));

    // The audio thread is stopped and joined before stage and reader go out of scope.
    stop = true;
    audioThread.join();
}

//==============================================================================
/** Drives one tap as a running host would: before each of its ticks ends, the
    reader's callback processes a block at `level`, or none while it is empty. */
struct TapHarness
{
    // The initializer dereferences stage's first tap, so stage must stay declared before reader.
    TapHarness()
        : reader (*stage.taps.taps[0])
    {
        // Records each delivered value, then processes a 64-sample block if level is set, so input
        // keeps arriving tick after tick.
        reader.callback = [this] (float v)
        {
            values.push_back (v);
            if (level.has_value())
                processFilled (stage, 2, 64, *level);
        };
    }

    /** Pumps until n more values have been delivered and returns them. */
    std::vector<float> collect (size_t n)
    {
        const auto start = values.size();
        // The timeout grows with n: 200 per value on top of 5000.
        EXPECT_TRUE (pumpUntil ([&] { return values.size() >= start + n; }, (int) n * 200 + 5000));
        // The end is clamped to the values present, so a timeout returns fewer than n rather than
        // reading past the end.
        return { values.begin() + (std::ptrdiff_t) start, values.begin() + (std::ptrdiff_t) juce::jmin (values.size(), start + n) };
    }

    Stage stage;
    Tap::Reader reader;
    std::optional<float> level;
    std::vector<float> values;
};

TEST (GainTap, ARiseShowsOneTickLaterAndHoldsWhileTheLevelHolds)
{
    TapHarness harness;
    harness.collect (1); // settle: no input yet

    // Setting level and processing a block at once gives input both now and on every later tick.
    harness.level = 0.5f;
    processFilled (harness.stage, 2, 64, 0.5f);

    const auto values = harness.collect (5);
    ASSERT_EQ (values.size(), 5u);
    EXPECT_EQ (values[0], 0.0f); // the tick that takes the rise in still delivers the old value
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_EQ (values[i], 0.5f) << i;

    EXPECT_EQ (harness.reader.value, 0.5f);
}

TEST (GainTap, SilenceAfterFullScaleReleasesAlongTheCurveAndLandsOnZero)
{
    TapHarness harness;
    harness.collect (1);

    processFilled (harness.stage, 2, 64, 1.0f); // one block at full scale, then nothing
    const auto values = harness.collect (40);
    ASSERT_EQ (values.size(), 40u);

    EXPECT_EQ (values[0], 0.0f); // takes in 1.0
    EXPECT_EQ (values[1], 1.0f); // starts the release, still shows 1.0

    // values[1 + k] is the k-th advancing tick.
    const std::pair<int, float> expected[] = {
        { 1, 0.8958f }, { 2, 0.8022f }, { 3, 0.7182f }, { 18, 0.125893f }, { 35, 0.0024f },
    };

    for (auto [tick, value] : expected)
        EXPECT_NEAR (values[(size_t) (1 + tick)], value, 1.0e-4f) << "advancing tick " << tick;

    // Strictly falling from the first advancing tick through tick 35.
    for (int k = 2; k <= 35; ++k)
        ASSERT_LT (values[(size_t) (1 + k)], values[(size_t) k]) << k;

    EXPECT_EQ (values[1 + 36], 0.0f); // exactly
    EXPECT_EQ (values[1 + 37], 0.0f);
}

TEST (GainTap, ALowerLevelDuringAReleaseRestartsItFromTheShownValue)
{
    TapHarness harness;
    harness.collect (1);

    processFilled (harness.stage, 2, 64, 1.0f);
    auto values = harness.collect (4); // 0, 1.0, 0.8958, 0.8022
    ASSERT_EQ (values.size(), 4u);
    EXPECT_NEAR (values[3], 0.8022f, 1.0e-4f);

    // From here every tick sees blocks at 0.5.
    harness.level = 0.5f;
    processFilled (harness.stage, 2, 64, 0.5f);
    values = harness.collect (3);
    ASSERT_EQ (values.size(), 3u);

    // The release towards 0 advances once more (0.7182), then restarts from there
    // towards 0.5 with its full length: the first step covers 0.1042 of the distance.
    EXPECT_NEAR (values[0], 0.7182f, 1.0e-4f);
    // 0.1042 is also the first step from 1.0 to 0.8958; here 0.7182 - 0.2182 x 0.10422 gives about
    // 0.6955.
    EXPECT_NEAR (values[1], 0.7182f + (0.5f - 0.7182f) * 0.10422f, 2.0e-4f);
    EXPECT_LT (values[2], values[1]);
    // Two steps in, the value is still above 0.5, approaching it from above.
    EXPECT_GT (values[2], 0.5f);
}

TEST (GainTap, ReadersOutlivingTheirTapAreInert)
{
    auto stage = std::make_unique<Stage>();
    Tap::Reader first (*stage->taps.taps[0]);
    auto second = std::make_unique<Tap::Reader> (*stage->taps.taps[0]);
    // Each reader registers with its tap on construction and unregisters when destroyed.
    EXPECT_EQ (stage->taps.taps[0]->getNumReaders(), 2);

    second.reset();
    EXPECT_EQ (stage->taps.taps[0]->getNumReaders(), 1);

    stage.reset();
    // Destroying the stage clears the surviving reader's tap pointer.
    EXPECT_EQ (first.tap.get(), nullptr);
    // Messages are pumped so any pending tick runs against a reader whose tap is gone.
    pumpMessages (70);
}
} // namespace
