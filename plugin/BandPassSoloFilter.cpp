#include "BandPassSoloFilter.h"

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

constexpr int soloSmoothingSteps = 10;
} // namespace

BandPassSoloFilter::BandPassSoloFilter (juce::AudioProcessorValueTreeState& tree)
    : NoteFilter (false, tree)
{
    // Band-pass coefficients (second order, like the bell's) before the first preparation.
    for (auto* filter : filters)
        *filter->coefficients = ArrayCoefficients::makeBandPass (sampleRate, frequency.load(), qFactor.load());
}

BandPassSoloFilter::~BandPassSoloFilter()
{
    stopListening();
}

void BandPassSoloFilter::setupSolo()
{
    stopListening();
    listenTo (soloFrequencyId);
    listenTo (soloQId);
    smoothingSteps = soloSmoothingSteps;
}

void BandPassSoloFilter::glideTo (float centreFrequency, float q) noexcept
{
    postToAll (qSmoothers, q);
    needsUpdate.store (true);

    postToAll (frequencySmoothers, centreFrequency);

    needsUpdate.store (true);
}

void BandPassSoloFilter::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == soloFrequencyId)
    {
        storeAndPostToAll (frequency, frequencySmoothers, newValue);
    }
    else if (parameterID == soloQId)
    {
        storeAndPostToAll (qFactor, qSmoothers, newValue);
    }
    else
    {
        return;
    }

    needsUpdate.store (true);
}

void BandPassSoloFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    numChannels = juce::jmin ((int) spec.numChannels, maxChannels);
    initialiseSmoothers();

    const auto f = limitBelowNyquist (frequency.load(), sampleRate);
    const auto q = qFactor.load();

    for (int c = 0; c < numChannels; ++c)
    {
        auto& filter = *filters.getUnchecked (c);
        *filter.coefficients = ArrayCoefficients::makeBandPass (sampleRate, f, q);
        filter.reset();
    }

    if (numChannels > 0)
        publishCoefficients (0);
}

void BandPassSoloFilter::updateFilter()
{
    if (! needsUpdate.load())
        return;

    // Cleared before the smoothers are read, so a post from here on is not lost.
    needsUpdate.store (false);

    if (numChannels == 0)
    {
        needsUpdate.store (true);
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const auto f = frequencySmoothers.getUnchecked (c)->getNextValue();
        const auto q = qSmoothers.getUnchecked (c)->getNextValue();

        *filters.getUnchecked (c)->coefficients = ArrayCoefficients::makeBandPass (sampleRate, limitBelowNyquist (f, sampleRate), q);
    }

    const auto last = numChannels - 1;
    publishCoefficients (last);

    if (frequencySmoothers.getUnchecked (last)->isSmoothing()
        || qSmoothers.getUnchecked (last)->isSmoothing()
        || gainSmoothers.getUnchecked (last)->isSmoothing())
        needsUpdate.store (true);
}

void BandPassSoloFilter::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    updateFilter();

    auto& block = context.getOutputBlock();
    const auto channels = block.getNumSamples() > 0 ? juce::jmin (numChannels, (int) block.getNumChannels()) : 0;

    for (int c = 0; c < channels; ++c)
    {
        auto& filter = *filters.getUnchecked (c);
        auto channelBlock = block.getSingleChannelBlock ((size_t) c);
        filter.process (juce::dsp::ProcessContextReplacing<float> (channelBlock));
        filter.snapToZero();
    }
}
