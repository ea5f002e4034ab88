#include "BandPassDetector.h"

#include "ParameterLayout.h"

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

constexpr float levelFloorDb = -100.0f;

// The peak level in dB, -100 for silence.
inline float toDecibels (float peak) noexcept
{
    return juce::Decibels::gainToDecibels (peak, levelFloorDb);
}

// Ramps of 5 ms, whole samples.
inline int rampSteps (double sampleRate) noexcept
{
    return (int) (sampleRate * 0.005);
}
} // namespace

//==============================================================================
void BandpassDetector::BandPass::setCoefficients (const std::array<float, 6>& raw) noexcept
{
    // Normalised by a0 exactly as the framework's coefficient objects are.
    const auto a0 = raw[3];
    const auto a0Inverse = a0 != 0.0f ? 1.0f / a0 : 0.0f;
    coefficients = { raw[0] * a0Inverse, raw[1] * a0Inverse, raw[2] * a0Inverse, raw[4] * a0Inverse, raw[5] * a0Inverse };
}

void BandpassDetector::BandPass::snapToZero() noexcept
{
    // Done here rather than left to denormal flushing, which not every caller has on.
    if (! (state1 < -1.0e-8f || state1 > 1.0e-8f))
        state1 = 0.0f;

    if (! (state2 < -1.0e-8f || state2 > 1.0e-8f))
        state2 = 0.0f;
}

//==============================================================================
BandpassDetector::BandpassDetector (juce::AudioProcessorValueTreeState& tree)
    : parameterTree (tree)
{
    for (int i = 0; i < maxChannels; ++i)
    {
        frequencySmoothers.add (new AtomicSmoother())->initialise (440.0f, rampSteps (sampleRate));
        qSmoothers.add (new AtomicSmoother())->initialise (1.0f, rampSteps (sampleRate));

        filters[(size_t) i].setCoefficients (ArrayCoefficients::makeBandPass (sampleRate, frequency.load(), qFactor.load()));
        coefficientFrequency[i] = frequency.load();
        coefficientQ[i] = qFactor.load();
    }
}

BandpassDetector::~BandpassDetector()
{
    stopListening();
}

void BandpassDetector::stopListening()
{
    for (auto& id : listenedIds)
        parameterTree.removeParameterListener (id, this);

    listenedIds.clear();
}

//==============================================================================
void BandpassDetector::setupForNote (const juce::String& suffix)
{
    stopListening();

    noteSuffix = suffix;
    filterFreqId = filterFreqID + suffix;
    filterQId = filterQID + suffix;
    filterDynamicId = filterDynamicID + suffix;
    thresholdId = thresholdID + suffix;
    ratioId = ratioID + suffix;

    for (auto* id : { &filterFreqId, &filterQId, &filterDynamicId, &thresholdId, &ratioId })
    {
        parameterTree.addParameterListener (*id, this);
        listenedIds.add (*id);
    }

    auto load = [this] (const juce::String& id, auto&& use)
    {
        if (auto* value = parameterTree.getRawParameterValue (id))
            use (value->load());
    };

    load (filterFreqId, [this] (float v) { followBand (v, qFactor.load()); });
    load (filterQId, [this] (float v) { followBand (frequency.load(), v); });
    load (filterDynamicId, [this] (float v) { dynamicEnabled.store (v != 0.0f); });
    load (thresholdId, [this] (float v) { threshold.store (v); });
    load (ratioId, [this] (float v) { ratio.store (v); });
}

void BandpassDetector::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The identifiers were built at set-up: this may run on the audio thread (host
    // automation inside the process call) and must not build strings.
    if (parameterID == filterFreqId)
    {
        storeAndPostToAll (frequency, frequencySmoothers, newValue);
    }
    else if (parameterID == filterQId)
    {
        storeAndPostToAll (qFactor, qSmoothers, newValue);
    }
    else if (parameterID == filterDynamicId)
    {
        dynamicEnabled.store (newValue != 0.0f);
    }
    else if (parameterID == thresholdId)
    {
        threshold.store (newValue);
    }
    else if (parameterID == ratioId)
    {
        ratio.store (newValue);
    }
}

void BandpassDetector::followBand (float centreFrequency, float q) noexcept
{
    if (centreFrequency != frequency.load())
    {
        storeAndPostToAll (frequency, frequencySmoothers, centreFrequency);
    }

    if (q != qFactor.load())
    {
        storeAndPostToAll (qFactor, qSmoothers, q);
    }
}

//==============================================================================
void BandpassDetector::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    numChannels = juce::jmin ((int) spec.numChannels, maxChannels);

    const auto steps = rampSteps (sampleRate);
    const auto f = frequency.load();
    const auto q = qFactor.load();

    for (int i = 0; i < maxChannels; ++i)
    {
        frequencySmoothers.getUnchecked (i)->initialise (f, steps);
        qSmoothers.getUnchecked (i)->initialise (q, steps);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& filter = filters[(size_t) c];
        filter.setCoefficients (ArrayCoefficients::makeBandPass (sampleRate, limitBelowNyquist (f, sampleRate), q));
        filter.reset();
        coefficientFrequency[c] = f;
        coefficientQ[c] = q;
    }

    // A listener that stored a new value while the ramps were re-initialised still gets
    // its glide: the stored values are posted again (posting the same value does nothing).
    postToAll (frequencySmoothers, frequency.load());
    postToAll (qSmoothers, qFactor.load());
}

void BandpassDetector::moveCentre (int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto f = frequencySmoothers.getUnchecked (c)->skip (numSamples);
        const auto q = qSmoothers.getUnchecked (c)->skip (numSamples);

        if (f != coefficientFrequency[c] || q != coefficientQ[c])
        {
            // Channels share their ramps: one that sits where the first does takes its values.
            if (c > 0 && f == coefficientFrequency[0] && q == coefficientQ[0])
                filters[(size_t) c].coefficients = filters[0].coefficients;
            else
                filters[(size_t) c].setCoefficients (ArrayCoefficients::makeBandPass (sampleRate, limitBelowNyquist (f, sampleRate), q));

            coefficientFrequency[c] = f;
            coefficientQ[c] = q;
        }
    }
}

float BandpassDetector::peakOfSample (const juce::dsp::AudioBlock<const float>& block, int numActiveChannels, size_t sampleIndex) noexcept
{
    float peak = 0.0f;

    for (int c = 0; c < numActiveChannels; ++c)
    {
        const auto output = filters[(size_t) c].processSample (block.getChannelPointer ((size_t) c)[sampleIndex]);
        peak = juce::jmax (peak, std::abs (output));
    }

    return peak;
}

//==============================================================================
bool BandpassDetector::processSample (const juce::dsp::ProcessContextReplacing<float>& context, size_t sampleIndex) noexcept
{
    const auto enabled = dynamicEnabled.load();

    if (enabled != dynamicActive)
    {
        if (! enabled)
            return true; // the switch-off report; getGainChange() then turns detection off

        dynamicActive = true;
    }
    else if (! enabled)
    {
        return false;
    }

    const auto& block = context.getInputBlock();

    if (sampleIndex == 0)
        moveCentre ((int) block.getNumSamples());

    const auto channels = juce::jmin (numChannels, (int) block.getNumChannels());
    levelDb = toDecibels (peakOfSample (block, channels, sampleIndex));

    const auto above = levelDb > threshold.load();

    if (wasAbove && ! above)
    {
        wasAbove = false;
        return true; // the level has just fallen: one report of no change
    }

    wasAbove = above;
    return above;
}

float BandpassDetector::getGainChange() noexcept
{
    if (! dynamicEnabled.load() && dynamicActive)
    {
        dynamicActive = false;
        return 0.0f;
    }

    return gainChangeFor (levelDb, threshold.load(), ratio.load());
}

float BandpassDetector::gainChangeFor (float levelInDb, float thresholdInDb, float ratioValue) noexcept
{
    const auto excess = thresholdInDb - levelInDb;

    if (! (excess < 0.0f))
        return 0.0f;

    if (ratioValue < 10.0f)
        return (1.0f - 1.0f / ratioValue) * excess;

    return excess; // a ratio of 10 or more limits
}

float BandpassDetector::foldChange (float blockChange, float change) noexcept
{
    if (change < 1.0f)
        return juce::jmin (blockChange, change);

    if (change > 1.0f)
        return juce::jmax (blockChange, change);

    return blockChange;
}

//==============================================================================
void BandpassDetector::setThresholdForBlock (float thresholdInDb) noexcept
{
    blockThreshold = thresholdInDb;

    // Every level is at least -100 dB, so a lower threshold has every sample above it.
    if (thresholdInDb < levelFloorDb)
    {
        thresholdMode = ThresholdMode::everySample;
        return;
    }

    if (! std::isfinite (thresholdInDb))
    {
        thresholdMode = ThresholdMode::never;
        return;
    }

    // 1e-4 of the linear threshold is about 0.0009 dB, far beyond the rounding of the
    // float logarithm, so outside these bounds the dB comparison cannot disagree.
    const auto linear = std::pow (10.0, (double) thresholdInDb / 20.0);
    thresholdMode = ThresholdMode::compare;
    surelyBelow = (float) (linear * (1.0 - 1.0e-4));
    surelyAbove = (float) (linear * (1.0 + 1.0e-4));
}

bool BandpassDetector::isAbove (float peak) const noexcept
{
    if (thresholdMode != ThresholdMode::compare)
        return thresholdMode == ThresholdMode::everySample;

    if (peak >= surelyAbove)
        return true;

    if (! (peak > surelyBelow))
        return false;

    return toDecibels (peak) > blockThreshold;
}

template <typename PeakOfSample>
void BandpassDetector::scanBlock (size_t numSamples, float thresholdInDb, float ratioValue, BlockResult& result, PeakOfSample&& peakOfSampleAt) noexcept
{
    float peak = 0.0f;

    if (ratioValue < 1.0f)
    {
        // Boosts: the fold depends on the order of the changes, so each report takes its own.
        for (size_t s = 0; s < numSamples; ++s)
        {
            peak = peakOfSampleAt (s);

            if (isAbove (peak))
            {
                wasAbove = true;
                result.reported = true;
                result.change = foldChange (result.change, gainChangeFor (toDecibels (peak), thresholdInDb, ratioValue));
            }
            else if (wasAbove)
            {
                wasAbove = false;
                result.reported = true;
                result.change = foldChange (result.change, 0.0f);
            }
        }
    }
    else
    {
        // Reductions only: every change is at most 0 dB and falls with the level, so the
        // block's fold is the change of its loudest reported sample: one logarithm per block.
        float loudest = 0.0f;
        bool anyAbove = false, fell = false;

        for (size_t s = 0; s < numSamples; ++s)
        {
            peak = peakOfSampleAt (s);

            if (isAbove (peak))
            {
                wasAbove = true;
                anyAbove = true;
                loudest = juce::jmax (loudest, peak);
            }
            else if (wasAbove)
            {
                wasAbove = false;
                fell = true;
            }
        }

        result.reported = anyAbove || fell;

        if (fell)
            result.change = foldChange (result.change, 0.0f);

        if (anyAbove)
            result.change = foldChange (result.change, gainChangeFor (toDecibels (loudest), thresholdInDb, ratioValue));
    }

    levelDb = toDecibels (peak);
}

BandpassDetector::BlockResult BandpassDetector::detectBlock (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    BlockResult result;
    const auto numSamples = block.getNumSamples();

    if (numSamples == 0)
        return result;

    const auto enabled = dynamicEnabled.load();

    if (enabled != dynamicActive)
    {
        if (! enabled)
        {
            // The switch-off report at the first sample; the rest of the block is silent.
            dynamicActive = false;
            result.reported = true;
            result.change = foldChange (result.change, 0.0f);
            return result;
        }

        dynamicActive = true;
    }
    else if (! enabled)
    {
        return result;
    }

    moveCentre ((int) numSamples);

    const auto channels = juce::jmin (numChannels, (int) block.getNumChannels());
    const auto thresholdInDb = threshold.load();
    const auto ratioValue = ratio.load();
    setThresholdForBlock (thresholdInDb);

    // Mono and stereo keep their filters in registers for the block; the order of the
    // operations is the per-sample path's, so the results are the same to the bit.
    if (channels == 2)
    {
        auto left = filters[0], right = filters[1];
        const auto* in0 = block.getChannelPointer (0);
        const auto* in1 = block.getChannelPointer (1);

        scanBlock (numSamples, thresholdInDb, ratioValue, result, [&] (size_t s)
        {
            const auto peak = juce::jmax (0.0f, std::abs (left.processSample (in0[s])));
            return juce::jmax (peak, std::abs (right.processSample (in1[s])));
        });

        filters[0] = left;
        filters[1] = right;
    }
    else if (channels == 1)
    {
        auto mono = filters[0];
        const auto* in0 = block.getChannelPointer (0);

        scanBlock (numSamples, thresholdInDb, ratioValue, result, [&] (size_t s)
        {
            return juce::jmax (0.0f, std::abs (mono.processSample (in0[s])));
        });

        filters[0] = mono;
    }
    else
    {
        scanBlock (numSamples, thresholdInDb, ratioValue, result, [&] (size_t s)
        {
            return peakOfSample (block, channels, s);
        });
    }

    return result;
}

void BandpassDetector::snapFiltersToZero() noexcept
{
    for (int c = 0; c < numChannels; ++c)
        filters[(size_t) c].snapToZero();
}
