#pragma once

namespace qrn
{
/**
    A juce::Label::Listener that forwards the three label events to function
    members (each does nothing until its owner assigns it) and removes itself
    from every label it listens to when it is destroyed; a label destroyed first
    is skipped. Message thread only.
*/
class LabelListenerCallback : public juce::Label::Listener
{
public:
    LabelListenerCallback() = default;
    ~LabelListenerCallback() override;

    /** Listens to the label from now on. */
    void addAsListenerTo (juce::Label& label);

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;

    std::function<void (juce::Label*)> labelTextChangedFn = [] (juce::Label*) {};
    std::function<void (juce::Label*, juce::TextEditor&)> editorShownFn = [] (juce::Label*, juce::TextEditor&) {};
    std::function<void (juce::Label*, juce::TextEditor&)> editorHiddenFn = [] (juce::Label*, juce::TextEditor&) {};

private:
    std::vector<juce::Component::SafePointer<juce::Label>> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelListenerCallback)
};
} // namespace qrn
