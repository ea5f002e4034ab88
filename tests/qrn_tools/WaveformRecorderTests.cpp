#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"

#include <thread>

namespace
{
using qrn::WaveformDisplay::Recorder;
using qrn::WaveformDisplay::Track;
using qrn::WaveformDisplay::TrackListener;
using zentara::test::pumpUntil;

/** Counts what a track reports. */
struct CountingListener : public TrackListener
{
    void samplesAdded (int numSamples, int writePosition) override
    {
        ++calls;
        total += numSamples;
        lastCount = numSamples;
        lastWritePosition = writePosition;
    }

    void trackPrepared (const double& length, int markerOffset) override
    {
        ++prepared;
        preparedLength = length;
        preparedMarkerOffset = markerOffset;
    }

    int calls = 0, total = 0, lastCount = 0, lastWritePosition = -1, prepared = 0, preparedMarkerOffset = 0;
    double preparedLength = 0.0;
};

/** Writes the counting signal first, first + 1, … into the track. */
int pushRamp (Track& track, int first, int count, int syncIndex = -1, int triggerIndex = -1)
{
    std::vector<float> samples ((size_t) count);
    for (int i = 0; i < count; ++i)
        samples[(size_t) i] = (float) (first + i);
    return track.pushSamples (samples.data(), count, syncIndex, triggerIndex);
}

/** The history sample k places before the write position (k = 1: the newest). */
float newest (const Track& track, int k)
{
    const auto size = track.getHistorySize();
    return track.history.getSample (0, ((track.getWritePosition() - k) % size + size) % size);
}

/** Checks that the newest `count` history samples are last - count + 1 … last, in order. */
void expectNewestAre (const Track& track, int last, int count)
{
    for (int k = 1; k <= count; ++k)
        ASSERT_EQ (newest (track, k), (float) (last - k + 1)) << "k = " << k;
}

//==============================================================================
TEST (WaveformRecorder, AProducerThreadsSamplesReachEveryHistoryInOrderAndAligned)
{
    Recorder recorder;
    auto& small = recorder.addTrack (500, 1024);
    auto& large = recorder.addTrack (3000, 1024);
    CountingListener smallListener, largeListener;
    small.addListener (&smallListener);
    large.addListener (&largeListener);

    constexpr int total = 24000, block = 96;
    std::atomic<bool> done { false };

    // The producer writes both tracks block by block, as an audio callback
    // would, and waits a little whenever an input ring is full.
    std::thread producer ([&]
    {
        int written[2] = { 0, 0 };
        Track* tracks[2] = { &small, &large };

        while (written[0] < total || written[1] < total)
        {
            for (int t = 0; t < 2; ++t)
                if (written[t] < total)
                    written[t] += pushRamp (*tracks[t], written[t], juce::jmin (block, total - written[t]));

            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }

        done = true;
    });

    ASSERT_TRUE (pumpUntil ([&] { return done.load() && small.getNumReady() == 0 && large.getNumReady() == 0; }, 20000));
    producer.join();

    EXPECT_EQ (smallListener.total, total);
    EXPECT_EQ (largeListener.total, total);
    EXPECT_EQ (small.getWritePosition(), total % 500);
    EXPECT_EQ (large.getWritePosition(), total % 3000);
    expectNewestAre (small, total - 1, 499);
    expectNewestAre (large, total - 1, 2999);
}

//==============================================================================
struct CopyCase
{
    const char* name;
    int historySize, inputSize;
    int prefill;   // samples written and moved before the case (places the ring indices)
    int pushed;    // samples then written
    int requested; // the count handed to process
    int expectedMoved;
};

// Wraps of either ring and counts at and past the history's limit (size - 1).
const CopyCase copyCases[] = {
    { "no wrap", 16, 32, 0, 10, 10, 10 },
    { "input wraps", 16, 32, 28, 10, 10, 10 },
    { "history wraps", 16, 64, 12, 10, 10, 10 },
    { "both wrap at different places", 16, 20, 13, 12, 12, 12 },
    { "more requested than ready", 16, 32, 5, 6, 9, 6 },
    { "history size - 1", 16, 64, 3, 40, 15, 15 },
    { "history size", 16, 64, 3, 40, 16, 15 },
    { "far beyond the history", 16, 64, 7, 60, 60, 15 },
};

TEST (WaveformRecorder, HistoryCopiesKeepOrderAcrossWrapsAndNeverOverrunTheHistory)
{
    for (const auto& c : copyCases)
    {
        SCOPED_TRACE (c.name);
        Track track (c.historySize, c.inputSize);
        CountingListener listener;
        track.addListener (&listener);

        int next = 0;
        while (next < c.prefill)
        {
            const auto chunk = juce::jmin (c.prefill - next, c.historySize - 1, c.inputSize - 1);
            next += pushRamp (track, next, chunk);
            track.process (chunk);
        }

        const auto writeBefore = track.getWritePosition();
        ASSERT_EQ (pushRamp (track, next, c.pushed), c.pushed);
        track.process (c.requested);

        EXPECT_EQ (track.getNumReady(), c.pushed - c.expectedMoved); // the rest waits in the input
        EXPECT_EQ (track.getWritePosition(), (writeBefore + c.expectedMoved) % c.historySize);
        EXPECT_EQ (listener.lastCount, c.expectedMoved);
        EXPECT_EQ (track.historyFifo.getNumReady(), 0); // the read side follows every write
        expectNewestAre (track, next + c.expectedMoved - 1, c.expectedMoved);

        // What was left arrives with the next call, still in order.
        track.process (c.pushed);
        const auto last = next + juce::jmin (c.pushed, c.expectedMoved + c.historySize - 1) - 1;
        expectNewestAre (track, last, juce::jmin (last + 1, c.historySize - 1));
    }
}

TEST (WaveformRecorder, TheTickMovesTheSameCountEverywhereLimitedByTheSmallestHistory)
{
    Recorder recorder;
    auto& a = recorder.addTrack (8, 64);
    auto& b = recorder.addTrack (32, 64);
    CountingListener la, lb;
    a.addListener (&la);
    b.addListener (&lb);

    pushRamp (a, 0, 40);
    pushRamp (b, 0, 25);

    recorder.handleGlobalTimedAction();
    EXPECT_EQ (la.lastCount, 7); // a history of 8 takes 7 at a time
    EXPECT_EQ (lb.lastCount, 7);

    for (int i = 0; i < 10; ++i)
        recorder.handleGlobalTimedAction();

    // b had 25: both moved 25, and a keeps its other 15 waiting.
    EXPECT_EQ (la.total, 25);
    EXPECT_EQ (lb.total, 25);
    EXPECT_EQ (a.getNumReady(), 15);
    expectNewestAre (a, 24, 7);
    expectNewestAre (b, 24, 25);
}

TEST (WaveformRecorder, NothingReadyMeansNothingChangesAndNoListenerIsCalled)
{
    Recorder recorder;
    auto& a = recorder.addTrack (16, 32);
    auto& b = recorder.addTrack (16, 32);
    CountingListener la, lb;
    a.addListener (&la);
    b.addListener (&lb);

    pushRamp (a, 0, 10); // b has nothing

    recorder.handleGlobalTimedAction();
    EXPECT_EQ (la.calls, 0);
    EXPECT_EQ (lb.calls, 0);
    EXPECT_EQ (a.getNumReady(), 10);
    EXPECT_EQ (a.getWritePosition(), 0);

    // A recorder without tracks does nothing either.
    Recorder empty;
    empty.handleGlobalTimedAction();
}

TEST (WaveformRecorder, ListenersAreToldTheSetupAndStopHearingWhenRemoved)
{
    Track track (16, 32, 1234.5, 7);
    CountingListener first, second;
    track.addListener (&first);
    track.addListener (&first); // once only
    track.addListener (&second);

    EXPECT_EQ (first.prepared, 1);
    EXPECT_EQ (first.preparedLength, 1234.5);
    EXPECT_EQ (first.preparedMarkerOffset, 7);

    track.prepare (20, 40, 99.0, 3);
    EXPECT_EQ (first.prepared, 2);
    EXPECT_EQ (second.preparedLength, 99.0);
    EXPECT_EQ (track.getHistorySize(), 20);

    track.removeListener (&first);
    pushRamp (track, 0, 5);
    track.process (5);
    EXPECT_EQ (first.calls, 0);
    EXPECT_EQ (second.calls, 1);
}

TEST (WaveformRecorder, ABusyListenerLockDefersTheReportToTheNextNotification)
{
    Track track (64, 64);
    CountingListener listener;
    track.addListener (&listener);

    track.listenersLock.enter(); // another thread holds it for two ticks
    pushRamp (track, 0, 10);
    track.process (10);
    pushRamp (track, 10, 6);
    track.process (6);
    EXPECT_EQ (listener.calls, 0);
    track.listenersLock.exit();

    pushRamp (track, 16, 4);
    track.process (4);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.lastCount, 20);
    EXPECT_EQ (listener.lastWritePosition, 20);
}

//==============================================================================
TEST (WaveformRecorder, ASyncMarkerLandsWhereItsSampleIsWrittenAndWaitsUntilItIsRead)
{
    Track track (16, 32);

    // Marked on the first sample of a write: the history write index of that write.
    pushRamp (track, 0, 5);
    track.process (5);
    pushRamp (track, 5, 6, 0);
    track.process (6);
    EXPECT_EQ (track.getSyncMarkerPosition(), 5);
    EXPECT_EQ (track.history.getSample (0, 5), 5.0f);

    // Marked on the 4th sample of a write that the tick only reads in part: the
    // marker stays pending until its sample is moved, then points at it.
    pushRamp (track, 11, 8, 3); // sample 14 is marked
    track.process (2);
    EXPECT_EQ (track.getSyncMarkerPosition(), 5);
    EXPECT_TRUE (track.syncMarkerPending.load());
    track.process (6);
    EXPECT_FALSE (track.syncMarkerPending.load());
    EXPECT_EQ (track.history.getSample (0, track.getSyncMarkerPosition()), 14.0f);
}

TEST (WaveformRecorder, StopAtTriggerCapturesOneLapAndKeepsItUntilTheNextTrigger)
{
    Track track (16, 64);
    CountingListener listener;
    track.addListener (&listener);
    track.setStopAtTrigger (true);

    pushRamp (track, 0, 8, -1, 2); // trigger on sample 2
    track.process (8);
    EXPECT_TRUE (track.consumeTriggerArrived());
    EXPECT_EQ (track.getTriggerPosition(), 2);
    EXPECT_EQ (listener.total, 8);

    // Recording goes on until a write would reach the trigger sample again:
    // positions 8 … 15 and 0 … 1 are written, the block over 2 is not.
    pushRamp (track, 8, 8);
    track.process (8);
    pushRamp (track, 16, 2);
    track.process (2);
    EXPECT_EQ (listener.total, 18);
    EXPECT_FALSE (track.isStopped());

    pushRamp (track, 18, 5);
    track.process (5);
    EXPECT_TRUE (track.isStopped());
    EXPECT_EQ (listener.total, 18);
    EXPECT_EQ (track.getNumReady(), 0); // the input is still consumed
    EXPECT_EQ (track.history.getSample (0, 2), 2.0f); // the trigger sample is kept

    // Later blocks are not written either, though they do not reach the trigger.
    pushRamp (track, 23, 3);
    track.process (3);
    EXPECT_EQ (listener.total, 18);

    // A trigger that arrives while frozen is written in the same call.
    pushRamp (track, 26, 4, -1, 1); // trigger on sample 27
    track.process (4);
    EXPECT_FALSE (track.isStopped());
    EXPECT_TRUE (track.consumeTriggerArrived());
    EXPECT_EQ (listener.total, 22);
    EXPECT_EQ (track.history.getSample (0, track.getTriggerPosition()), 27.0f);
}

TEST (WaveformRecorder, ATriggerPastTheReadRangeDoesNotFreezeTheTrackBeforeItsLap)
{
    Track track (16, 64);
    CountingListener listener;
    track.addListener (&listener);
    track.setStopAtTrigger (true);

    pushRamp (track, 0, 4, -1, 0);
    track.process (4); // first lap starts at sample 0
    ASSERT_TRUE (track.consumeTriggerArrived());

    for (int i = 4; i < 14; i += 2)
    {
        pushRamp (track, i, 2);
        track.process (2);
    }

    // The new trigger is on sample 20, beyond what this call reads (14 … 15).
    pushRamp (track, 14, 8, -1, 6);
    track.process (2);
    EXPECT_FALSE (track.consumeTriggerArrived());
    EXPECT_FALSE (track.isStopped());

    // When the trigger sample itself is read, the new lap starts there.
    track.process (6);
    EXPECT_TRUE (track.consumeTriggerArrived());
    EXPECT_FALSE (track.isStopped());
    EXPECT_EQ (track.history.getSample (0, track.getTriggerPosition()), 20.0f);
    EXPECT_EQ (listener.total, 22);
}

TEST (WaveformRecorder, PausingStopsTheMovesAndResumingMovesAtOnce)
{
    Recorder recorder;
    auto& track = recorder.addTrack (64, 64);
    CountingListener listener;
    track.addListener (&listener);

    pushRamp (track, 0, 10);
    recorder.setPaused (true);
    recorder.handleGlobalTimedAction();
    EXPECT_TRUE (track.isPaused());
    EXPECT_EQ (listener.total, 0);

    recorder.handleGlobalTimedAction();
    EXPECT_EQ (listener.total, 0);
    EXPECT_EQ (track.getNumReady(), 10);

    recorder.setPaused (false);
    recorder.handleGlobalTimedAction(); // the resuming tick moves immediately
    EXPECT_EQ (listener.total, 10);
    EXPECT_FALSE (track.isPaused());
}

TEST (WaveformRecorder, TicksOnTheSharedFortyFiveHertzTimer)
{
    Recorder recorder;
    EXPECT_EQ (recorder.getManager().getPeriodMs(), 22);

    auto& track = recorder.addTrack (128, 128);
    CountingListener listener;
    track.addListener (&listener);
    pushRamp (track, 0, 50);

    EXPECT_TRUE (pumpUntil ([&] { return listener.total == 50; }, 10000));
}
} // namespace
