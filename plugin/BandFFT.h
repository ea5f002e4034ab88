#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <vector>

/**
    One spectrum analysis: a worker thread ("FFT Thread") fed through a lock-free
    single-producer, single-consumer queue of mono samples.

    The audio thread adds each block (its channels summed) with addAudioData; the
    thread takes 2048-sample frames with 50 % overlap, applies a Hann window,
    transforms them and keeps the mean magnitude of the last three frames. The
    display turns that average into a filled path with createPath.
*/
class BandFFT : public juce::Thread
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;

    /** Drawing state of one bin: how far its drawn point may sink per path build. */
    struct PeakSmoother
    {
        float fallPerPath = 1.0f;
        float lastY = 9999.0f;
    };

    BandFFT();
    ~BandFFT() override;

    /** Gives the queue a capacity of size samples (emptying it), stores the sample rate,
        clears the average and (re)starts the thread. Called while no block is being added
        (the host's preparation); the thread is stopped around the change, so it never
        reads storage that is being replaced. */
    void setupAnalyser (int size, double newSampleRate);

    /** Audio thread: adds the first numSamples samples of the first numChannels channels
        of the buffer, summed into one channel, and wakes the thread once a whole frame is
        queued. A block that does not fit is dropped whole. Allocates nothing and never waits. */
    void addAudioData (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    /** Message thread: fills path with the spectrum's closed shape for a display of the
        bounds' width and height (local coordinates, origin top left) and advances the
        bins' drawing state. */
    void createPath (juce::Path& path, juce::Rectangle<int> bounds);

    /** Samples waiting in the queue. */
    int getNumQueued() const noexcept;
    /** The queue's capacity in samples (it holds at most capacity - 1). */
    int getCapacity() const noexcept { return capacity.load(); }
    double getSampleRate() const noexcept { return sampleRate.load(); }
    /** The current average magnitude of a bin (0 .. numBins - 1), as the display sees it. */
    float getAverage (int bin) const noexcept;

    /** Counts the analysed frames that changed the average (a steady input, silence
        included, stops changing it once the average has settled). */
    std::uint32_t getAverageChanges() const noexcept { return averageChanges.load (std::memory_order_acquire); }

    /** True while the last path built still has bins sinking towards the average, or
        before the first one: the next path would differ from the last. */
    bool isStillFalling() const noexcept { return stillFalling.load (std::memory_order_acquire); }

    /** Asks the thread to end and waits until it has, without a time limit (it is never
        forced to end). setupAnalyser starts it again. */
    void stopAnalysis();

    void run() override;

    std::vector<PeakSmoother> smoothers;

private:
    void analyseFrame();

    juce::WaitableEvent dataReadyEvent;
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize,
                                                 juce::dsp::WindowingFunction<float>::hann, true };
    juce::AudioBuffer<float> fftBuffer { 1, 2 * fftSize };
    juce::AudioBuffer<float> averager { 4, numBins };
    int averagerIndex = 1;

    // Channel 0 of the averager as published to the display: the analysis thread writes,
    // the message thread reads, each bin on its own.
    std::array<std::atomic<float>, numBins> publishedAverage {};
    std::atomic<std::uint32_t> averageChanges { 0 };
    std::atomic<bool> stillFalling { true };

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> capacity { 0 };
    std::atomic<int> readPosition { 0 }, writePosition { 0 };
    juce::AudioBuffer<float> fifoBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandFFT)
};
