#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace zentara::test
{
/** A processor that does nothing but own a parameter tree built from a layout, so
    parameters are registered with a real processor, as a plug-in registers them.
    Header-only: the host tests and the benchmarks include it without the test
    support library.
*/
class BareProcessor : public juce::AudioProcessor
{
public:
    BareProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout,
                   const juce::Identifier& treeType,
                   const BusesProperties& buses = {})
        : juce::AudioProcessor (buses),
          parameters (*this, nullptr, treeType, std::move (layout))
    {
    }

    /** Stereo in and out, as the plug-in's own buses. */
    static BusesProperties stereoBuses()
    {
        return BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                .withOutput ("Output", juce::AudioChannelSet::stereo());
    }

    /** The parameter with that ID; it must exist. */
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = parameters.getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    /** The parameter at a registration index; it must be a ranged one. */
    juce::RangedAudioParameter& parameterAt (int index)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (getParameters()[index]);
        jassert (p != nullptr);
        return *p;
    }

    /** Sets a parameter to a plain value as a host does: listeners hear it on this thread. */
    void set (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    /** The parameter's plain value. */
    float get (const juce::String& id) const
    {
        return parameters.getRawParameterValue (id)->load();
    }

    const juce::String getName() const override { return "BareProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};
} // namespace zentara::test
