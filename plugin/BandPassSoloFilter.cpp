/*
 * Implements the solo band-pass on top of NoteFilter's shared machinery. Parameter changes and
 * glideTo() post targets to the per-channel smoothers and raise needsUpdate. Each process() call
 * then takes one smoothing step in updateFilter(), recomputes every channel's band-pass, and
 * filters the block in place. prepare() installs coefficients at the stored centre and Q, with the
 * centre capped below Nyquist.
 */
#include "BandPassSoloFilter.h"

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Replaces NoteFilter's own step count in setupSolo(), so one glide spans ten processing calls.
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
    if (storeCentreOrQ (parameterID, soloFrequencyId, soloQId, newValue))
        needsUpdate.store (true);
}

void BandPassSoloFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    setRateAndChannels (spec);
    installOnEveryChannel (ArrayCoefficients::makeBandPass (sampleRate, limitBelowNyquist (frequency.load(), sampleRate), qFactor.load()));
}

void BandPassSoloFilter::updateFilter()
{
    if (! beginUpdate())
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        // Each call advances this channel's smoothers by one step; the centre is then capped below
        // Nyquist before the coefficients are made, so a 20 kHz target at 32 kHz becomes 15.68
        // kHz.
        const auto f = frequencySmoothers.getUnchecked (c)->getNextValue();
        const auto q = qSmoothers.getUnchecked (c)->getNextValue();

        *filters.getUnchecked (c)->coefficients = ArrayCoefficients::makeBandPass (sampleRate, limitBelowNyquist (f, sampleRate), q);
    }

    finishUpdate();
}

void BandPassSoloFilter::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    updateFilter();

    filterEveryChannel (context);
}
