namespace qrn
{
namespace FilmStrip
{
Slider::Slider()
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setPaintingIsUnclipped (true);

    // The slider's own node stays blocked (the blocked-widget base): only its
    // children draw under OpenGL.
    openGLBlocked = true;

    addChildComponent (painter);
    addChildOpenGLSubRenderer (&painter);
    painter.popUpDisplay = popUpDisplay;
    painter.setVisible (true);

    initValueChangedFns();
}

Slider::~Slider()
{
    // The functions refer to this knob; nothing may call them from here on.
    valueChangedFns.clear();
}

void Slider::setImage (juce::Image strip, int numberOfFrames)
{
    painter.setImage (std::move (strip), numberOfFrames);
    updateFrame();
    painter.signalPaint (true);
}

bool Slider::updateFrame()
{
    auto proportion = (float) valueToProportionOfLength (getValue());

    // Also catches NaN (a range of zero length).
    if (! (proportion > 0.0f))
        proportion = 0.0f;
    else if (proportion > 1.0f)
        proportion = 1.0f;

    return painter.setValue (proportion);
}

void Slider::initValueChangedFns()
{
    valueChangedFns.push_back ([this]
    {
        if (updateFrame())
            painter.signalPaint (true);
    });

    for (size_t i = 0; i < valueChangedFns.size(); ++i)
        if (auto& fn = valueChangedFns[i]; fn != nullptr)
            fn();
}

void Slider::setTooltip (const juce::String& newTooltip)
{
    juce::Slider::setTooltip (newTooltip);
    mouseBlock.setTooltip (newTooltip);
}

void Slider::enablementChanged()
{
    juce::Slider::enablementChanged();

    const auto enabled = isEnabled();
    mouseBlock.setInterceptsMouseClicks (enabled, enabled);
}

void Slider::paintSignaled()
{
    painter.signalPaint (true);
}

void Slider::dummyResized()
{
    painter.setBounds (0, 0, getWidth(), getHeight());

    if (addedToRenderer)
    {
        painter.resized();
        painter.signalPaint (true);
    }
}

void Slider::dummyAddedToComponentAndRenderer (juce::Component*, OpenGLMasterRenderer*)
{
    painter.setBounds (0, 0, getWidth(), getHeight());
    painter.setName ("Film Strip for: " + getName());
    painter.signalPaint (true);

    // From here on only the painter draws the knob.
    removeChildComponent (&dummy);
    dummy.removeFromRenderTree();

    // A knob disabled before it was attached must not take clicks through the pass-through.
    const auto enabled = isEnabled();
    mouseBlock.setInterceptsMouseClicks (enabled, enabled);

    addedToRenderer = true;
}
} // namespace FilmStrip
} // namespace qrn
