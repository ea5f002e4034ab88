#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "AtomicSmoother.h"

#include <array>

/** Keeps a filter's centre frequency below half the sample rate, where the band-pass and the
    bell lose their stability (the parameters reach 20 kHz, above half of 32 or 22.05 kHz).
*/
inline float limitBelowNyquist (float frequency, double sampleRate) noexcept
{
    return juce::jmin (frequency, (float) (0.49 * sampleRate));
}

/**
    The side-chain of one note band: a band-pass per channel over the band's input, the
    per-sample peak level in dB, the comparison with the band's threshold and the
    compressor law that turns the level into a gain change in dB.

    The detector listens where its band sits: the band hands it its centre frequency and Q
    (followBand()), and a change glides over a ramp of 5 ms, the band-pass coefficients
    being recomputed at most once per block while the ramp runs.

    Listeners (any thread) only store atomics and post to smoothers. The smoothers and
    filters exist for the largest channel count from construction on, so a listener never
    meets an object that prepare() replaces. Nothing here locks or allocates while
    processing.
*/
class BandpassDetector : public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Channels the detector can serve; a preparation with more processes only these. */
    static constexpr int maxChannels = 8;

    /** What a block's detection hands to the band: whether any sample was reported and
        the block's folded change in dB (1.0 when nothing was reported).
    */
    struct BlockResult
    {
        bool reported = false;
        float change = 1.0f;
    };

    /** Creates the detector of a band that listens to the given parameter tree. */
    explicit BandpassDetector (juce::AudioProcessorValueTreeState& parameterTree);

    /** Stops listening to the parameter tree. */
    ~BandpassDetector() override;

    /** The owner's set-up, once, right after the band's: takes the band's note suffix,
        listens to its "filterFreq", "filterQ", "filterDynamic", "threshold" and "ratio"
        and loads their current values. Message thread, before processing.
    */
    void setupForNote (const juce::String& suffix);

    /** Stores a new value of one of the band's dynamic parameters. Any thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Sets the centre and Q the band-pass heads for (the band's own). Any thread; the
        change reaches the coefficients over the 5 ms ramp while detection runs.
    */
    void followBand (float centreFrequency, float q) noexcept;

    /** Sets the rate, channel count and ramps and installs the band-pass coefficients at the
        stored centre and Q; filter states start at zero. Never while processing.
    */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** One sample of the detection: true when the band must take this sample into its
        dynamic gain (then call getGainChange()). Called for every sample of a block in
        order; at sample 0 the band-pass first moves along its centre ramp.
    */
    bool processSample (const juce::dsp::ProcessContextReplacing<float>& context, size_t sampleIndex) noexcept;

    /** The gain change in dB of the sample just reported. */
    float getGainChange() noexcept;

    /** Runs a whole block's detection and folds the reports as the band does: the same
        decisions, changes and states as processSample() and getGainChange() over every
        sample, with the parameters taken once at the block's start. Audio thread.
    */
    BlockResult detectBlock (const juce::dsp::AudioBlock<const float>& block) noexcept;

    /** Sets every band-pass state value within +-1e-8 to zero. Call after each block. */
    void snapFiltersToZero() noexcept;

    /** The band's folding of one report into a block's change: reductions keep the deepest,
        boosts above 1 dB keep the largest, anything else folds in as a minimum.
    */
    static float foldChange (float blockChange, float change) noexcept;

    /** The compressor law: the change in dB for a level above or at a threshold. */
    static float gainChangeFor (float levelInDb, float thresholdInDb, float ratioValue) noexcept;

    /** The level of the last detected sample in dB (floor -100). */
    float getLevelDb() const noexcept { return levelDb; }

    /** True while detection runs (it follows `dynamicEnabled` on the audio thread). */
    bool isActive() const noexcept { return dynamicActive; }

    /** The band-pass coefficients of a channel, normalised as the framework stores them:
        b0, b1, b2, a1, a2 (a0 = 1).
    */
    std::array<float, 5> getCoefficients (int channel) const noexcept
    {
        return filters[(size_t) channel].coefficients;
    }

    /** Centre of the band-pass in Hz, Q, threshold in dB, ratio (10 and above limits) and
        the band's dynamic switch; written by listeners and the band, read by the audio thread.
    */
    std::atomic<float> frequency { 200.0f };
    std::atomic<float> qFactor { 0.67f };
    std::atomic<float> threshold { -50.0f };
    std::atomic<float> ratio { 2.0f };
    std::atomic<bool> dynamicEnabled { false };

private:
    /** One channel's second-order band-pass, transposed direct form II: the same arithmetic,
        in the same order, as juce::dsp::IIR::Filter's. Kept by value so the block loop holds
        both channels' states in registers.
    */
    struct BandPass
    {
        std::array<float, 5> coefficients {};
        float state1 = 0.0f, state2 = 0.0f;

        void setCoefficients (const std::array<float, 6>& raw) noexcept;
        void reset() noexcept { state1 = state2 = 0.0f; }
        void snapToZero() noexcept;

        float processSample (float input) noexcept
        {
            const auto output = (coefficients[0] * input) + state1;
            state1 = (coefficients[1] * input) - (coefficients[3] * output) + state2;
            state2 = (coefficients[2] * input) - (coefficients[4] * output);
            return output;
        }
    };

    template <typename PeakOfSample>
    void scanBlock (size_t numSamples, float thresholdInDb, float ratioValue, BlockResult& result, PeakOfSample&& peakOfSampleAt) noexcept;

    bool isAbove (float peak) const noexcept;
    void setThresholdForBlock (float thresholdInDb) noexcept;
    void moveCentre (int numSamples) noexcept;
    float peakOfSample (const juce::dsp::AudioBlock<const float>& block, int numActiveChannels, size_t sampleIndex) noexcept;
    void stopListening();

    juce::AudioProcessorValueTreeState& parameterTree;

    double sampleRate = 44100.0;
    int numChannels = 2;
    float levelDb = 0.0f;
    bool wasAbove = false;
    bool dynamicActive = false;
    juce::String noteSuffix;

    juce::OwnedArray<AtomicSmoother> frequencySmoothers;
    juce::OwnedArray<AtomicSmoother> qSmoothers;
    std::array<BandPass, maxChannels> filters;
    float coefficientFrequency[maxChannels] {};
    float coefficientQ[maxChannels] {};

    // Linear bounds around the threshold for the block: peaks outside them are decided
    // without a logarithm; only those in between take the exact dB comparison.
    enum class ThresholdMode { compare, everySample, never };
    ThresholdMode thresholdMode = ThresholdMode::compare;
    float blockThreshold = 0.0f;
    float surelyBelow = 0.0f;
    float surelyAbove = 0.0f;

    // Identifiers compared by parameterChanged, built once at set-up.
    juce::String filterFreqId, filterQId, filterDynamicId, thresholdId, ratioId;
    juce::StringArray listenedIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandpassDetector)
};
