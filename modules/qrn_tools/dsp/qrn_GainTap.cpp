/*
 * Turns block peaks from the audio thread into a metered display value. pushPeak keeps a running
 * maximum and publishes it atomically. Each timer tick reads that maximum, applies an instant rise
 * or a timed release, and hands the value to every registered Reader. A Reader adds itself to its
 * tap's list when constructed and removes itself when destroyed, unless the tap is already gone.
 */
namespace qrn
{
template <typename FloatType>
GainTap<FloatType>::Reader::Reader (GainTap& tapToRead)
    : tap (&tapToRead)
{
    tapToRead.readers.add (this);
}

template <typename FloatType>
GainTap<FloatType>::Reader::~Reader()
{
    if (auto* t = tap.get())
        t->readers.remove (this);
}

//==============================================================================
template <typename FloatType>
GainTap<FloatType>::GainTap()
    : timerAction (std::make_unique<TimerAction> ([this] { tick(); }, periodMs))
{
}

template <typename FloatType>
GainTap<FloatType>::~GainTap()
{
    // No tick after this point; then readers that outlive the tap see null.
    timerAction.reset();
    // Clearing the list and then the weak-reference master leaves each surviving Reader with a
    // null tap, so its destructor skips the removal.
    readers.clear();
    masterReference.clear();
}

template <typename FloatType>
bool GainTap<FloatType>::approximatelyEqual (FloatType a, FloatType b) noexcept
{
    if (std::isnan (a) || std::isnan (b))
        return false;

    if (std::isinf (a) || std::isinf (b))
        return a == b;

    const auto difference = std::abs (a - b);

    return difference <= std::numeric_limits<FloatType>::min()
        || difference <= std::numeric_limits<FloatType>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}

template <typename FloatType>
void GainTap<FloatType>::pushPeak (FloatType blockPeak) noexcept
{
    // The tick raises this request each time, so the first block after a tick starts a new maximum
    // and latestPeak holds the largest peak since the tick last took one.
    if (resetRequested.exchange (false))
        runningPeak = 0;

    if (blockPeak > runningPeak)
        runningPeak = blockPeak;

    latestPeak.exchange (runningPeak);
}

template <typename FloatType>
void GainTap<FloatType>::tick()
{
    // 1. Advance a running release by one tick's worth of nominal samples.
    if (releaseSamplesLeft > samplesPerTick)
    {
        releaseSamplesLeft -= samplesPerTick;
        // Each nominal sample multiplies progress by curveBase and adds curveStep, so one tick of
        // samplesPerTick samples sums a geometric series: progress · p + step · (p − 1) / (b − 1);
        // with curveStep from startRelease, progress reaches exactly 1 after releaseLength
        // samples.
        const auto p = (FloatType) std::pow ((double) curveBase, (double) samplesPerTick);
        releaseProgress = releaseProgress * p + curveStep * (p - 1) / (curveBase - 1);
        displayValue = releaseStart + (releaseTarget - releaseStart) * releaseProgress;
    }
    else
    {
        // With releaseLength 88200 and samplesPerTick 2450, 35 ticks leave 2450 samples, which is
        // not more than one tick, so the 36th tick lands here on the target.
        displayValue = releaseTarget;
        releaseSamplesLeft = 0;
    }

    const auto delivered = displayValue;

    // 2. Take in the blocks since the previous tick and ask the audio thread to restart.
    auto input = latestPeak.load();
    // The exchange returns true when no pushPeak consumed the previous request, meaning no block
    // arrived since the last tick; the missing input then releases toward zero.
    const auto noBlockSinceLastTick = resetRequested.exchange (true);

    if (noBlockSinceLastTick)
    {
        input = 0;

        if (! approximatelyEqual (input, releaseTarget))
            startRelease (input);
    }
    else if (input > delivered)
    {
        // Instantaneous attack, no hold.
        displayValue = input;
        releaseTarget = input;
        releaseSamplesLeft = 0;
    }
    else if (! approximatelyEqual (input, releaseTarget))
    {
        // Any new lower level restarts the release from the present display value.
        startRelease (input);
    }

    // 3. The readers get the value from before the new input was taken in.
    readers.call ([delivered] (Reader& reader)
    {
        reader.value = delivered;

        if (reader.callback != nullptr)
            reader.callback (delivered);
    });
}

template <typename FloatType>
void GainTap<FloatType>::startRelease (FloatType target)
{
    // A release length of zero or less jumps straight to the target.
    if (releaseLength <= 0)
    {
        displayValue = target;
        releaseTarget = target;
        releaseSamplesLeft = 0;
        return;
    }

    releaseTarget = target;
    releaseSamplesLeft = releaseLength;
    releaseStart = displayValue;
    curveBase = std::pow ((FloatType) 1 / ((FloatType) 1 - releaseShape) - (FloatType) 1,
                          (FloatType) 2 / (FloatType) releaseLength);
    curveStep = (curveBase - (FloatType) 1) / (std::pow (curveBase, (FloatType) releaseLength) - (FloatType) 1);
    releaseProgress = 0;
}

//==============================================================================
template <typename FloatType>
MultiChannelTaps<FloatType>::MultiChannelTaps()
{
    taps.add (new GainTap<FloatType>());
    taps.add (new GainTap<FloatType>());
}

template <typename FloatType>
MultiChannelTaps<FloatType>::~MultiChannelTaps()
{
    // Deleting each tap runs its destructor, which stops that tap's timer first.
    taps.clear (true);
}

template <typename FloatType>
void MultiChannelTaps<FloatType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto channels = (int) spec.numChannels;
    numChannels.store (channels);

    // Taps are only ever added, so the array can hold more taps than the last prepared channel
    // count.
    while (taps.size() < channels)
        taps.add (new GainTap<FloatType>());

    sendChangeMessage();
}

template class GainTap<float>;
template class MultiChannelTaps<float>;
} // namespace qrn
