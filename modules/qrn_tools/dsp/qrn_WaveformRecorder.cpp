/*
 * Records sample streams for a waveform display. A writer pushes samples, with optional sync and
 * trigger markers, into each Track's input ring. The Recorder's timed action then moves the same
 * count from every Track into its history ring, translating marker positions from input to history
 * coordinates; with stopAtTrigger set, it freezes before writing over triggerPosition. RingIndex
 * holds one ring's read and write indices and splits each range at the wrap into two blocks.
 * Listeners get trackPrepared on prepare or when added, and samplesAdded after each move.
 */
namespace qrn::WaveformDisplay
{
void RingIndex::setSize (int newSize) noexcept
{
    // A size below 1 becomes 1, and both indices restart at 0, so the ring counts as empty.
    size = juce::jmax (1, newSize);
    readIndex.store (0);
    writeIndex.store (0);
}

int RingIndex::getNumReady() const noexcept
{
    const auto ready = writeIndex.load() - readIndex.load();
    // Write minus read, wrapped into the ring: with size 8, read 6 and write 2, 2 − 6 + 8 = 4
    // samples are ready.
    return ready < 0 ? ready + size : ready;
}

RingIndex::Blocks RingIndex::prepare (int from, int available, int n) const noexcept
{
    Blocks blocks;
    n = juce::jmin (n, available);

    if (n <= 0)
        return blocks;

    blocks.start1 = from;
    // The range splits at the end of the ring: size 8, from 6 and n 5 give 2 samples at 6 and 3 at
    // 0; an n beyond what is available is first cut to it.
    blocks.size1 = juce::jmin (n, size - from);
    blocks.start2 = 0;
    blocks.size2 = n - blocks.size1;
    return blocks;
}

RingIndex::Blocks RingIndex::prepareToRead (int n) const noexcept
{
    return prepare (readIndex.load(), getNumReady(), n);
}

RingIndex::Blocks RingIndex::prepareToWrite (int n) const noexcept
{
    return prepare (writeIndex.load(), getFreeSpace(), n);
}

void RingIndex::advance (std::atomic<int>& index, int k) noexcept
{
    jassert (k >= 0 && k <= size);
    auto next = index.load() + k;

    // k is expected to be at most the size, so one subtraction wraps the index.
    if (next >= size)
        next -= size;

    index.store (next);
}

//==============================================================================
Track::Track (int historySize, int inputSize, double lengthToShow, int markerOffsetToUse)
{
    prepare (historySize, inputSize, lengthToShow, markerOffsetToUse);
}

void Track::prepare (int historySize, int inputSize, double lengthToShow, int markerOffsetToUse)
{
    historySize = juce::jmax (2, historySize);
    inputSize = juce::jmax (2, inputSize);

    {
        // The history is resized under historyLock because readHistory and getHistorySize read it
        // under the same lock.
        const juce::ScopedLock sl (historyLock);
        history.setSize (1, historySize);
        history.clear();
        historyFifo.setSize (historySize);
    }
    input.setSize (1, inputSize);
    input.clear();
    inputFifo.setSize (inputSize);

    unreportedSamples = 0;
    writePosition.store (0);
    stopped = false;
    syncMarkerPending.store (false);
    syncMarkerPosition.store (0);
    triggerPending.store (false);
    triggerPosition.store (0);
    triggerArrived.store (false);

    displayLength = lengthToShow;
    markerOffset = markerOffsetToUse;

    const juce::SpinLock::ScopedLockType sl (listenersLock);

    for (auto* listener : listeners)
        listener->trackPrepared (displayLength, markerOffset);
}

void Track::addListener (TrackListener* listener)
{
    // A null or already registered listener is ignored; a new one gets trackPrepared once, outside
    // the lock, so it starts from the current settings.
    if (listener == nullptr)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (listenersLock);

        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            return;

        listeners.push_back (listener);
    }

    listener->trackPrepared (displayLength, markerOffset);
}

void Track::removeListener (TrackListener* listener)
{
    const juce::SpinLock::ScopedLockType sl (listenersLock);
    const auto it = std::find (listeners.begin(), listeners.end(), listener);

    if (it != listeners.end())
        listeners.erase (it);
}

int Track::pushSamples (const float* samples, int numSamples, int syncMarkerIndex, int triggerIndex)
{
    if (samples == nullptr || numSamples <= 0)
        return 0;

    // Only what fits in the input ring is written, so the returned count can be smaller than
    // numSamples.
    const auto blocks = inputFifo.prepareToWrite (numSamples);
    auto* data = input.getWritePointer (0);

    if (blocks.size1 > 0)
        std::copy (samples, samples + blocks.size1, data + blocks.start1);

    if (blocks.size2 > 0)
        std::copy (samples + blocks.size1, samples + blocks.total(), data + blocks.start2);

    const auto written = blocks.total();
    const auto inputSize = input.getNumSamples();

    // Each marker's position is published before its flag, and both before the
    // samples themselves, so the tick never sees a flag without its position.
    if (juce::isPositiveAndBelow (syncMarkerIndex, written))
    {
        // The stored value is the ring index of the marked sample, counted from the start of the
        // written range; a marker index at or beyond the written count is ignored.
        syncMarkerInput.store ((blocks.start1 + syncMarkerIndex) % inputSize);
        syncMarkerPending.store (true);
    }

    if (juce::isPositiveAndBelow (triggerIndex, written))
    {
        triggerInput.store ((blocks.start1 + triggerIndex) % inputSize);
        triggerPending.store (true);
    }

    inputFifo.finishedWrite (written);
    return written;
}

bool Track::takeMarker (std::atomic<bool>& pending, const std::atomic<int>& inputPosition,
                        int inputStart, int count, int historyWriteIndex, int& historyPosition) noexcept
{
    if (! pending.exchange (false))
        return false;

    // Offset of the marked sample from this call's read start, wrapped: input size 8, marker at 1
    // and start 6 give 3; with history write index 10 in a ring of 12, the history position
    // becomes 1.
    auto offset = inputPosition.load() - inputStart;

    if (offset < 0)
        offset += input.getNumSamples();

    // The marked sample is not among the samples moved in this call: it stays
    // pending until a call moves it.
    if (offset >= count)
    {
        pending.store (true);
        return false;
    }

    historyPosition = (offset + historyWriteIndex) % history.getNumSamples();
    return true;
}

bool Track::writeRangeReaches (int position, const RingIndex::Blocks& range) const noexcept
{
    return (position >= range.start1 && position < range.start1 + range.size1)
        || (position >= range.start2 && position < range.start2 + range.size2);
}

void Track::freeze (const RingIndex::Blocks& inputBlocks) noexcept
{
    // While stopped, the input is read and discarded without touching the history, so the input
    // ring keeps room for the writer.
    inputFifo.finishedRead (inputBlocks.total());
}

void Track::process (int numSamples)
{
    // Never more than the input holds, nor more than the history takes in one
    // call (one slot of the ring stays empty); the rest waits for the next call.
    const auto n = juce::jmin (numSamples, inputFifo.getNumReady(), historyFifo.getSize() - 1);

    if (n <= 0)
        return;

    const auto inputBlocks = inputFifo.prepareToRead (n);
    const auto historyRange = historyFifo.prepareToWrite (n);
    jassert (inputBlocks.total() == n && historyRange.total() == n);

    const auto historyWriteIndex = historyFifo.getWriteIndex();
    int position = 0;

    if (takeMarker (syncMarkerPending, syncMarkerInput, inputBlocks.start1, n, historyWriteIndex, position))
        syncMarkerPosition.store (position);

    if (takeMarker (triggerPending, triggerInput, inputBlocks.start1, n, historyWriteIndex, position))
    {
        triggerPosition.store (position);
        triggerArrived.store (true);
        stopped = false;
    }
    else if (stopAtTrigger.load())
    {
        // Once stopped, the stop lasts until a trigger arrives; otherwise it begins when this
        // write's range would cover triggerPosition, which leaves the sample there unwritten.
        if (stopped || writeRangeReaches (triggerPosition.load(), historyRange))
        {
            stopped = true;
            freeze (inputBlocks);
            return;
        }
    }

    // Copy, pairing the two input blocks with the two history blocks in order.
    const int inStarts[] = { inputBlocks.start1, inputBlocks.start2 };
    const int inSizes[] = { inputBlocks.size1, inputBlocks.size2 };
    const int outStarts[] = { historyRange.start1, historyRange.start2 };
    const int outSizes[] = { historyRange.size1, historyRange.size2 };

    const auto* source = input.getReadPointer (0);

    {
        const juce::ScopedLock historyWrite (historyLock);
        auto* destination = history.getWritePointer (0);
        int inBlock = 0, inOffset = 0, outBlock = 0, outOffset = 0, remaining = n;

        while (remaining > 0)
        {
            // The input and the history may split at different points, so each pass copies the
            // longest run that fits both current blocks: input 3 + 2 against history 4 + 1 gives
            // chunks of 3, 1 and 1.
            while (inBlock < 2 && inOffset >= inSizes[inBlock]) { ++inBlock; inOffset = 0; }
            while (outBlock < 2 && outOffset >= outSizes[outBlock]) { ++outBlock; outOffset = 0; }

            if (inBlock >= 2 || outBlock >= 2)
                break;

            const auto chunk = juce::jmin (remaining, inSizes[inBlock] - inOffset, outSizes[outBlock] - outOffset);
            std::copy (source + inStarts[inBlock] + inOffset,
                       source + inStarts[inBlock] + inOffset + chunk,
                       destination + outStarts[outBlock] + outOffset);
            inOffset += chunk;
            outOffset += chunk;
            remaining -= chunk;
        }
    }

    historyFifo.finishedWrite (historyRange.total());
    inputFifo.finishedRead (inputBlocks.total());

    // The write position is one past the last written sample, wrapped into the history.
    const auto end = historyRange.size2 > 0 ? historyRange.start2 + historyRange.size2
                                            : historyRange.start1 + historyRange.size1;
    writePosition.store (end % history.getNumSamples());

    notifyListeners (n, writePosition.load());

    // The history keeps its newest lap: the read side follows every write.
    historyFifo.finishedRead (n);
}

int Track::getHistorySize() const
{
    const juce::ScopedLock sl (historyLock);
    return history.getNumSamples();
}

void Track::readHistory (int start, int count, float* destination) const
{
    const juce::ScopedLock sl (historyLock);
    const auto size = history.getNumSamples();

    if (size <= 0 || count <= 0)
        return;

    count = juce::jmin (count, size);
    // Any start, including a negative one, is wrapped into the ring: −3 in a history of 12 becomes
    // 9; a count above the size is cut to one lap.
    start = ((start % size) + size) % size;
    const auto first = juce::jmin (count, size - start);
    const auto* samples = history.getReadPointer (0);

    std::copy (samples + start, samples + start + first, destination);
    std::copy (samples, samples + (count - first), destination + first);
}

void Track::notifyListeners (int numSamples, int writePositionToReport)
{
    unreportedSamples += numSamples;

    // If the list is locked elsewhere, the samples accumulate in unreportedSamples and are
    // reported in total by the next call that gets the lock.
    if (! listenersLock.tryEnter())
        return;

    for (auto* listener : listeners)
        listener->samplesAdded (unreportedSamples, writePositionToReport);

    unreportedSamples = 0;
    listenersLock.exit();
}

//==============================================================================
Recorder::Recorder()
{
    registerWithManager();
}

Recorder::~Recorder()
{
    // Out of the tick first, so that no tick reaches tracks being deleted.
    unregisterFromManager();
    tracks.clear (true);
}

Track& Recorder::addTrack (int historySize, int inputSize, double lengthToShow, int markerOffset)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return *tracks.add (new Track (historySize, inputSize, lengthToShow, markerOffset));
}

void Recorder::handleGlobalTimedAction()
{
    pauseCurrent = pauseRequested.load();
    // On every return path, the guard records the pause state just seen as applied, so each change
    // is acted on only once.
    const juce::ScopeGuard applied { [this] { pauseApplied = pauseCurrent; } };

    if (pauseCurrent != pauseApplied)
    {
        // Each track's pausedFlag is updated only when the pause state changes; a pause then skips
        // this tick, while a resume goes on to process.
        for (auto* track : tracks)
            track->pausedFlag.store (pauseCurrent);

        if (pauseCurrent)
            return;
    }
    else if (pauseCurrent)
    {
        return;
    }

    if (tracks.isEmpty())
        return;

    // The same count for every track keeps the histories aligned; no history
    // takes more than its size - 1 in one call.
    auto n = std::numeric_limits<int>::max();

    // With 300 and 120 samples ready and histories of 1000, every track moves 120; a single track
    // with none ready makes n 0, and no track moves anything this tick.
    for (auto* track : tracks)
        n = juce::jmin (n, track->getNumReady(), track->getHistorySize() - 1);

    for (auto* track : tracks)
        track->process (n);
}
} // namespace qrn::WaveformDisplay
