/*
 * Forwards each label event to the matching function member and skips one left empty; on
 * destruction it unregisters from the labels it remembers.
 */
namespace qrn
{
LabelListenerCallback::~LabelListenerCallback()
{
    // A label that has been destroyed leaves its SafePointer null.
    for (auto& label : labels)
        if (label != nullptr)
            label->removeListener (this);
}

void LabelListenerCallback::addAsListenerTo (juce::Label& label)
{
    label.addListener (this);
    labels.emplace_back (&label);
}

void LabelListenerCallback::labelTextChanged (juce::Label* label)
{
    // The defaults are no-op lambdas, so this check only matters when an owner assigns an empty
    // function.
    if (labelTextChangedFn != nullptr)
        labelTextChangedFn (label);
}

void LabelListenerCallback::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    if (editorShownFn != nullptr)
        editorShownFn (label, editor);
}

void LabelListenerCallback::editorHidden (juce::Label* label, juce::TextEditor& editor)
{
    if (editorHiddenFn != nullptr)
        editorHiddenFn (label, editor);
}
} // namespace qrn
