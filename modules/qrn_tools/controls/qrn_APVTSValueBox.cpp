namespace qrn
{
APVTSValueBox::APVTSValueBox (juce::AudioProcessorValueTreeState* tree, const juce::String& id)
    : LabelCached ("value box: " + id),
      valueTreeState (tree)
{
    setParameter (id);
    setJustificationType (juce::Justification::centred);
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0x00ffffff));
    setEditable (true, false, false);
    onTextChange = [this] { handleTextChange(); };
}

APVTSValueBox::~APVTSValueBox()
{
    dragSlider.reset();
    labelAttachment.reset();
}

void APVTSValueBox::setParameter (const juce::String& id)
{
    parameterID = id;

    auto* parameter = valueTreeState != nullptr ? valueTreeState->getParameter (id) : nullptr;

    // Binding to an ID the tree does not hold is a programming error.
    jassert (parameter != nullptr);

    std::unique_ptr<APVTSLabelAttachment> newAttachment;

    if (parameter != nullptr)
        newAttachment = std::make_unique<APVTSLabelAttachment> (*parameter, *this, nullptr);

    // The new attachment exists before the old one goes.
    std::swap (labelAttachment, newAttachment);
    newAttachment.reset();

    if (labelAttachment != nullptr)
        labelAttachment->getAttachment().sendInitialUpdate();

    setIsDraggableParamBox (isDraggable);
}

void APVTSValueBox::setIsDraggableParamBox (bool shouldBeDraggable)
{
    isDraggable = shouldBeDraggable;

    if (isDraggable && labelAttachment != nullptr)
    {
        dragSlider.reset();
        dragSlider = std::make_unique<APVTSComponent<SliderUpdater::RateLimitedSlider>> (valueTreeState, parameterID, false);
        dragSlider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        dragSlider->setVelocityBasedMode (true);
        dragSlider->setEnabled (true);

        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        passThrough.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        setEditable (false, true, false);
    }
    else
    {
        setEditable (true, false, false);
        dragSlider.reset();
        setMouseCursor (juce::MouseCursor::NormalCursor);
        passThrough.setMouseCursor (juce::MouseCursor::NormalCursor);
    }
}

void APVTSValueBox::handleTextChange()
{
    if (labelAttachment != nullptr)
    {
        auto& attachment = labelAttachment->getAttachment();

        if (! attachment.ignoreCallbacks)
        {
            // The user's text: read by the parameter and handed over on the next tick.
            auto& parameter = attachment.getParameter();
            const auto plain = parameter.convertFrom0to1 (parameter.getValueForText (getText()));
            attachment.value = parameter.convertTo0to1 (plain);
            attachment.attachedChangePending = true;

            // A parameter value held back while the user typed is replaced by this one.
            labelAttachment->dropHeldValue();
        }
    }

    // The hover text is the value shown, at once, whoever changed it.
    setPopUpText (getText());

    repaint();
    dummyPainter.signalPaint (true);
}

void APVTSValueBox::editorAboutToBeHidden (juce::TextEditor* outgoingEditor)
{
    LabelCached::editorAboutToBeHidden (outgoingEditor);

    // The user's commit, if any, is applied after this call returns and drops the held
    // value; one still held is shown once the editor has closed.
    if (labelAttachment != nullptr)
        labelAttachment->applyHeldValueWhenEditorHasClosed();
}

void APVTSValueBox::mouseDown (const juce::MouseEvent& e)
{
    if (isDraggable && dragSlider != nullptr)
        dragSlider->mouseDown (e);
}

void APVTSValueBox::mouseDrag (const juce::MouseEvent& e)
{
    if (isDraggable && dragSlider != nullptr)
        dragSlider->mouseDrag (e);
}

void APVTSValueBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (isDraggable && dragSlider != nullptr)
        dragSlider->mouseWheelMove (e, wheel);
    else
        juce::Label::mouseWheelMove (e, wheel);
}
} // namespace qrn
