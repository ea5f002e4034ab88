#pragma once

namespace qrn
{
/**
    A block gain stage: multiplies each block by a linear gain, moving to a new
    target over exactly one block, then publishes the peak of every channel of
    the processed block into its level taps.

    The owner stores the target into `targetGain` from any thread; the stage
    picks it up at the start of its next block. `process` runs on the audio
    thread and allocates nothing and takes no lock. The second template argument
    selects the form with level taps, the only one provided.
*/
template <typename FloatType, bool withTaps>
class GainProcessor
{
    static_assert (withTaps, "only the form with level taps is provided");

public:
    GainProcessor() = default;

    /** Stores the channel count and prepares the taps (message thread, or
        wherever the host prepares; never while blocks are processed). */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Applies the gain to the block in place and publishes its peaks. Audio thread. */
    void process (juce::dsp::AudioBlock<FloatType> block) noexcept;

    /** The gain reached at the end of the previous block (audio thread). */
    FloatType getCurrentGain() const noexcept { return currentGain; }

    /** The gain to reach in the next block; any thread. */
    std::atomic<FloatType> targetGain { (FloatType) 1 };

    /** The level taps, one per channel. */
    MultiChannelTaps<FloatType> taps;

    /** How many channels of a block are measured and published (2 at construction). */
    std::atomic<int> numChannels { 2 };

private:
    FloatType currentGain = (FloatType) 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainProcessor)
};
} // namespace qrn
