/*
 * Runs a background thread that reads samples from the input ring, turns each half-overlapping,
 * windowed block of fftSize samples into magnitudes, keeps a running mean of the last numSlots - 1
 * frames, and builds a spectrum outline from that mean for the painting side. dataLock guards the
 * history and the falloff state, and boundsLock guards the draw bounds. The atomics
 * resetRequested, newDataAvailable and pathFlushRequested pass work between the threads. A reset
 * is only flagged by reset(). The thread applies it and sets pathFlushRequested, and the next
 * getLatestPath call drops a queued outline, clears the flag and wakes the thread.
 */
namespace qrn
{
namespace
{
// How long the thread sleeps after a pass that left less than one full frame of input.
constexpr int waitForInputMs = 30;
// Floor in dB for zero or tiny magnitudes, so the log never reaches minus infinity.
constexpr float silenceDb = -100.0f;

// A bin count of 0 means half the FFT size: order 10 gives 1024 / 2 = 512 bins.
int resolvedBins (const FFTProcessing::Options& options)
{
    return options.numBins == 0 ? (1 << options.fftOrder) / 2 : options.numBins;
}
} // namespace

// Called in the initialiser of fftSize, so bad options throw before any buffer is sized.
const FFTProcessing::Options& FFTProcessing::checked (const Options& options)
{
    if (options.fftOrder < 1 || options.fftOrder > 16)
        throw std::invalid_argument ("FFTProcessing: the FFT order must lie in 1 ... 16");

    const auto n = 1 << options.fftOrder;

    // Slot 0 is the mean of the others, so there must be at least one other.
    if (options.numSlots < 2)
        throw std::invalid_argument ("FFTProcessing: at least 2 history slots are needed");

    const auto bins = resolvedBins (options);

    if (bins < 1 || bins > n)
        throw std::invalid_argument ("FFTProcessing: the bin count must lie in 1 ... N");

    // 0 selects the constructor's default ring of 4 * N samples.
    if (options.inputCapacity != 0 && options.inputCapacity <= n)
        throw std::invalid_argument ("FFTProcessing: the input ring must hold more than N samples");

    return options;
}

// fftBuffer holds 2 * N floats, which JUCE's frequency-only transform needs. A falloff start of
// 9999 lets the first frame show its level at once. The outline queue gets at least 2 slots
// because one slot is always kept free.
FFTProcessing::FFTProcessing (const Options& options)
    : juce::Thread (options.threadName),
      fftSize (1 << checked (options).fftOrder),
      numSlots (options.numSlots),
      numBins (resolvedBins (options)),
      fft (options.fftOrder),
      window ((size_t) fftSize, options.window),
      fftBuffer (1, 2 * fftSize),
      history (numSlots, numBins),
      falloff ((size_t) numBins, BinFalloff { 9999.0f, options.fallPerFrame }),
      sampleRate (options.sampleRate),
      signalAfterReset (options.signalAfterReset),
      pathEnabled (options.pathEnabled),
      inputFifo (options.inputCapacity == 0 ? 4 * fftSize : options.inputCapacity),
      inputBuffer (1, inputFifo.capacity),
      frequencyRange (options.frequencyRange),
      pathFifo (juce::jmax (2, options.pathFifoCapacity)),
      levelRange (options.levelRange)
{
    fftBuffer.clear();
    history.clear();
    inputBuffer.clear();
}

FFTProcessing::~FFTProcessing()
{
    // notify wakes the thread from its 30 ms wait, and waiting without a timeout ensures it has
    // stopped before members are destroyed.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

// Maps 0...1 logarithmically: for 20...20000, x = 0.5 gives 20 * 1000^0.5, about 632 Hz. Snapping
// leaves values unchanged.
juce::NormalisableRange<float> FFTProcessing::makeLogFrequencyRange (float start, float end)
{
    return { start, end,
             [] (float s, float e, float x) { return s * std::pow (e / s, x); },
             [] (float s, float e, float v) { return std::log (v / s) / std::log (e / s); },
             [] (float, float, float v) { return v; } };
}

//==============================================================================
void FFTProcessing::reset()
{
    resetRequested = true;
    notify();
}

// Returns true only when the bounds changed, and a change resets the history, falloff and queued
// outlines.
bool FFTProcessing::setDrawBounds (juce::Rectangle<int> bounds)
{
    {
        const juce::ScopedLock sl (boundsLock);

        if (bounds == lastBounds)
            return false;

        lastBounds = bounds;
        drawBounds = bounds;
    }

    reset();
    return true;
}

juce::Rectangle<int> FFTProcessing::getDrawBounds() const
{
    const juce::ScopedLock sl (boundsLock);
    return drawBounds;
}

juce::Path FFTProcessing::getLatestPath()
{
    // After a reset, one queued outline is dropped unread, currentPath is kept, and the thread is
    // woken to build a new one.
    if (pathFlushRequested.load())
    {
        // Outlines queued before the reset belong to the old input and bounds.
        juce::Path discarded;
        pathFifo.popLast (discarded);
        pathFlushRequested = false;
        notify();
    }
    else
    {
        pathFifo.popLast (currentPath);
    }

    return currentPath;
}

bool FFTProcessing::hasPathWaiting() const noexcept
{
    return ! pathFlushRequested.load() && pathFifo.getNumReady() > 0;
}

//==============================================================================
void FFTProcessing::run()
{
    while (! threadShouldExit())
    {
        // processPass returns true when another full frame is already waiting, so the loop goes on
        // without sleeping.
        if (! processPass() && ! threadShouldExit())
            wait (waitForInputMs);
    }
}

bool FFTProcessing::processPass()
{
    // The exchange clears the flag atomically, so a reset requested during this pass is still seen
    // on the next one.
    if (resetRequested.exchange (false))
        applyReset();

    if (threadShouldExit())
        return false;

    if (inputFifo.getNumReady() >= fftSize)
        computeFrame();

    if (threadShouldExit())
        return false;

    buildAndQueueOutline();

    return inputFifo.getNumReady() >= fftSize;
}

void FFTProcessing::applyReset()
{
    const auto signal = signalAfterReset;

    const juce::ScopedLock sl (dataLock);

    history.clear();
    // Slot 0 holds the mean, so the write position cycles through 1 ... numSlots - 1.
    historySlot = 1;

    for (auto& bin : falloff)
        bin.lastY = 9999.0f;

    // This thread consumes the input: it may move the read position up to the writer.
    inputFifo.readPosition.store (inputFifo.writePosition.load (std::memory_order_acquire), std::memory_order_release);

    // The painting side consumes the outlines: it discards the queued ones.
    pathFlushRequested = true;

    if (signal)
        newDataAvailable = true;
}

void FFTProcessing::computeFrame()
{
    auto* data = fftBuffer.getWritePointer (0);
    const auto* input = inputBuffer.getReadPointer (0);
    const auto capacity = inputFifo.capacity;
    const auto read = inputFifo.readPosition.load (std::memory_order_relaxed);

    fftBuffer.clear();

    // Wraps around the ring: with capacity 4096, read 3800 and N 1024, 296 samples come from the
    // end and 728 from the start.
    const auto first = juce::jmin (fftSize, capacity - read);
    std::copy (input + read, input + read + first, data);
    std::copy (input, input + (fftSize - first), data + first);

    // Half a frame forward: consecutive frames overlap by 50 %.
    inputFifo.readPosition.store ((read + fftSize / 2) % capacity, std::memory_order_release);

    window.multiplyWithWindowingTable (data, (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (data);
    std::fill (data + fftSize, data + 2 * fftSize, 0.0f);

    // Each slot stores its frame scaled by this factor, so slot 0, the sum of all slots, is their
    // average divided by numBins.
    const auto scale = 1.0f / (float) ((numSlots - 1) * numBins);

    const juce::ScopedLock sl (dataLock);

    auto* mean = history.getWritePointer (0);
    auto* slot = history.getWritePointer (historySlot);

    // Incremental mean: the oldest frame leaves, the new one enters.
    juce::FloatVectorOperations::subtract (mean, slot, numBins);
    juce::FloatVectorOperations::copyWithMultiply (slot, data, scale, numBins);
    juce::FloatVectorOperations::add (mean, slot, numBins);

    if (++historySlot >= numSlots)
        historySlot = 1;

    newDataAvailable = true;
}

void FFTProcessing::buildAndQueueOutline()
{
    if (! newDataAvailable.load() || ! pathEnabled.load() || pathFlushRequested.load())
        return;

    // One queue slot is kept free: with capacity 2 and 1 outline ready, nothing is built.
    if (pathFifo.isClosed() || pathFifo.getCapacity() - pathFifo.getNumReady() - 1 <= 0)
        return;

    const auto bounds = getDrawBounds();

    // Bounds 50 pixels high or less produce no outline.
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 50)
        return;

    juce::Path path;

    {
        const juce::ScopedLock sl (dataLock);
        buildOutline (path, bounds.getWidth(), bounds.getHeight());
    }

    // A full queue drops the outline.
    pathFifo.add (std::move (path));
}

float FFTProcessing::levelToY (float levelDb, int h) const
{
    // Clamps and maps the level so levelRange.end lands at y = 0 and levelRange.start at y = h.
    const auto limited = levelRange.snapToLegalValue (juce::jlimit (levelRange.start, levelRange.end, levelDb));
    return (float) h - (float) h * levelRange.convertTo0to1 (limited);
}

void FFTProcessing::buildOutline (juce::Path& path, int w, int h)
{
    path.clear();
    path.preallocateSpace (3 * numBins + 8);

    const auto* mean = history.getReadPointer (0);

    const auto binY = [&] (int bin)
    {
        const auto magnitude = mean[bin];
        // A magnitude of 1e-6 gives -120 dB, which is raised to -100.
        const auto level = magnitude > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log10 (magnitude)) : silenceDb;
        const auto y = levelToY (level, h);

        auto& state = falloff[(size_t) bin];
        // A rising level is drawn at once, a falling one drops at most fallPerFrame.
        const auto shown = state.lastY > y ? y : juce::jmin (y, state.lastY + state.fallPerFrame);
        state.lastY = shown;
        return (float) juce::roundToInt (shown + 1.5e-8f);
    };

    // The closing drops reach at least y = 400, below the visible area.
    const auto bottom = (float) juce::jmax (h + 5, 400);
    path.startNewSubPath (-5.0f, (float) (h + 5));

    auto lastX = -5.0f;
    auto minY = binY (0);

    for (int i = 1; i < numBins; ++i)
    {
        // Bin frequency is i * sampleRate / N: bin 10 at 48000 Hz with N 1024 is 468.75 Hz.
        const auto frequency = (float) ((double) i * sampleRate / (double) fftSize);
        const auto limited = frequencyRange.snapToLegalValue (juce::jlimit (frequencyRange.start, frequencyRange.end, frequency));
        const auto x = (float) w * frequencyRange.convertTo0to1 (limited);
        const auto y = binY (i);

        // Bins less than 2 pixels to the right of the last column are merged into it. On moving
        // on, the column is drawn up to its smallest y, the loudest level, and back down to the
        // bottom.
        if (x > lastX + 2.0f)
        {
            path.lineTo (lastX, minY);
            path.lineTo (lastX, bottom);
            minY = y;
            lastX = (float) (int) x;
        }

        minY = juce::jmin (minY, y);
    }

    path.lineTo ((float) (w + 5), (float) (h + 5));
    // Cleared so the next outline waits for a new frame, or for a reset with signalAfterReset.
    newDataAvailable = false;
}
} // namespace qrn
