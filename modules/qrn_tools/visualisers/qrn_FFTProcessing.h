#pragma once

namespace qrn
{
/**
    The worker thread of a spectrum analyser: takes mono samples from a ring,
    computes windowed FFT magnitude frames with 50 % overlap, keeps the mean of
    the last numSlots - 1 frames, and turns it into a filled spectrum outline
    (one peak and one bottom point per group of more than 2 pixel columns) for
    the rectangle set with setDrawBounds(), with a per-bin fall-off.

    Feeding: a producer (one thread) writes samples into inputBuffer channel 0 at
    inputFifo's write position, advances that position (wrapping at the capacity,
    one slot always left free) and may notify() the thread. Outlines travel to
    the painting side (one thread) through pathFifo; getLatestPath() takes the
    newest.

    Each ring is written only by its own side: a reset requested from anywhere is
    a flag that the analyser thread acts on (it discards unread input, which it
    consumes), and the outlines queued before a reset are discarded by the
    painting side, which consumes them; the thread builds no new outline until
    that has happened.

    Threads are stopped by signal and wait (never killed): the loop checks the
    exit request between its steps and never waits longer than 30 ms.
*/
class FFTProcessing : public juce::Thread
{
public:
    /** Fall-off state of one bin: the outline y last drawn and the most it may drop
        per built outline, in pixels. */
    struct BinFalloff
    {
        float lastY = 9999.0f;
        float fallPerFrame = 0.0f;
    };

    /** Positions of a single-producer, single-consumer ring of `capacity` samples;
        ready = write - read (wrapped), free = capacity - 1 - ready. */
    struct RingIndex
    {
        explicit RingIndex (int capacityToUse) : capacity (capacityToUse) {}

        int getNumReady() const noexcept
        {
            const auto ready = writePosition.load (std::memory_order_acquire) - readPosition.load (std::memory_order_acquire);
            return ready < 0 ? ready + capacity : ready;
        }

        int getFreeSpace() const noexcept { return capacity - 1 - getNumReady(); }

        const int capacity;
        std::atomic<int> readPosition { 0 };
        std::atomic<int> writePosition { 0 };
    };

    /** Everything fixed at construction. */
    struct Options
    {
        /** N = 2^fftOrder. */
        int fftOrder = 11;
        juce::dsp::WindowingFunction<float>::WindowingMethod window = juce::dsp::WindowingFunction<float>::hann;
        /** S: slot 0 holds the mean of the other S - 1; at least 2. */
        int numSlots = 5;
        /** B: bins kept and drawn, 1 … N; 0 means N / 2. */
        int numBins = 0;
        double sampleRate = 48000.0;
        /** Frequency (Hz) to 0 … 1 across the width; by default logarithmic over 20 Hz … 20 kHz. */
        juce::NormalisableRange<float> frequencyRange = makeLogFrequencyRange (20.0f, 20000.0f);
        /** Level (dB) to 0 … 1 from the bottom to the top. */
        juce::NormalisableRange<float> levelRange { -100.0f, 0.0f };
        /** Pixels a bin's outline may drop per built outline. */
        float fallPerFrame = 4.0f;
        /** Slots of the outline queue (at least 2). */
        int pathFifoCapacity = 4;
        /** Samples of the input ring; more than N. 0 means 4 × N. */
        int inputCapacity = 0;
        /** A reset also builds an outline of the cleared mean at once. */
        bool signalAfterReset = true;
        /** Outlines are built from the start. */
        bool pathEnabled = true;
        juce::String threadName { "Spectrum analyser" };
    };

    /** Throws std::invalid_argument for an order outside 1 … 16, fewer than 2 slots,
        a bin count outside 1 … N or an input ring not longer than N. Does not start
        the thread. */
    explicit FFTProcessing (const Options& options);

    /** Stops the thread (signal, wake, wait). */
    ~FFTProcessing() override;

    /** A logarithmic frequency range over start … end, without snapping. */
    static juce::NormalisableRange<float> makeLogFrequencyRange (float start, float end);

    //==============================================================================
    /** Any thread: asks the analyser thread to empty the input and the outline queue,
        clear the mean and restart the fall-off. */
    void reset();

    /** Any thread: the rectangle outlines are built for. Unchanged: returns false.
        Otherwise stores it, requests a reset and returns true. */
    bool setDrawBounds (juce::Rectangle<int> bounds);

    /** Any thread: the rectangle outlines are built for. */
    juce::Rectangle<int> getDrawBounds() const;

    /** Painting side: takes the newest outline (dropping older ones) and returns a
        copy; with none waiting, the outline taken last. */
    juce::Path getLatestPath();

    /** Painting side: true when an outline is waiting. */
    bool hasPathWaiting() const noexcept;

    /** Painting side: true while the outlines queued before a reset wait to be
        discarded by getLatestPath(); the thread builds no new outline until
        then, so painting must call it. */
    bool isPathFlushPending() const noexcept { return pathFlushRequested.load(); }

    /** The thread loop. */
    void run() override;

    /** One pass of the loop (reset, one frame, one outline); returns whether at least
        N unread samples remain. Runs on the analyser thread (or on a thread that
        stands in for it while the thread is not started). */
    bool processPass();

    /** Builds the outline of the current mean for a w x h rectangle into path
        (cleared first); dataLock held. */
    void buildOutline (juce::Path& path, int w, int h);

    /** The outline y (pixels from the top) of a level in dB in a rectangle of height h. */
    float levelToY (float levelDb, int h) const;

    //==============================================================================
    /** N. */
    const int fftSize;
    /** S. */
    const int numSlots;
    /** B. */
    const int numBins;

    /** Set after each new mean (and after a reset when signalAfterReset); cleared when
        an outline has been built from it. */
    std::atomic<bool> newDataAvailable { false };

    /** Held while the mean is updated, reset or turned into an outline. */
    juce::CriticalSection dataLock;

    juce::dsp::FFT fft;
    juce::dsp::WindowingFunction<float> window;
    /** Channel 0: 2 × N samples, transformed in place. Analyser thread only. */
    juce::AudioBuffer<float> fftBuffer;
    /** Channel 0 the mean, channels 1 … S - 1 the last frames (each / ((S - 1) × B)). */
    juce::AudioBuffer<float> history;
    std::vector<BinFalloff> falloff;
    /** The slot the next frame overwrites, 1 … S - 1. */
    int historySlot = 1;
    const double sampleRate;

    std::atomic<bool> resetRequested { false };
    const bool signalAfterReset;
    std::atomic<bool> pathEnabled { true };

    RingIndex inputFifo;
    juce::AudioBuffer<float> inputBuffer;

    /** Guards drawBounds and lastBounds. */
    mutable juce::CriticalSection boundsLock;
    juce::Rectangle<int> drawBounds;
    juce::Rectangle<int> lastBounds;

    /** The outline taken last by the painting side. */
    juce::Path currentPath;

    const juce::NormalisableRange<float> frequencyRange;
    FIFOContainer<juce::Path> pathFifo;
    const juce::NormalisableRange<float> levelRange;

    /** Set by the analyser thread's reset: the painting side is to discard the queued
        outlines; no outline is queued until it has. */
    std::atomic<bool> pathFlushRequested { false };

private:
    static const Options& checked (const Options& options);
    void applyReset();
    void computeFrame();
    void buildAndQueueOutline();

    JUCE_DECLARE_NON_COPYABLE (FFTProcessing)
};
} // namespace qrn
