/*
 * Sums each audio block to mono and queues it in a single-producer, single-consumer ring, which
 * the worker thread drains in overlapping frames. Each frame is windowed and transformed, then
 * folded into a three-frame running mean that is published bin by bin through atomics. createPath
 * turns those bins into a closed shape on a logarithmic frequency axis with cube-root level
 * scaling, where a bin's point rises at once but sinks by at most fallPerPath per build.
 * setupAnalyser must run before any data flows, because capacity stays 0 until then and every
 * block is dropped.
 */
#include "BandFFT.h"

namespace
{
constexpr int waitForDataMs = 100;
// Each of the three frame slots holds magnitude / (3 * numBins), so their sum in channel 0 is the
// mean of the last three frames, further divided by numBins.
constexpr float averageScale = 1.0f / (3.0f * (float) BandFFT::numBins);
constexpr double log2Of2000 = 10.9657842847;
constexpr float plus12dB = 3.981072f;
} // namespace

// The thread is not started here; setupAnalyser starts it.
BandFFT::BandFFT() : juce::Thread ("FFT Thread")
{
    smoothers.resize ((size_t) numBins);
    averager.clear();
    for (auto& v : publishedAverage)
        v.store (0.0f, std::memory_order_relaxed);
}

// Stopping first keeps run() from touching the buffers while the members are destroyed.
BandFFT::~BandFFT()
{
    stopAnalysis();
}

void BandFFT::stopAnalysis()
{
    // Asked, woken and waited for, however long that takes: the loop sees the request
    // within one wait plus one frame, but a loaded machine may not run the thread for a
    // while. A thread still running after a time limit would be forced to end, which
    // takes the whole process down (or leaves the thread running in a destroyed object).
    signalThreadShouldExit();
    dataReadyEvent.signal();
    waitForThreadToExit (-1);
}

void BandFFT::setupAnalyser (int size, double newSampleRate)
{
    // Hand-over: the thread must not be reading the queue while its storage changes.
    stopAnalysis();

    sampleRate.store (newSampleRate);
    // A capacity of 0 or 1 makes addAudioData drop everything, and any capacity up to fftSize
    // never queues a whole frame, because the queue holds at most capacity - 1 samples.
    size = juce::jmax (0, size);

    if (fifoBuffer.getNumSamples() != size || fifoBuffer.getNumChannels() != 1)
        fifoBuffer.setSize (1, size);

    readPosition.store (0);
    writePosition.store (0);
    capacity.store (size);

    smoothers.resize ((size_t) numBins);

    averager.clear();
    averagerIndex = 1;
    for (auto& v : publishedAverage)
        v.store (0.0f, std::memory_order_relaxed);
    // Bumping the counter tells the display that the average was reset to zero.
    averageChanges.fetch_add (1, std::memory_order_release);

    startThread (juce::Thread::Priority::normal);
}

int BandFFT::getNumQueued() const noexcept
{
    const auto cap = capacity.load (std::memory_order_acquire);
    auto queued = writePosition.load (std::memory_order_acquire) - readPosition.load (std::memory_order_acquire);
    // Positions wrap, so a negative difference means the writer has wrapped: with cap 8, write 2
    // and read 6, -4 + 8 gives 4 queued.
    if (queued < 0)
        queued += cap;
    return queued;
}

float BandFFT::getAverage (int bin) const noexcept
{
    return juce::isPositiveAndBelow (bin, numBins) ? publishedAverage[(size_t) bin].load (std::memory_order_relaxed)
                                                   : 0.0f;
}

void BandFFT::addAudioData (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    const auto cap = capacity.load (std::memory_order_relaxed);
    if (numChannels <= 0 || numSamples <= 0 || cap <= 1)
        return;

    // One slot stays empty so that equal positions always mean an empty queue, never a full one.
    const auto freeSpace = cap - 1 - getNumQueued();
    if (freeSpace < numSamples)
        return;

    const auto start = writePosition.load (std::memory_order_relaxed);
    // The block is split at the end of storage: with cap 10, start 8 and 5 samples, 2 go to slots
    // 8..9 and 3 to slots 0..2, and next becomes 3.
    const auto firstPiece = juce::jmin (numSamples, cap - start);
    const auto secondPiece = numSamples - firstPiece;
    auto* storage = fifoBuffer.getWritePointer (0);

    auto write = [&] (int bufferOffset, float* dest, int count)
    {
        if (count <= 0)
            return;
        juce::FloatVectorOperations::copy (dest, buffer.getReadPointer (0, bufferOffset), count);
        for (int ch = 1; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (dest, buffer.getReadPointer (ch, bufferOffset), count);
    };

    write (0, storage + start, firstPiece);
    write (firstPiece, storage, secondPiece);

    auto next = start + numSamples;
    if (next >= cap)
        next -= cap;
    writePosition.store (next, std::memory_order_release);

    // The thread only works on whole frames: waking it for less costs the audio thread
    // a system call per block and changes nothing it does.
    if (getNumQueued() >= fftSize)
        dataReadyEvent.signal();
}

void BandFFT::run()
{
    while (! threadShouldExit())
    {
        if (getNumQueued() >= fftSize)
            analyseFrame();

        if (getNumQueued() < fftSize)
            dataReadyEvent.wait (waitForDataMs);
    }
}

void BandFFT::analyseFrame()
{
    const auto cap = capacity.load (std::memory_order_relaxed);
    const auto start = readPosition.load (std::memory_order_relaxed);
    const auto* storage = fifoBuffer.getReadPointer (0);
    auto* frame = fftBuffer.getWritePointer (0);

    // The frequency-only transform works in place on twice fftSize floats, so the upper half is
    // zeroed before each frame.
    fftBuffer.clear();
    const auto firstPiece = juce::jmin (fftSize, cap - start);
    juce::FloatVectorOperations::copy (frame, storage + start, firstPiece);
    if (firstPiece < fftSize)
        juce::FloatVectorOperations::copy (frame + firstPiece, storage, fftSize - firstPiece);

    // Only half a frame is consumed, so the next frame reuses this one's second half.
    auto next = start + fftSize / 2;
    if (next >= cap)
        next -= cap;
    readPosition.store (next, std::memory_order_release);

    window.multiplyWithWindowingTable (frame, (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (frame, false);

    auto* average = averager.getWritePointer (0);
    auto* slot = averager.getWritePointer (averagerIndex);
    // The oldest slot leaves the running sum before the new frame's scaled magnitudes replace it
    // and are added.
    juce::FloatVectorOperations::subtract (average, slot, numBins);
    juce::FloatVectorOperations::copyWithMultiply (slot, frame, averageScale, numBins);
    juce::FloatVectorOperations::add (average, slot, numBins);

    // The frame slots cycle through channels 1, 2 and 3, while channel 0 always holds their sum.
    averagerIndex = averagerIndex == 3 ? 1 : averagerIndex + 1;

    auto changed = false;

    for (int i = 0; i < numBins; ++i)
    {
        auto& published = publishedAverage[(size_t) i];
        changed = changed || published.load (std::memory_order_relaxed) != average[i];
        published.store (average[i], std::memory_order_relaxed);
    }

    if (changed)
        averageChanges.fetch_add (1, std::memory_order_release);
}

void BandFFT::createPath (juce::Path& path, juce::Rectangle<int> bounds)
{
    const auto width = (float) bounds.getWidth();
    const auto height = (float) bounds.getHeight();
    const auto rate = sampleRate.load();

    path.clear();
    path.preallocateSpace (3 * numBins + 8);

    auto xOfBin = [&] (int i)
    {
        const auto f = (double) i * rate / (double) fftSize;
        if (f <= 0.01)
            return 0.0f;
        // The axis counts octaves above 10 Hz and log2Of2000 of them span the width, so 10 Hz maps
        // to x 0 and 20 kHz to width.
        const auto octaves = (float) (std::log (f / 10.0) / 0.6931471824645996);
        return (float) (width * octaves / log2Of2000);
    };

    auto yOfBin = [&] (int i)
    {
        const auto m = getAverage (i);
        float g = 0.0f;
        // Magnitudes at or below -100 dB count as silence and draw at the bottom.
        if (m > 0.0f)
        {
            const auto db = 20.0f * std::log10 (m);
            if (db > -100.0f)
                g = std::pow (10.0f, db / 20.0f);
        }
        // A gain of plus12dB reaches the top, and the cube root spreads quiet levels: g = plus12dB
        // / 8 gives half the height.
        return height - std::cbrt (g / plus12dB) * height;
    };

    path.startNewSubPath (0.0f, yOfBin (0));

    auto falling = false;

    for (int i = 0; i < numBins; ++i)
    {
        const auto y = std::abs (yOfBin (i));
        auto& s = smoothers[(size_t) i];
        // A smaller y lies higher and is taken at once, while a larger one is approached by at
        // most fallPerPath; the initial lastY of 9999 makes the first build take y directly.
        s.lastY = y < s.lastY ? y : juce::jmin (s.lastY + s.fallPerPath, y);
        falling = falling || s.lastY != y;
        path.lineTo (xOfBin (i), s.lastY);
    }

    stillFalling.store (falling, std::memory_order_release);

    // The shape closes below the bottom edge, so a fill leaves no visible border there.
    path.lineTo (width, height + 10.0f);
    path.lineTo (1.0f, height + 10.0f);
    path.closeSubPath();
}
