#pragma once

#include <qrn_tools/qrn_tools.h>

#include <mutex>

namespace zentara::test
{
/** A minimal processor with a real parameter tree for the attachment and
    callback tests:
      - "gain": -100 … 18, continuous, default 0
      - "steps": 0 … 10 in steps of 1, default 2
      - "switch": 0 … 1, continuous, default 0 (for button thresholds) */
class TestParameterProcessor : public juce::AudioProcessor
{
public:
    TestParameterProcessor()
        : state (*this, nullptr, "TEST", createLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                 juce::NormalisableRange<float> (-100.0f, 18.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "steps", 1 }, "Steps",
                                                                 juce::NormalisableRange<float> (0.0f, 10.0f, 1.0f), 2.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "switch", 1 }, "Switch",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        return layout;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = state.getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    /** Sets a value in the parameter's own units, notifying listeners and host. */
    void setFromHost (const juce::String& id, float valueInUnits)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (valueInUnits));
    }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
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

    juce::AudioProcessorValueTreeState state;
};

/** Records what a host sees of the processor's parameters: changes and gestures,
    from any thread. */
class HostRecorder : public juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        begin,
        set,
        end
    };

    struct Event
    {
        Kind kind;
        int index;
        float value;
    };

    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    std::vector<Event> events() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return recorded;
    }

    int count (Kind kind) const
    {
        const auto all = events();
        return (int) std::count_if (all.begin(), all.end(), [kind] (const Event& e) { return e.kind == kind; });
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.clear();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override { add ({ Kind::set, index, newValue }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ({ Kind::begin, index, 0.0f }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ({ Kind::end, index, 0.0f }); }

private:
    void add (Event e)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.push_back (e);
    }

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::vector<Event> recorded;
};
} // namespace zentara::test
