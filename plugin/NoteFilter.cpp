#include "NoteFilter.h"

#include "ParameterLayout.h"

#include <complex>
#include <thread>

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

constexpr float minusInfinityDb = -100.0f;
constexpr float lowestDynamicGain = 5.0e-5f;
constexpr float highestDynamicGain = 9999.0f;

inline float decibelsToGain (float decibels) noexcept
{
    return juce::Decibels::decibelsToGain (decibels, minusInfinityDb);
}

inline float gainToDecibels (float gainFactor) noexcept
{
    return juce::Decibels::gainToDecibels (gainFactor, minusInfinityDb);
}

// A gain this close to unity (0.0009 dB) leaves the bell flat: the end of a ramp to unity,
// whose float steps may land a few rounding errors off.
inline bool isUnityGain (float gainFactor) noexcept
{
    return std::abs (gainFactor - 1.0f) <= 1.0e-4f;
}

// The bell's gain factor must be positive; every gain a band can reach is far above this.
inline float bellGain (float gainFactor) noexcept
{
    return juce::jmax (gainFactor, lowestDynamicGain);
}
} // namespace

//==============================================================================
NoteFilter::MagnitudeCurve::MagnitudeCurve (const std::vector<double>& frequenciesToUse)
    : frequencies (frequenciesToUse),
      values ((size_t) numPlotPoints, 1.0)
{
}

void NoteFilter::MagnitudeCurve::publish (const float* coefficients, double sampleRate) noexcept
{
    // Sequence lock, single writer: odd while the values change, so a reader that saw an
    // odd count or a different count afterwards reads again. The writer never waits.
    const auto sequence = publishedSequence.load (std::memory_order_relaxed);
    publishedSequence.store (sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (size_t i = 0; i < publishedCoefficients.size(); ++i)
        publishedCoefficients[i].store (coefficients[i], std::memory_order_relaxed);

    publishedRate.store (sampleRate, std::memory_order_relaxed);
    publishedSequence.store (sequence + 2, std::memory_order_release);
}

bool NoteFilter::MagnitudeCurve::readPublished (std::array<float, 5>& coefficients, double& rate, std::uint32_t& sequence) const noexcept
{
    // The writer is the audio thread, which finishes a publication within nanoseconds
    // unless it is pre-empted; after a bounded number of tries the old curve stands.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto before = publishedSequence.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
        {
            std::this_thread::yield();
            continue;
        }

        for (size_t i = 0; i < coefficients.size(); ++i)
            coefficients[i] = publishedCoefficients[i].load (std::memory_order_relaxed);

        rate = publishedRate.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);

        if (publishedSequence.load (std::memory_order_relaxed) == before)
        {
            sequence = before;
            return true;
        }
    }

    return false;
}

const std::vector<double>& NoteFilter::MagnitudeCurve::get() const
{
    if (publishedSequence.load (std::memory_order_acquire) == valuesSequence)
        return values;

    std::array<float, 5> coefficients {};
    double rate = 0.0;
    std::uint32_t sequence = 0;

    if (readPublished (coefficients, rate, sequence) && sequence != valuesSequence)
    {
        for (size_t j = 0; j < values.size(); ++j)
            values[j] = magnitudeAt (coefficients, frequencies[j], rate);

        valuesSequence = sequence;
    }

    return values;
}

double NoteFilter::MagnitudeCurve::magnitudeAt (const std::array<float, 5>& c, double frequency, double sampleRate) noexcept
{
    // The framework's evaluation for a second-order filter, without its assertion that the
    // frequency lies below half the rate (the plot reaches 19.6 kHz at every rate).
    constexpr std::complex<double> j (0, 1);
    const auto jw = std::exp (-juce::MathConstants<double>::twoPi * frequency * j / sampleRate);

    std::complex<double> numerator = 0.0, factor = 1.0;

    for (size_t n = 0; n <= 2; ++n)
    {
        numerator += static_cast<double> (c[n]) * factor;
        factor *= jw;
    }

    std::complex<double> denominator = 1.0;
    factor = jw;

    for (size_t n = 3; n <= 4; ++n)
    {
        denominator += static_cast<double> (c[n]) * factor;
        factor *= jw;
    }

    return std::abs (numerator / denominator);
}

//==============================================================================
std::vector<double> NoteFilter::makePlotFrequencies()
{
    std::vector<double> result ((size_t) numPlotPoints);

    for (size_t j = 0; j < result.size(); ++j)
        result[j] = 10.0 * std::pow (2.0, (double) j / 36.477099094325574);

    return result;
}

NoteFilter::NoteFilter (bool startBypassed, juce::AudioProcessorValueTreeState& tree)
    : plotFrequencies (makePlotFrequencies()),
      magnitudes (plotFrequencies),
      bypassRequested (startBypassed),
      bypassed (startBypassed),
      detector (tree),
      parameterTree (tree)
{
    for (int i = 0; i < maxChannels; ++i)
    {
        gainSmoothers.add (new AtomicSmoother())->initialise (1.0f, smoothingSteps);
        frequencySmoothers.add (new AtomicSmoother())->initialise (440.0f, smoothingSteps);
        qSmoothers.add (new AtomicSmoother())->initialise (1.0f, smoothingSteps);

        // Second-order coefficients from the start, so the filter never resizes its state
        // (which would allocate) once processing runs.
        const auto initial = ArrayCoefficients::makePeakFilter (sampleRate, 440.0f, 1.0f, 1.0f);
        filters.add (new juce::dsp::IIR::Filter<float> (new juce::dsp::IIR::Coefficients<float> (initial)));
    }
}

NoteFilter::~NoteFilter()
{
    stopListening();
}

void NoteFilter::listenTo (const juce::String& parameterID)
{
    parameterTree.addParameterListener (parameterID, this);
    listenedIds.add (parameterID);
}

void NoteFilter::stopListening()
{
    for (auto& id : listenedIds)
        parameterTree.removeParameterListener (id, this);

    listenedIds.clear();
}

//==============================================================================
void NoteFilter::setupForNote (const juce::String& suffix)
{
    stopListening();

    noteSuffix = suffix;
    filterFreqId = filterFreqID + suffix;
    filterQId = filterQID + suffix;
    filterGainId = filterGainID + suffix;
    filterEnableId = filterEnableID + suffix;
    tuneFreqId = "tuneFreq";

    for (auto* id : { &filterFreqId, &filterQId, &filterGainId, &filterEnableId, &tuneFreqId })
        listenTo (*id);

    auto valueOf = [this] (const juce::String& id, float fallback)
    {
        auto* value = parameterTree.getRawParameterValue (id);
        return value != nullptr ? value->load() : fallback;
    };

    frequency.store (valueOf (filterFreqId, frequency.load()));
    qFactor.store (valueOf (filterQId, qFactor.load()));
    gain.store (decibelsToGain (valueOf (filterGainId, gainToDecibels (gain.load()))));
    if (auto* enable = parameterTree.getRawParameterValue (filterEnableId))
        bypassRequested.store (enable->load() == 0.0f);

    postToAll (frequencySmoothers, frequency.load());
    postToAll (qSmoothers, qFactor.load());
    postToAll (gainSmoothers, gain.load());

    detector.setupForNote (suffix);
    needsUpdate.store (true);
}

void NoteFilter::setCentreFrequency (float newFrequency) noexcept
{
    storeAndPostToAll (frequency, frequencySmoothers, newFrequency);

    needsUpdate.store (true);
}

void NoteFilter::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The identifiers were built at set-up: this may run on the audio thread (host
    // automation inside the process call) and must not build strings.
    if (parameterID == filterGainId)
    {
        const auto newGain = decibelsToGain (newValue);
        gain.store (newGain);
        postGain (newGain);
    }
    else if (parameterID == filterEnableId)
    {
        // The ramps to and from unity are started by the audio thread when it sees this
        // (process()): started here, they would race with its own posts of dynamic gains.
        bypassRequested.store (newValue == 0.0f);
    }
    else if (parameterID == tuneFreqId)
    {
        // The owner moves the centre; the band only notes that an update is due.
    }
    else if (! storeCentreOrQ (parameterID, filterFreqId, filterQId, newValue))
    {
        return;
    }

    needsUpdate.store (true);
}

void NoteFilter::postGain (float newGain) noexcept
{
    postToAll (gainSmoothers, newGain);
}

float NoteFilter::dynamicGainFor (float staticGain, float changeInDb) noexcept
{
    const auto moved = decibelsToGain (gainToDecibels (staticGain) + changeInDb);

    if (moved < lowestDynamicGain)
        return lowestDynamicGain;

    return juce::jmin (moved, highestDynamicGain);
}

//==============================================================================
void NoteFilter::initialiseSmoothers() noexcept
{
    for (int i = 0; i < maxChannels; ++i)
    {
        gainSmoothers.getUnchecked (i)->initialise (gain.load(), smoothingSteps);
        frequencySmoothers.getUnchecked (i)->initialise (frequency.load(), smoothingSteps);
        qSmoothers.getUnchecked (i)->initialise (qFactor.load(), smoothingSteps);
    }

    // A listener that stored a new value while the smoothers were re-initialised still
    // gets its ramp: the stored values are posted again (the same value changes nothing).
    postToAll (gainSmoothers, gain.load());
    postToAll (frequencySmoothers, frequency.load());
    postToAll (qSmoothers, qFactor.load());
}

void NoteFilter::publishCoefficients (int channel) noexcept
{
    magnitudes.publish (filters.getUnchecked (channel)->coefficients->getRawCoefficients(), sampleRate);
}

void NoteFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The detector listens where the band sits.
    detector.followBand (frequency.load(), qFactor.load());
    detector.prepare (spec);

    setRateAndChannels (spec);

    const auto g = bellGain (gain.load());
    gainAtUnity = numChannels == 0 || isUnityGain (g);
    switchOnFromUnity = bypassRequested.load();

    installOnEveryChannel (ArrayCoefficients::makePeakFilter (sampleRate, limitBelowNyquist (frequency.load(), sampleRate), qFactor.load(), g));
}

bool NoteFilter::storeCentreOrQ (const juce::String& parameterID, const juce::String& centreId, const juce::String& qId, float newValue) noexcept
{
    if (parameterID == centreId)
        storeAndPostToAll (frequency, frequencySmoothers, newValue);
    else if (parameterID == qId)
        storeAndPostToAll (qFactor, qSmoothers, newValue);
    else
        return false;

    return true;
}

void NoteFilter::setRateAndChannels (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    numChannels = juce::jmin ((int) spec.numChannels, maxChannels);
    initialiseSmoothers();
}

void NoteFilter::installOnEveryChannel (const std::array<float, 6>& coefficients) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto& filter = *filters.getUnchecked (c);
        *filter.coefficients = coefficients;
        filter.reset();
    }

    if (numChannels > 0)
        publishCoefficients (0);
}

void NoteFilter::filterEveryChannel (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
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

bool NoteFilter::beginUpdate() noexcept
{
    if (! needsUpdate.load())
        return false;

    // Cleared before the smoothers are read: a change posted from here on raises it again
    // and is not lost.
    needsUpdate.store (false);

    if (numChannels == 0)
    {
        needsUpdate.store (true);
        return false;
    }

    return true;
}

void NoteFilter::finishUpdate() noexcept
{
    const auto last = numChannels - 1;
    publishCoefficients (last);

    if (frequencySmoothers.getUnchecked (last)->isSmoothing()
        || qSmoothers.getUnchecked (last)->isSmoothing()
        || gainSmoothers.getUnchecked (last)->isSmoothing())
        needsUpdate.store (true);
}

void NoteFilter::forwardCentreToDetector() noexcept
{
    if (needsUpdate.load())
        detector.followBand (frequency.load(), qFactor.load());
}

void NoteFilter::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    reachStep (ProcessStep::start);

    // The audio thread is the only writer of `bypassed`; the switch is read once per call.
    const auto requested = bypassRequested.load();
    auto bypassAfterThisBlock = false;

    if (bypassed.load())
    {
        if (requested)
            return;

        // On: this block passes untouched, the next starts from clear states and the gain
        // ramps from unity.
        reset();

        for (auto* smoother : gainSmoothers)
        {
            if (switchOnFromUnity)
                smoother->reset (1.0f);

            smoother->post (gain.load());
        }

        switchOnFromUnity = true;
        switchingOff = false;
        needsUpdate.store (true);
        bypassed.store (false);
        reachStep (ProcessStep::end);
        return;
    }

    if (requested)
    {
        // Off: the gain ramps from where it is to unity; once it is there, one more block is
        // filtered (at unity) and the bypass starts. Unity is posted again in every call, so a
        // gain change arriving meanwhile cannot turn the ramp away.
        switchingOff = true;
        bypassAfterThisBlock = gainAtUnity;

        if (! bypassAfterThisBlock)
        {
            postGain (1.0f);
            needsUpdate.store (true);
        }
    }
    else if (switchingOff)
    {
        // On again before the bypass started: back to the band's gain from where the ramp is.
        switchingOff = false;
        postGain (gain.load());
        needsUpdate.store (true);
    }

    reachStep (ProcessStep::afterSwitch);

    forwardCentreToDetector();
    const auto detection = detector.detectBlock (context.getInputBlock());

    reachStep (ProcessStep::afterDetection);

    if (! requested && detection.reported)
    {
        // The change applies to the static gain and reaches the filter over the smoothing.
        postGain (dynamicGainFor (gain.load(), detection.change));
        needsUpdate.store (true);
    }

    reachStep (ProcessStep::afterGainPost);

    // The block that starts the bypass keeps the unity coefficients it has.
    if (! bypassAfterThisBlock)
        updateFilter();

    reachStep (ProcessStep::afterUpdate);

    filterEveryChannel (context);

    detector.snapFiltersToZero();

    if (bypassAfterThisBlock)
    {
        switchingOff = false;
        bypassed.store (true);
    }

    reachStep (ProcessStep::end);
}

void NoteFilter::updateFilter()
{
    if (! beginUpdate())
        return;

    std::array<float, 3> firstValues {};
    std::array<float, 6> firstCoefficients {};
    auto unity = true;

    for (int c = 0; c < numChannels; ++c)
    {
        const std::array<float, 3> values { frequencySmoothers.getUnchecked (c)->getNextValue(),
                                            qSmoothers.getUnchecked (c)->getNextValue(),
                                            gainSmoothers.getUnchecked (c)->getNextValue() };

        unity = unity && isUnityGain (values[2]) && ! gainSmoothers.getUnchecked (c)->isSmoothing();

        // The channels' smoothers hear the same posts: a channel that sits where the first
        // does takes its coefficients without computing them again.
        if (c == 0 || values != firstValues)
        {
            const auto made = ArrayCoefficients::makePeakFilter (sampleRate, limitBelowNyquist (values[0], sampleRate), values[1], bellGain (values[2]));

            if (c == 0)
            {
                firstValues = values;
                firstCoefficients = made;
            }

            *filters.getUnchecked (c)->coefficients = made;
        }
        else
        {
            *filters.getUnchecked (c)->coefficients = firstCoefficients;
        }
    }

    gainAtUnity = unity;
    finishUpdate();
}

void NoteFilter::processForDynamics (const juce::dsp::ProcessContextReplacing<float>& context)
{
    const auto& block = context.getInputBlock();

    if (block.getNumSamples() == 0)
    {
        dynamicGain.store (gain.load());
        return;
    }

    forwardCentreToDetector();
    const auto detection = detector.detectBlock (block);

    if (detection.reported)
    {
        needsUpdate.store (true);
        dynamicGain.store (dynamicGainFor (gain.load(), detection.change));
    }
    else
    {
        dynamicGain.store (gain.load());
    }

    detector.snapFiltersToZero();
}

void NoteFilter::reset()
{
    for (int c = 0; c < numChannels; ++c)
        filters.getUnchecked (c)->reset();
}
