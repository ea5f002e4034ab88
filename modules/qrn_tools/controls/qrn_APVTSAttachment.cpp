/*
 * Links a parameter and a control without ever applying a change directly. APVTSAttachment buffers
 * each side's newest normalised value in atomics and hands it over on the shared 60 Hz tick. The
 * button, slider and label wrappers each install a callback that applies a parameter value to
 * their control while ignoreCallbacks is set, so the control's own notification is not sent back.
 * Control changes enter through setValueFromAttached, which only stores the value and raises a
 * flag; sendPendingControlValue later snaps the value and sends it. Destruction detaches the
 * listener and the tick before closing any gesture that is still open.
 */
namespace qrn
{
namespace
{
// The length limit passed to the parameter's getText and getName in this file, except in the
// slider's textFromValueFunction, which passes 0.
constexpr int maxTextLength = 999;
} // namespace

APVTSAttachment::~APVTSAttachment()
{
    // Stop listening first (the parameter holds its listener lock while it calls
    // listeners), then leave the tick, before anything of this object goes.
    parameter.removeListener (this);
    unregisterFromManager();

    // A host must never be left inside a gesture.
    if (controlGestureOpen)
        parameter.endChangeGesture();
}

void APVTSAttachment::sendInitialUpdate()
{
    // Goes through the listener path with the stored value, so the callback receives it on the
    // next tick as if the parameter had just changed; the index is not read.
    parameterValueChanged (0, value.load());
}

void APVTSAttachment::setValueFromAttached (float newValue)
{
    // Overwrites the shared value, so a parameter change arriving before the tick replaces it and
    // only the newest value of either side is handed over.
    value.store (parameter.convertTo0to1 (newValue));
    // Only sendPendingControlValue clears this flag, so several control changes within one tick
    // lead to a single send.
    attachedChangePending.store (true);
}

juce::NormalisableRange<double> APVTSAttachment::getNormalisableRange()
{
    const auto& range = parameter.getNormalisableRange();
    // The final false turns off symmetric skew, so a parameter range's symmetricSkew is not
    // carried into this copy.
    return { (double) range.start, (double) range.end, (double) range.interval, (double) range.skew, false };
}

void APVTSAttachment::setValueFromAttached (const juce::String& text)
{
    const auto normalised = parameter.getValueForText (text);
    // Going text to normalised, to parameter units and back stores the value the parameter would
    // actually hold, so the later comparison with getValue sees the snapped value.
    value.store (parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised)));
    attachedChangePending.store (true);
}

juce::String APVTSAttachment::getText()
{
    // Reads the parameter itself, not `value`, so a control change still waiting for the tick is
    // not shown.
    return parameter.getText (parameter.getValue(), maxTextLength);
}

juce::String APVTSAttachment::getTextFromValue (double valueInParameterUnits)
{
    // getText takes a normalised value, so the units are converted first.
    return parameter.getText (parameter.convertTo0to1 ((float) valueInParameterUnits), maxTextLength);
}

juce::String APVTSAttachment::getParameterName()
{
    return parameter.getName (maxTextLength);
}

void APVTSAttachment::parameterValueChanged (int, float newValue)
{
    // Any thread, the audio thread included: atomics only.
    value.store (newValue);
    // The value is stored before the flag is raised, so a tick that sees the flag reads a value at
    // least this new.
    parameterChangePending.store (true);
}

// Gestures started elsewhere are ignored; controlGestureOpen tracks only this attachment's own
// drag.
void APVTSAttachment::parameterGestureChanged (int, bool) {}

void APVTSAttachment::sendPendingControlValue()
{
    // Clearing the flag before sending means a control change made during the send raises it again
    // and is sent on the next tick.
    if (! attachedChangePending.exchange (false))
        return;

    // Example: on a 0..10 parameter with interval 1, a control value of 3.4 (stored as 0.34) is
    // snapped to 3 and sent as 0.3.
    const auto snapped = parameter.convertTo0to1 (parameter.convertFrom0to1 (value.load()));

    // A NaN on either side compares unequal and is sent.
    if (parameter.getValue() == snapped)
        return;

    // setValueNotifyingHost reaches this attachment's own listener call, which
    // stores the snapped value and raises parameterChangePending, so the control
    // gets the snapped value back in the same tick.
    if (controlGestureOpen)
    {
        // The gesture opened by beginControlGesture already covers this set, so no new gesture or
        // undo transaction starts here.
        parameter.setValueNotifyingHost (snapped);
        return;
    }

    // Outside a drag, each sent change starts its own undo transaction when an undo manager was
    // given.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    // One complete gesture per tick, so the host records one step however many control changes the
    // tick collapsed.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (snapped);
    parameter.endChangeGesture();
}

void APVTSAttachment::beginControlGesture()
{
    // A second begin does nothing, so a single endControlGesture closes the gesture.
    if (controlGestureOpen)
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    controlGestureOpen = true;
    parameter.beginChangeGesture();
}

void APVTSAttachment::endControlGesture()
{
    if (! controlGestureOpen)
        return;

    // Sent before the flag is cleared, so the drag's last value goes out inside the still-open
    // gesture rather than as a gesture of its own.
    sendPendingControlValue();
    controlGestureOpen = false;
    parameter.endChangeGesture();
}

void APVTSAttachment::handleGlobalTimedAction()
{
    // Neither direction is handled while a wrapper is applying a value; both pending flags stay
    // raised for a later tick.
    if (ignoreCallbacks)
        return;

    // The control side runs first, so a value it sends, which raises parameterChangePending
    // through the listener, reaches the callback in this same pass.
    sendPendingControlValue();

    if (parameterChangePending.exchange (false))
    {
        // Every variant installs a callback; an empty one is skipped rather than
        // thrown out of the shared tick.
        if (callback != nullptr)
            callback (parameter.convertFrom0to1 (value.load()));
        else
            jassertfalse;
    }
}

//==============================================================================
APVTSButtonAttachment::APVTSButtonAttachment (juce::RangedAudioParameter& parameterToUse,
                                              juce::Button& buttonToUse,
                                              juce::UndoManager* undoManager)
    : button (buttonToUse),
      attachment (parameterToUse, [this] (float f) { setValue (f); }, undoManager)
{
    // Only raises a flag; the button is set on the first tick, after the listener below is
    // registered, and the resulting click is dropped by ignoreCallbacks.
    attachment.sendInitialUpdate();
    button.addListener (this);
}

APVTSButtonAttachment::~APVTSButtonAttachment()
{
    button.removeListener (this);
}

void APVTSButtonAttachment::setValue (float newValue)
{
    // setToggleState calls buttonClicked synchronously; the guard makes that call return without
    // sending the value back.
    const juce::ScopedValueSetter<bool> ignore (attachment.ignoreCallbacks, true);
    // Sends both the click and the state notification, synchronously.
    button.setToggleState (newValue >= 0.5f, juce::sendNotificationSync);
}

void APVTSButtonAttachment::buttonClicked (juce::Button*)
{
    if (attachment.ignoreCallbacks)
        return;

    // The toggle state becomes the ends 1 or 0 in parameter units.
    attachment.setValueFromAttached (button.getToggleState() ? 1.0f : 0.0f);
}

//==============================================================================
APVTSSliderAttachment::APVTSSliderAttachment (juce::RangedAudioParameter& parameter,
                                              SliderUpdater::RateLimitedSlider& sliderToUse,
                                              juce::UndoManager* undoManager)
    : slider (sliderToUse),
      attachment (parameter, [this] (float f) { setValue (f); }, undoManager),
      typingHold (sliderToUse,
                  [this] (float f) { setValue (f); },
                  [this] { attachment.setValueFromAttached ((float) slider.getValue()); })
{
    // Typed text is parsed by the parameter and returned in parameter units, snapped through
    // convertFrom0to1.
    slider.valueFromTextFunction = [&parameter] (const juce::String& text)
    {
        return (double) parameter.convertFrom0to1 (parameter.getValueForText (text));
    };

    slider.textFromValueFunction = [&parameter] (double v)
    {
        return parameter.getText (parameter.convertTo0to1 ((float) v), 0);
    };

    // Double-clicking returns to the parameter's default, converted from normalised to units.
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // Each conversion works on its own copy of the parameter's range, moved to
    // the start and end the slider passes in.
    const auto parameterRange = parameter.getNormalisableRange();

    // Each conversion captures its own mutable copy of the range, so moving its ends never changes
    // the parameter's range.
    juce::NormalisableRange<double> range (
        (double) parameterRange.start,
        (double) parameterRange.end,
        [r = parameterRange] (double start, double end, double normalised) mutable
        {
            r.start = (float) start;
            r.end = (float) end;
            // The conversion runs in float, the parameter range's type, so values lose any
            // precision beyond float.
            return (double) r.convertFrom0to1 ((float) normalised);
        },
        [r = parameterRange] (double start, double end, double v) mutable
        {
            r.start = (float) start;
            r.end = (float) end;
            return (double) r.convertTo0to1 ((float) v);
        },
        [r = parameterRange] (double start, double end, double v) mutable
        {
            r.start = (float) start;
            r.end = (float) end;
            return (double) r.snapToLegalValue ((float) v);
        });

    // These fields are copied only so that the slider's own reading of interval and skew matches
    // the parameter; the lambdas above use their copies.
    range.interval = (double) parameterRange.interval;
    range.skew = (double) parameterRange.skew;
    range.symmetricSkew = parameterRange.symmetricSkew;
    slider.setNormalisableRange (range);

    // Called after setNormalisableRange, so the value arriving on the tick lies inside the
    // slider's new range.
    attachment.sendInitialUpdate();

    // Runs the functions already in the list once under the new range; the attachment's own
    // function is appended afterwards, so the initial state is not sent back.
    for (size_t i = 0; i < slider.valueChangedFns.size(); ++i)
        if (auto& fn = slider.valueChangedFns[i]; fn != nullptr)
            fn();

    slider.valueChangedFns.push_back ([this]
    {
        // While the right mouse button is down, slider changes are not sent to the parameter.
        if (attachment.ignoreCallbacks || juce::ModifierKeys::currentModifiers.isRightButtonDown())
            return;

        attachment.setValueFromAttached ((float) slider.getValue());
    });
}

void APVTSSliderAttachment::setValue (float newValue)
{
    // Setting the slider would close its text box's editor and drop the typing.
    if (typingHold.hold (newValue))
        return;

    const juce::ScopedValueSetter<bool> ignore (attachment.ignoreCallbacks, true);
    // Without notification the slider's listeners stay silent; the value-changed functions are run
    // by hand below, and the attachment's function among them returns early while the guard is
    // set.
    slider.setValue ((double) newValue, juce::dontSendNotification);

    for (size_t i = 0; i < slider.valueChangedFns.size(); ++i)
        if (auto& fn = slider.valueChangedFns[i]; fn != nullptr)
            fn();
}

//==============================================================================
APVTSLabelAttachment::APVTSLabelAttachment (juce::RangedAudioParameter& parameterToUse,
                                            juce::Label& labelToUse,
                                            juce::UndoManager* undoManager)
    : label (labelToUse),
      parameter (parameterToUse),
      attachment (parameterToUse, [this] (float f) { setValue (f); }, undoManager)
{
    attachment.sendInitialUpdate();
}

void APVTSLabelAttachment::setValue (float newValue)
{
    // While the inline editor is open, the value goes to `held`, whose callback calls setValue
    // again once it is shown.
    if (held.holdWhileEditing (label.isBeingEdited(), newValue))
        return;

    const juce::ScopedValueSetter<bool> ignore (attachment.ignoreCallbacks, true);
    // The label shows the parameter's own text for the value; getText takes a normalised value,
    // hence the conversion.
    label.setText (parameter.getText (parameter.convertTo0to1 (newValue), maxTextLength), juce::dontSendNotification);

    // The value box sets onTextChange; without one there is nothing to update.
    if (label.onTextChange != nullptr)
        label.onTextChange();
}

void APVTSLabelAttachment::applyHeldValue()
{
    // With the editor still open, the value stays held.
    if (! label.isBeingEdited())
        held.showHeldValue();
}

void APVTSLabelAttachment::applyHeldValueWhenEditorHasClosed()
{
    // The check reads the label directly, so `held` decides on each call whether the editor is
    // still open.
    held.showWhenEditorHasClosed ([&label = label] { return label.isBeingEdited(); });
}
} // namespace qrn
