#pragma once

namespace qrn
{
/**
    A parameter value that arrives while the user types into a text box showing
    the parameter. Showing it would close the text editor and throw the typing
    away, so it waits (the newest one wins) and is shown once the editor has
    closed, unless the user's own commit has replaced it.

    Used by the bound value box's label attachment and by every bound slider's
    text box. Message thread only.
*/
class HeldParameterValue
{
public:
    /** show: shows a value (in the parameter's units) in the control. */
    explicit HeldParameterValue (std::function<void (float)> show);
    ~HeldParameterValue();

    /** A value arrived for the control. While editing it is kept and true is returned
        (the caller shows nothing); otherwise a value kept earlier is forgotten and
        false is returned (the caller shows the new one). */
    bool holdWhileEditing (bool editing, float newValue) noexcept;

    /** True while a value waits. */
    bool isHeld() const noexcept            { return held; }

    /** Forgets the waiting value: the user's commit replaces it. */
    void drop() noexcept                    { held = false; }

    /** Shows the waiting value now, if there is one. */
    void showHeldValue();

    /** The text editor is closing. The framework applies the user's commit after this
        (which may drop the value), so the value still waiting is shown once the current
        message has run, unless editing has started again by then (isEditing) or this
        object is gone. */
    void showWhenEditorHasClosed (std::function<bool()> isEditing);

private:
    std::function<void (float)> showFunction;
    float value = 0.0f;
    bool held = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HeldParameterValue)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldParameterValue)
};

//==============================================================================
/**
    Keeps what the user types into a slider's text box when the slider's
    parameter changes meanwhile (automation, another editor, the host's undo):
    juce::Slider::setValue would close the text editor and drop the typing.

    The slider's attachment asks hold() first with every parameter value; a value
    that arrives while the text box is being edited is held and shown when
    editing ends. When the user commits a text instead, the held value is dropped
    and the slider's value (the committed one) is sent to the parameter, even when
    it equals what the slider showed before. The text box is found when needed,
    since the slider rebuilds it whenever its look changes. Message thread only.
*/
class SliderTextBoxHold : private juce::Label::Listener
{
public:
    /** show: shows a parameter value in the slider (the attachment's own update);
        sendCommitted: sends the slider's value to the parameter. */
    SliderTextBoxHold (juce::Slider& slider, std::function<void (float)> show, std::function<void()> sendCommitted);
    ~SliderTextBoxHold() override;

    /** True when newValue (in the parameter's units) is held because the user is
        typing into the slider's text box; the caller then leaves the slider alone. */
    bool hold (float newValue);

    /** True while a value waits. */
    bool isHeld() const noexcept            { return held.isHeld(); }

    /** The slider's text box (its child label), or nullptr when it has none. */
    juce::Label* findTextBox() const;

private:
    void labelTextChanged (juce::Label*) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void watch (juce::Label* textBox);

    juce::Slider& slider;
    HeldParameterValue held;
    std::function<void()> sendCommittedFunction;
    juce::Component::SafePointer<juce::Label> watchedTextBox;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderTextBoxHold)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderTextBoxHold)
};
} // namespace qrn
