#pragma once

#include <qrn_tools/qrn_tools.h>

#include "BandPassSoloFilter.h"
#include "BufferAnalyzer.h"
#include "NoteFilter.h"
#include "ParameterLayout.h"
#include "PluginIdentifiers.h"

/**
    Zentara's audio processor: the 765 parameters, the non-parameter state
    "PluginState", and the audio chain

        input gain → input mid/side → (inverted dry copy) → input spectrum →
        108 note bands, or the solo band-pass of one band → difference mode →
        output mid/side → output gain → output spectrum.

    Threads: the host's audio thread runs processBlock, which takes no lock of its
    own and allocates nothing; parameter and state-tree listeners (any thread)
    only store atomics; the state hooks may run on any thread and are serialised
    against each other and against writers of "PluginState" by
    getPluginStateLock(). Listeners of "PluginState" hear of a restore on the message
    thread, under that lock like every other change of the tree; a restore on another
    thread has released the lock by then.
*/
class ZuboAudioProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorValueTreeState::Listener,
                           public qrn::PluginWithDebugger,
                           public qrn::ValueTreeListener
{
public:
    ZuboAudioProcessor();
    ~ZuboAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** The frequency of band i (0 .. 107) for a tuning of A4 = tuning Hz. */
    static float noteFrequency (int bandIndex, float tuning) noexcept;

    /** A gain in dB as a linear factor; -100 dB and below is silence. */
    static float gainFromDecibels (float decibels) noexcept;

    /** setStateInformation for callers that must know the outcome (preset loading):
        false, with nothing changed, when the bytes are not a saved state of this
        plug-in (not the binary form, or another root tag); otherwise restores and
        returns true. */
    bool restoreStateInformation (const void* data, int sizeInBytes);

    /** Tells its listeners, on the message thread, that a restore has replaced
        "PluginState" (after the restored tree's own notifications). Message thread only. */
    juce::ChangeBroadcaster& getStateRestoreBroadcaster() noexcept { return *restoreBroadcaster; }

    /** Held by whoever reads, replaces or writes "PluginState" off the audio thread. */
    juce::CriticalSection& getPluginStateLock() noexcept { return *pluginStateLock; }

    /** Name of the plug-in's only program. Hosts and validators expect a non-empty one. */
    static constexpr const char* defaultProgramName = "Default";

    /** Root tag of a saved state. */
    static constexpr const char* stateRootTag = "ztaState";

    juce::ValueTree pluginState;
    juce::AudioProcessorValueTreeState parameters;
    qrn::QRNApplicationProperties settings;
    std::vector<juce::String> noteNames;
    BandPassSoloFilter soloFilter;
    bool soloActive = false;
    std::atomic<bool> soloOn { false };
    std::atomic<int> soloNote { 8 };
    BufferAnalyzer analyzer;
    std::atomic<float> tuneFrequency { 440.0f };
    juce::OwnedArray<NoteFilter> noteFilters;
    qrn::GainProcessor<float, true> inputGainStage;
    qrn::GainProcessor<float, true> outputGainStage;
    bool differenceActive = false;
    bool differenceTarget = false;
    std::atomic<bool> differenceRequested { false };
    juce::AudioBuffer<float> dryBuffer;
    bool msEncodeInValue = false;
    bool msEncodeOutValue = false;
    qrn::MidSideEncoder<true> inputMidSide;
    qrn::MidSideEncoder<true> outputMidSide;
    juce::AudioBuffer<float> soloBuffer;
    float soloGain = 1.0f;

private:
    void prepareStages (double sampleRate, int maximumBlockSize, int numChannels, bool includeHostStages);
    void retuneBands (float tuning) noexcept;
    void processChunk (juce::AudioBuffer<float>& block, int numOutputChannels, bool feedAnalyses) noexcept;
    void processSoloPath (juce::AudioBuffer<float>& block, int bandIndex, int numChannels, int numSamples) noexcept;
    void applyMidSideRequests() noexcept;
    void applyRestoredPluginState(); // with pluginStateLock held
    /** Restores a parsed state (nothing when it is null or not this plug-in's), then tells
        the listeners. */
    void restoreState (const juce::XmlElement* xml);
    void notifyRestoredState (const juce::ValueTree& restored);

    // Shared with notifications still queued for the message thread when the processor goes.
    const std::shared_ptr<juce::CriticalSection> pluginStateLock = std::make_shared<juce::CriticalSection>();
    const std::shared_ptr<juce::ChangeBroadcaster> restoreBroadcaster = std::make_shared<juce::ChangeBroadcaster>();
    int preparedBlockSize = 128;

    // Identifiers compared on the audio thread under automation, built once.
    const juce::String inputGainId { "inputGain" }, outputGainId { "outputGain" }, tuneFreqId { "tuneFreq" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZuboAudioProcessor)
};
