#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "BareProcessor.h"
#include "ParameterLayout.h"

#include <cmath>
#include <random>

namespace zentara::test
{
/** A processor that only holds the plug-in's parameter tree, for the DSP classes to listen to. */
struct DspParameterHost : BareProcessor
{
    DspParameterHost() : BareProcessor (createParameterLayout(), "ZTA", stereoBuses()) {}
};

/** The centre of band i at a tuning, as the processor computes it. */
inline float noteFrequency (int index, float tuning = 440.0f)
{
    return tuning * std::pow (2.0f, (float) (index - 57) / 12.0f);
}

/** Fills every channel with a sine of the given frequency and peak, continuing a phase. */
inline void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float peak, double& phase)
{
    const auto increment = juce::MathConstants<double>::twoPi * frequency / sampleRate;

    for (int s = 0; s < buffer.getNumSamples(); ++s)
    {
        const auto value = peak * (float) std::sin (phase);
        phase += increment;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, s, value);
    }
}

/** Fills every channel with independent uniform noise of the given peak. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, float peak, std::mt19937& random)
{
    std::uniform_real_distribution<float> distribution (-peak, peak);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            buffer.setSample (c, s, distribution (random));
}

/** True when two buffers hold bit-identical samples. */
inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

/** The largest absolute difference between two buffers of the same size. */
inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int s = 0; s < a.getNumSamples(); ++s)
            largest = juce::jmax (largest, std::abs (a.getSample (c, s) - b.getSample (c, s)));

    return largest;
}

/** True when every sample is finite. */
inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            if (! std::isfinite (buffer.getSample (c, s)))
                return false;

    return true;
}

/** The five normalised coefficients of a filter's coefficient object. */
inline std::array<float, 5> coefficientsOf (const juce::dsp::IIR::Coefficients<float>& c)
{
    jassert (c.coefficients.size() == 5);
    return { c.coefficients[0], c.coefficients[1], c.coefficients[2], c.coefficients[3], c.coefficients[4] };
}

/** The five normalised coefficients the framework makes from raw (b0 b1 b2 a0 a1 a2) values. */
inline std::array<float, 5> normalised (const std::array<float, 6>& raw)
{
    return coefficientsOf (juce::dsp::IIR::Coefficients<float> (raw));
}

/** True when two coefficient sets agree within a relative tolerance. */
inline bool closeCoefficients (const std::array<float, 5>& a, const std::array<float, 5>& b, float tolerance)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs (a[i] - b[i]) > tolerance * juce::jmax (1.0f, std::abs (b[i])))
            return false;

    return true;
}

/** Runs a processor's process over a buffer as a replacing context. */
template <typename Processor>
void processBuffer (Processor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::dsp::AudioBlock<float> block (buffer);
    processor.process (juce::dsp::ProcessContextReplacing<float> (block));
}
} // namespace zentara::test
