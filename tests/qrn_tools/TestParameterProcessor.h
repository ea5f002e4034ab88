/*
 * Provides two test fixtures: a processor with three float parameters taken from a static layout,
 * and a listener that logs the host-facing parameter notifications of any processor. HostRecorder
 * attaches itself in its constructor and detaches in its destructor, so it must not outlive the
 * processor it holds by reference. Every notification appends an Event under a mutex, and readers
 * get a copy of the log. Tests can therefore inspect it while other threads are still posting
 * events.
 */
#pragma once

#include <qrn_tools/qrn_tools.h>

#include "BareProcessor.h"

#include <mutex>

namespace zentara::test
{
/** A minimal processor with a real parameter tree for the attachment and
    callback tests:
      - "gain": -100 … 18, continuous, default 0
      - "steps": 0 … 10 in steps of 1, default 2
      - "switch": 0 … 1, continuous, default 0 (for button thresholds) */
class TestParameterProcessor : public BareProcessor
{
public:
    // createLayout is static so the layout can be built before the object exists and handed to the
    // base constructor.
    TestParameterProcessor() : BareProcessor (createLayout(), "TEST") {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Gain has no interval, so any value in the range is allowed; its default 0 sits at 100 /
        // 118, about 0.847, of the normalised range.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                 juce::NormalisableRange<float> (-100.0f, 18.0f), 0.0f));
        // The interval of 1 snaps values to whole numbers; the default 2 normalises to 2 / 10 =
        // 0.2.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "steps", 1 }, "Steps",
                                                                 juce::NormalisableRange<float> (0.0f, 10.0f, 1.0f), 2.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "switch", 1 }, "Switch",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        return layout;
    }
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

    // The processor reference is stored and used again in the destructor to detach.
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    // Returns a copy taken under the lock, so the caller can iterate freely while callbacks keep
    // appending.
    std::vector<Event> events() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return recorded;
    }

    // Counts over one snapshot; events recorded after the copy is taken are not included.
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
    // Gesture callbacks carry no value, so begin and end events store 0.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ({ Kind::begin, index, 0.0f }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ({ Kind::end, index, 0.0f }); }

private:
    void add (Event e)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.push_back (e);
    }

    juce::AudioProcessor& processor;
    // Mutable so the const readers can lock it.
    mutable std::mutex mutex;
    std::vector<Event> recorded;
};
} // namespace zentara::test
