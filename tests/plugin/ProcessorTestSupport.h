#pragma once

#include "DspTestSupport.h"
#include "PluginProcessor.h"

#include <cmath>
#include <random>

namespace zentara::test
{
/**
    The plug-in's processor as a host holds it: constructed, told its rate and maximum block
    size, prepared, fed host blocks in place, its parameters set through the parameter objects
    (their listeners run on the calling thread, as with host automation).
*/
class HostedProcessor
{
public:
    explicit HostedProcessor (double rate = 48000.0, int maximumBlockSize = 512)
    {
        prepare (rate, maximumBlockSize);
    }

    void prepare (double rate, int maximumBlockSize)
    {
        sampleRate = rate;
        blockSize = maximumBlockSize;
        processor.setRateAndBufferSizeDetails (rate, maximumBlockSize);
        processor.prepareToPlay (rate, maximumBlockSize);
    }

    /** Sets a parameter to a plain value. */
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float get (const juce::String& id) const
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    /** Switches band i on with a gain in dB and a Q; its centre stays on its note. */
    void boostBand (int index, float gainDb, float q = 2.0f)
    {
        const auto suffix = getNoteSuffix (index);
        set (filterQID + suffix, q);
        set (filterGainID + suffix, gainDb);
        set (filterEnableID + suffix, 1.0f);
    }

    /** Writes a property of "PluginState", or of one of its child trees, as the editor would:
        on this thread, under the processor's state lock.
    */
    void setStateProperty (const juce::Identifier& property, const juce::var& value, const juce::Identifier& child = {})
    {
        const juce::ScopedLock lock (processor.getPluginStateLock());
        auto tree = child.isValid() ? processor.pluginState.getChildWithName (child) : processor.pluginState;
        tree.setProperty (property, value, nullptr);
    }

    /** One host block, in place. */
    void process (juce::AudioBuffer<float>& block)
    {
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
    }

    /** A whole signal, in place, as consecutive host blocks of the given size (the prepared
        maximum by default; the last block may be shorter).
    */
    void processInBlocks (juce::AudioBuffer<float>& signal, int size = 0)
    {
        size = size > 0 ? size : blockSize;

        for (int start = 0; start < signal.getNumSamples(); start += size)
        {
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
                                            juce::jmin (size, signal.getNumSamples() - start));
            process (block);
        }
    }

    ZuboAudioProcessor processor;
    double sampleRate = 0.0;
    int blockSize = 0;
};

/** A signal of the given length with a sine of the given frequency and peak on every channel. */
inline juce::AudioBuffer<float> makeSine (double frequency, double rate, int numSamples, float peak = 0.25f, int channels = 2)
{
    juce::AudioBuffer<float> signal (channels, numSamples);
    double phase = 0.0;
    fillSine (signal, frequency, rate, peak, phase);
    return signal;
}

/** Independent uniform noise of the given peak on every channel. */
inline juce::AudioBuffer<float> makeNoise (int numSamples, float peak, unsigned seed, int channels = 2)
{
    juce::AudioBuffer<float> signal (channels, numSamples);
    std::mt19937 random (seed);
    fillNoise (signal, peak, random);
    return signal;
}

inline double rmsOf (const juce::AudioBuffer<float>& signal, int channel, int start, int numSamples)
{
    double sum = 0.0;

    for (int s = start; s < start + numSamples; ++s)
        sum += (double) signal.getSample (channel, s) * signal.getSample (channel, s);

    return std::sqrt (sum / numSamples);
}

/** The level change in dB from input to output on channel 0, over the samples from start on. */
inline double levelChangeDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int start)
{
    const auto length = input.getNumSamples() - start;
    return 20.0 * std::log10 (rmsOf (output, 0, start, length) / rmsOf (input, 0, start, length));
}

/** True when every sample is a normal number or zero: no NaN, infinity or subnormal. */
inline bool allNormalOrZero (const juce::AudioBuffer<float>& signal)
{
    for (int c = 0; c < signal.getNumChannels(); ++c)
        for (int s = 0; s < signal.getNumSamples(); ++s)
        {
            const auto kind = std::fpclassify (signal.getSample (c, s));
            if (kind != FP_NORMAL && kind != FP_ZERO)
                return false;
        }

    return true;
}

/** A copy of part of a signal. */
inline juce::AudioBuffer<float> sliceOf (const juce::AudioBuffer<float>& signal, int start, int numSamples)
{
    juce::AudioBuffer<float> slice (signal.getNumChannels(), numSamples);

    for (int c = 0; c < signal.getNumChannels(); ++c)
        slice.copyFrom (c, 0, signal, c, start, numSamples);

    return slice;
}
} // namespace zentara::test
