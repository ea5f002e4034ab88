namespace qrn
{
template <typename FloatType, bool withTaps>
void GainProcessor<FloatType, withTaps>::prepare (const juce::dsp::ProcessSpec& spec)
{
    numChannels.store ((int) spec.numChannels);
    taps.prepare (spec);
}

template <typename FloatType, bool withTaps>
void GainProcessor<FloatType, withTaps>::process (juce::dsp::AudioBlock<FloatType> block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    const auto numBlockChannels = (int) block.getNumChannels();
    const auto target = targetGain.load();
    const auto start = currentGain;

    // Gain: a ramp from the current gain to the target over this block, or one
    // vector multiplication per channel when the gain holds.
    if (numSamples > 0 && ! GainTap<FloatType>::approximatelyEqual (start, target))
    {
        currentGain = target;
        const auto step = (target - start) / (FloatType) numSamples;

        for (int ch = 0; ch < numBlockChannels; ++ch)
        {
            auto* samples = block.getChannelPointer ((size_t) ch);
            auto factor = start;

            for (int i = 0; i < numSamples - 1; ++i)
            {
                factor += step;
                samples[i] *= factor;
            }

            // The last sample lands on the target exactly.
            samples[numSamples - 1] *= target;
        }
    }
    else
    {
        currentGain = target;

        if (numSamples > 0)
            for (int ch = 0; ch < numBlockChannels; ++ch)
                juce::FloatVectorOperations::multiply (block.getChannelPointer ((size_t) ch), start, numSamples);
    }

    // Peaks of the processed block; channels beyond numChannels are measured, not published.
    const auto publishedChannels = juce::jmin (numChannels.load(), taps.taps.size());

    for (int ch = 0; ch < numBlockChannels; ++ch)
    {
        FloatType peak = 0;

        if (numSamples > 0)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (block.getChannelPointer ((size_t) ch), numSamples);
            peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
        }

        if (ch < publishedChannels)
            taps.taps.getUnchecked (ch)->pushPeak (peak);
    }
}

template class GainProcessor<float, true>;
} // namespace qrn
