#pragma once

namespace qrn::WaveformDisplay
{
/** Told by a Track when samples arrive in its history and when it is set up. */
class TrackListener
{
public:
    virtual ~TrackListener() = default;

    /** numSamples new samples are in the history; writePosition is the history
        position just after the newest one. Message thread. */
    virtual void samplesAdded (int numSamples, int writePosition) = 0;

    /** The track was set up (again): length is the length the listener is to
        show, markerOffset a number of samples to add to the track's marker
        positions. */
    virtual void trackPrepared (const double& length, int markerOffset) = 0;
};

//==============================================================================
/**
    Read and write indices over a ring of a given size, shared by one writer and
    one reader. One slot always stays empty: ready = write - read (plus the size
    when negative), free space = size - 1 - ready. Each prepare call gives two
    blocks, the first from the index up to the end of the ring, the second from 0.
*/
class RingIndex
{
public:
    struct Blocks
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        int total() const noexcept { return size1 + size2; }
    };

    explicit RingIndex (int sizeToUse = 1) : size (juce::jmax (1, sizeToUse)) {}

    /** Changes the size and empties the ring (not while either side is in use). */
    void setSize (int newSize) noexcept;

    int getSize() const noexcept { return size; }
    int getNumReady() const noexcept;
    int getFreeSpace() const noexcept { return size - 1 - getNumReady(); }

    /** At most min(n, ready) samples from the read index. */
    Blocks prepareToRead (int n) const noexcept;

    /** At most min(n, free space) samples from the write index. */
    Blocks prepareToWrite (int n) const noexcept;

    void finishedRead (int k) noexcept { advance (readIndex, k); }
    void finishedWrite (int k) noexcept { advance (writeIndex, k); }

    int getReadIndex() const noexcept { return readIndex.load(); }
    int getWriteIndex() const noexcept { return writeIndex.load(); }

private:
    Blocks prepare (int from, int limit, int n) const noexcept;
    void advance (std::atomic<int>& index, int k) noexcept;

    int size;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
};

//==============================================================================
/**
    One recorded mono signal: a producer (normally the audio thread) writes
    samples into the input ring; the recorder's tick moves them into the history
    ring, which always holds the newest samples of one full lap, and tells the
    listeners.

    The producer can mark a sync sample and a trigger sample in what it writes;
    the tick translates each marker into a history position once the marked
    sample is among the samples it moves (until then the marker stays pending).
    With stopAtTrigger set, the track freezes its history one lap after a
    trigger, keeping a single-shot capture until the next trigger.

    Threads: pushSamples and the marker calls on the producer thread only;
    process, prepare, addListener and removeListener on the message thread; the
    positions and flags are atomics that any thread may read. Other threads
    read the history only through readHistory(), which hands the samples over
    under historyLock: a reader never sees samples being replaced.
*/
class Track
{
public:
    /** historySize samples of history (at least 2), inputSize samples of input
        ring (at least 2); the track shows lengthToShow (handed to listeners). */
    Track (int historySize, int inputSize, double lengthToShow = 0.0, int markerOffsetToUse = 0);

    //==============================================================================
    // Setup (message thread; not while the producer writes)

    /** Resizes and empties both rings, clears the markers and the frozen state,
        and tells every listener with trackPrepared. */
    void prepare (int historySize, int inputSize, double lengthToShow, int markerOffsetToUse);

    /** Adds the listener (once) and tells it the current setup with trackPrepared. */
    void addListener (TrackListener* listener);

    /** Takes the listener lock, waiting until it is free, and removes the first
        entry equal to the listener. */
    void removeListener (TrackListener* listener);

    //==============================================================================
    // Producer side

    /** Writes up to numSamples samples into the input ring; a full ring takes
        what fits and drops the rest. A marker index (0 … numSamples - 1, or -1
        for none) marks that sample of this call as the sync or trigger sample,
        when it was written. Returns the number of samples written. */
    int pushSamples (const float* samples, int numSamples, int syncMarkerIndex = -1, int triggerIndex = -1);

    /** Single-shot capture on or off (any thread). */
    void setStopAtTrigger (bool shouldStop) noexcept { stopAtTrigger.store (shouldStop); }

    //==============================================================================
    // Consumer side (the recorder's tick)

    /** Moves up to numSamples samples from the input to the history and tells
        the listeners. The count is limited to what the input holds and to what
        fits into the history in one call (history size - 1); the rest stays in
        the input for the next call. */
    void process (int numSamples);

    /** Samples waiting in the input ring. */
    int getNumReady() const noexcept { return inputFifo.getNumReady(); }

    /** Any thread: copies count history samples from position start on (wrapping
        at the end of the ring; count at most the history size) into destination.
        A write into the history in progress is finished first, and none starts
        while the samples are copied. */
    void readHistory (int start, int count, float* destination) const;

    /** Reports numSamples (plus any not yet reported) when the listener lock is
        free at the first try; otherwise they are kept for the next report. */
    void notifyListeners (int numSamples, int writePositionToReport);

    int getSyncMarkerPosition() const noexcept { return syncMarkerPosition.load(); }
    int getTriggerPosition() const noexcept { return triggerPosition.load(); }
    bool consumeTriggerArrived() noexcept { return triggerArrived.exchange (false); }

    /** Any thread: the history's size, handed over under historyLock as its
        samples are (prepare may resize the history meanwhile). */
    int getHistorySize() const;
    int getInputSize() const noexcept { return input.getNumSamples(); }
    int getWritePosition() const noexcept { return writePosition.load(); }
    bool isStopped() const noexcept { return stopped; }
    bool isPaused() const noexcept { return pausedFlag.load(); }

    //==============================================================================
    /** Channel 0 is the history ring. */
    juce::AudioBuffer<float> history;
    RingIndex historyFifo;

    /** Held while the history's samples are written (process, prepare) and
        while a reader copies them (readHistory). */
    juce::CriticalSection historyLock;

    /** Channel 0 receives the producer's samples. */
    juce::AudioBuffer<float> input;
    RingIndex inputFifo;

    /** Written to the history and not yet reported (consumer only). */
    int unreportedSamples = 0;

    /** The history position after the last written sample. */
    std::atomic<int> writePosition { 0 };

    /** Set by the recorder while it is paused; what the producer does with it is its own affair. */
    std::atomic<bool> pausedFlag { false };

    juce::SpinLock listenersLock;
    std::vector<TrackListener*> listeners;

    /** Freeze the history one lap after a trigger. */
    std::atomic<bool> stopAtTrigger { false };

    /** The history is frozen (consumer only). */
    bool stopped = false;

    /** Marker input positions are written by the producer before their pending flags. */
    std::atomic<int> syncMarkerInput { 0 };
    std::atomic<bool> syncMarkerPending { false };
    std::atomic<int> syncMarkerPosition { 0 };

    std::atomic<int> triggerInput { 0 };
    std::atomic<bool> triggerPending { false };
    std::atomic<int> triggerPosition { 0 };
    std::atomic<bool> triggerArrived { false };

    /** Handed to listeners by trackPrepared. */
    double displayLength = 0.0;
    int markerOffset = 0;

private:
    /** When the marker is pending and its sample lies among the `count` samples
        read from inputStart, returns true and its history position. */
    bool takeMarker (std::atomic<bool>& pending, const std::atomic<int>& inputPosition,
                     int inputStart, int count, int historyWriteIndex, int& historyPosition) noexcept;

    bool writeRangeReaches (int position, const RingIndex::Blocks& range) const noexcept;
    void freeze (const RingIndex::Blocks& inputBlocks) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Track)
};

//==============================================================================
/**
    Owns any number of tracks and, 45 times a second on the message thread,
    moves the samples that all tracks have ready from their inputs into their
    histories: the same count for every track, so the tracks stay sample-aligned.
    The count is also limited to what the smallest history takes in one call,
    so no history is overrun; what is left waits for the next tick.

    Pausing (from any thread) stops the moves; the input rings then fill up.
*/
class Recorder : public GlobalTimedActionInstance<Recorder, 45, 1>
{
public:
    Recorder();
    ~Recorder() override;

    /** Creates a track owned by the recorder (message thread). */
    Track& addTrack (int historySize, int inputSize, double lengthToShow = 0.0, int markerOffset = 0);

    /** Asks the recorder to pause or resume at its next tick (any thread). */
    void setPaused (bool shouldPause) noexcept { pauseRequested.store (shouldPause); }

    /** The 45 Hz tick (message thread). */
    void handleGlobalTimedAction();

    juce::OwnedArray<Track> tracks;

    /** The pause state the last tick acted on. */
    bool pauseApplied = false;
    /** The pause state read by the current tick. */
    bool pauseCurrent = false;
    /** Set and cleared by the recorder's user from any thread. */
    std::atomic<bool> pauseRequested { false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Recorder)
};
} // namespace qrn::WaveformDisplay
