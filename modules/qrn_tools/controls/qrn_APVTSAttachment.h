#pragma once

namespace qrn
{
/**
    The two-way link between a control and one parameter, as an interface.

    Neither side applies a change to the other at once: each writes the new
    normalised value into `value` and raises its own pending flag, and the
    process-wide 60 Hz tick hands the value over on the message thread, at most
    once per tick and direction.
*/
class ParameterAttachment
{
public:
    virtual ~ParameterAttachment() = default;

    /** Makes the control receive the stored value at the next tick. */
    virtual void sendInitialUpdate() = 0;

    /** A control value in the parameter's own units, handed over at the next tick. */
    virtual void setValueFromAttached (float newValue) = 0;

    /** The parameter's range, without custom conversions. */
    virtual juce::NormalisableRange<double> getNormalisableRange() = 0;

    /** A control value as text, read by the parameter and snapped to its range. */
    virtual void setValueFromAttached (const juce::String& text) = 0;

    /** The parameter's current value as text. */
    virtual juce::String getText() = 0;

    /** A value in the parameter's units as the parameter's text. */
    virtual juce::String getTextFromValue (double value) = 0;

    /** The parameter's name. */
    virtual juce::String getParameterName() = 0;

    /** Applies a parameter value (in the parameter's units) to the control; set
        once, by the attachment's constructor. Message thread. */
    std::function<void (float)> callback;

    /** The newest normalised value written by either side. */
    std::atomic<float> value { 0.0f };

    /** Raised when the parameter reported a change (any thread). */
    std::atomic<bool> parameterChangePending { false };

    /** Raised when the control reported a change (message thread). */
    std::atomic<bool> attachedChangePending { false };
};

//==============================================================================
/**
    A ParameterAttachment for a juce::RangedAudioParameter.

    On each 60 Hz tick (handleGlobalTimedAction): a pending control value is
    snapped to the parameter's legal values and, when that differs from the
    parameter's value, set as one complete change gesture (begin, set and
    notify, end), so the host records one automation step per tick however fast
    the control moves; then a pending parameter value is passed to `callback`.
    The parameter side (parameterValueChanged, any thread, the audio thread
    included) only writes atomics.

    Construct and destroy on the message thread; the parameter must outlive the
    attachment.
*/
class APVTSAttachment : public ParameterAttachment,
                        private juce::AudioProcessorParameter::Listener,
                        public GlobalTimedActionInstance<APVTSAttachment, 60, 1>
{
public:
    template <typename Callback>
    APVTSAttachment (juce::RangedAudioParameter& parameterToUse, Callback&& callbackToUse, juce::UndoManager* undoManagerToUse)
        : parameter (parameterToUse),
          undoManager (undoManagerToUse)
    {
        callback = std::forward<Callback> (callbackToUse);
        value.store (parameter.getValue());
        parameter.addListener (this);

        // Served by the tick only from here on, complete.
        registerWithManager();
    }

    ~APVTSAttachment() override;

    void sendInitialUpdate() override;
    void setValueFromAttached (float newValue) override;
    juce::NormalisableRange<double> getNormalisableRange() override;
    void setValueFromAttached (const juce::String& text) override;
    juce::String getText() override;
    juce::String getTextFromValue (double valueInParameterUnits) override;
    juce::String getParameterName() override;

    /** The hand-over, called by the 60 Hz tick on the message thread. */
    void handleGlobalTimedAction();

    /** The parameter this attachment drives. */
    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

    /** Set by the control variants while they apply a parameter value to their
        control, so that the control's own notification is not sent back; while
        it is set the tick does nothing for this attachment. Message thread. */
    bool ignoreCallbacks = false;

    /** A drag of the control begins: the parameter's change gesture opens now and
        stays open until endControlGesture(); ticks in between set the value without
        a gesture of their own, so the host records the whole drag as one gesture.
        A second call while open does nothing. Message thread. */
    void beginControlGesture();

    /** Sends a value the control left pending, then closes the gesture opened by
        beginControlGesture(); nothing when none is open. Message thread. */
    void endControlGesture();

    /** True between beginControlGesture() and endControlGesture(). */
    bool isControlGestureOpen() const noexcept { return controlGestureOpen; }

private:
    void sendPendingControlValue();
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager = nullptr;
    bool controlGestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (APVTSAttachment)
};

//==============================================================================
/** Binds a juce::Button's toggle state to a parameter: on at 0.5 (in the
    parameter's units) and above. */
class APVTSButtonAttachment : private juce::Button::Listener
{
public:
    APVTSButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button, juce::UndoManager* undoManager);
    ~APVTSButtonAttachment() override;

    APVTSAttachment& getAttachment() noexcept { return attachment; }

private:
    void buttonClicked (juce::Button*) override;
    void setValue (float newValue);

    juce::Button& button;
    APVTSAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (APVTSButtonAttachment)
};

/** Binds a RateLimitedSlider to a parameter: range, text conversions and
    double-click value from the parameter, value changes through the slider's
    value-changed functions. A parameter value arriving while the user types into
    the slider's text box waits until editing ends (SliderTextBoxHold). The
    function it appends refers to this object: clear the slider's list before
    replacing or destroying the attachment (or destroy the slider with it). */
class APVTSSliderAttachment
{
public:
    APVTSSliderAttachment (juce::RangedAudioParameter& parameter, SliderUpdater::RateLimitedSlider& slider, juce::UndoManager* undoManager);
    ~APVTSSliderAttachment() = default;

    APVTSAttachment& getAttachment() noexcept { return attachment; }

private:
    void setValue (float newValue);

    SliderUpdater::RateLimitedSlider& slider;
    APVTSAttachment attachment;
    SliderTextBoxHold typingHold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (APVTSSliderAttachment)
};

/** Shows a parameter's value as a juce::Label's text and runs the label's
    onTextChange after each update. Text typed into the label reaches the
    parameter through the label's owner (setValueFromAttached on the attachment). */
class APVTSLabelAttachment : public LabelListenerCallback
{
public:
    APVTSLabelAttachment (juce::RangedAudioParameter& parameter, juce::Label& label, juce::UndoManager* undoManager);
    ~APVTSLabelAttachment() override = default;

    /** Shows newValue (in the parameter's units) without sending it back. While the
        label's inline editor is open the value is held instead: setting the text
        would close the editor and throw the typing away. */
    void setValue (float newValue);

    APVTSAttachment& getAttachment() noexcept { return attachment; }

    /** True while a value waits for the inline editor to close. */
    bool hasHeldValue() const noexcept { return held.isHeld(); }

    /** Shows the held value, if any (the editor must be closed). */
    void applyHeldValue();

    /** Forgets the held value (the user's own commit replaces it). */
    void dropHeldValue() noexcept { held.drop(); }

    /** The inline editor is closing: the held value, unless the user's commit drops
        it meanwhile, is shown once the editor has closed. */
    void applyHeldValueWhenEditorHasClosed();

private:
    juce::Label& label;
    juce::RangedAudioParameter& parameter;
    APVTSAttachment attachment;
    HeldParameterValue held { [this] (float v) { setValue (v); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (APVTSLabelAttachment)
};
} // namespace qrn
