/*
 * Holds a parameter value that arrives while a text box is being edited and shows it once the
 * editor closes. SliderTextBoxHold passes each incoming value to hold(), finds the slider's child
 * label on every call and listens to it while it is edited. editorHidden schedules the deferred
 * show, and labelTextChanged drops the held value and schedules sendCommitted. Both deferred steps
 * run through callAsync after the current message and first check a weak reference, so a destroyed
 * object is skipped.
 */
namespace qrn
{
HeldParameterValue::HeldParameterValue (std::function<void (float)> show)
    : showFunction (std::move (show))
{
}

HeldParameterValue::~HeldParameterValue() = default;

bool HeldParameterValue::holdWhileEditing (bool editing, float newValue) noexcept
{
    // The flag follows the current state, so a value that arrives outside editing clears any value
    // held earlier.
    held = editing;

    if (editing)
        value = newValue;

    return editing;
}

void HeldParameterValue::showHeldValue()
{
    if (! held)
        return;

    held = false;

    if (showFunction != nullptr)
        showFunction (value);
}

void HeldParameterValue::showWhenEditorHasClosed (std::function<bool()> isEditing)
{
    if (! held)
        return;

    // Deferred because the framework applies the user's commit after editorHidden; if that commit
    // drops the value, showHeldValue returns early.
    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<HeldParameterValue> (this), isEditing = std::move (isEditing)]
    {
        if (auto* self = weakThis.get())
            if (isEditing == nullptr || ! isEditing())
                self->showHeldValue();
    });
}

//==============================================================================
SliderTextBoxHold::SliderTextBoxHold (juce::Slider& sliderToUse, std::function<void (float)> show, std::function<void()> sendCommitted)
    : slider (sliderToUse),
      held (std::move (show)),
      sendCommittedFunction (std::move (sendCommitted))
{
}

SliderTextBoxHold::~SliderTextBoxHold()
{
    if (auto* textBox = watchedTextBox.getComponent())
        textBox->removeListener (this);
}

juce::Label* SliderTextBoxHold::findTextBox() const
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

bool SliderTextBoxHold::hold (float newValue)
{
    auto* textBox = findTextBox();
    // Only a text box that is open for editing causes a hold; a slider without a text box never
    // holds.
    const auto editing = textBox != nullptr && textBox->isBeingEdited();

    if (editing)
        watch (textBox);

    return held.holdWhileEditing (editing, newValue);
}

void SliderTextBoxHold::watch (juce::Label* textBox)
{
    // Returns early when this label is already watched; otherwise moves the listener from the
    // previous label to this one.
    if (watchedTextBox.getComponent() == textBox)
        return;

    if (auto* previous = watchedTextBox.getComponent())
        previous->removeListener (this);

    watchedTextBox = textBox;
    textBox->addListener (this);
}

void SliderTextBoxHold::editorHidden (juce::Label* textBox, juce::TextEditor&)
{
    held.showWhenEditorHasClosed ([safeBox = juce::Component::SafePointer<juce::Label> (textBox)]
    {
        return safeBox != nullptr && safeBox->isBeingEdited();
    });
}

void SliderTextBoxHold::labelTextChanged (juce::Label*)
{
    // The user's commit. This listener runs before the slider's own, which then takes
    // the typed value; it is sent once that has happened. Sent even when it equals
    // what the slider showed: the parameter meanwhile holds the newer value.
    if (! held.isHeld())
        return;

    held.drop();

    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<SliderTextBoxHold> (this)]
    {
        if (auto* self = weakThis.get())
            if (self->sendCommittedFunction != nullptr)
                self->sendCommittedFunction();
    });
}
} // namespace qrn
