namespace qrn
{
ToggleImageButtonCached::ToggleImageButtonCached (const juce::String& name)
{
    setName ("ToggleImageButtonCached " + name);

    setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffffffff));
    setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xffffffff));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    if (name.isNotEmpty())
        setToggleButtonText (name);

    setRepaintsOnMouseActivity (false);

    // Drawn at the frame's own pixel size, so the bitmaps stay sharp at any zoom.
    painter.drawAtLogicalSize = false;
    paintFn = &ToggleImageButtonCached::defaultPaint;

    // The mirrors start from the real state, then the first redraw is asked for.
    drawnToggleOn = getToggleState();
    drawnClickingToggles = getClickingTogglesState();
    signalPaint (true);
}

ToggleImageButtonCached::~ToggleImageButtonCached()
{
    // Out of the render tree before the fields a frame draws from go.
    removeFromRenderTree();
    textLabel.reset();
}

void ToggleImageButtonCached::setToggleButtonText (const juce::String& newText)
{
    if (textLabel == nullptr)
    {
        textLabel = std::make_unique<LabelCached> (newText, newText);
        textLabel->setInterceptsMouseClicks (false, false);
        textLabel->setJustificationType (juce::Justification::centred);
        addChildComponent (*textLabel);
        textLabel->setVisible (true);
    }

    textLabel->setText (newText, juce::sendNotification);
    textLabel->setBounds (0, 0, getWidth(), getHeight());
}

void ToggleImageButtonCached::cachedResized()
{
    if (textLabel != nullptr)
        textLabel->setBounds (textInsetX + textOffsetX,
                              textInsetY + textOffsetY,
                              juce::jmax (0, getWidth() - 2 * textInsetX),
                              juce::jmax (0, getHeight() - 2 * textInsetY));
}

void ToggleImageButtonCached::buttonStateChanged()
{
    // The framework calls this for every button-state change and for every toggle
    // change, with or without a state notification; onStateChange only for the
    // notified ones.
    juce::ToggleButton::buttonStateChanged();
    handleStateChange();
}

void ToggleImageButtonCached::handleStateChange()
{
    const auto on = getToggleState();

    if (textLabel != nullptr)
    {
        textLabel->setColour (juce::Label::textColourId, textColours[on ? 0 : 1]);
        textLabel->repaint();
    }

    drawnToggleOn = on;
    drawnDown = isDown();
    drawnClickingToggles = getClickingTogglesState();
    signalPaint (true);
}

namespace
{
// The message thread, or a thread that holds the message-manager lock (a plug-in
// host builds and attaches editors that way, off the plug-in's own message thread):
// either may read the fields owners write.
bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->currentThreadHasLockedMessageManager();
}
} // namespace

void ToggleImageButtonCached::signalPaint (bool repaintComponent)
{
    // The runtime also signals from the render thread; only the message thread may
    // read the fields owners write.
    if (isMessageThread())
        copyDrawState();

    CachedImageComponent<juce::ToggleButton>::signalPaint (repaintComponent);
}

void ToggleImageButtonCached::copyDrawState()
{
    drawnClickingToggles = getClickingTogglesState();
    drawnTickColour = findColour (juce::ToggleButton::tickColourId, false).getARGB();
    drawnDisabledTickColour = findColour (juce::ToggleButton::tickDisabledColourId, false).getARGB();

    // Copies made outside the lock: only reference counts and small values change hands under it.
    DrawState copy;
    copy.images[0] = onImage;
    copy.images[1] = offImage;
    copy.paint = paintFn;
    copy.x = imageX;
    copy.y = imageY;
    copy.extraWidth = imageExtraWidth;
    copy.extraHeight = imageExtraHeight;

    const juce::SpinLock::ScopedLockType sl (drawStateLock);
    std::swap (drawState, copy);
}

juce::Colour ToggleImageButtonCached::getDrawnTickColour (bool on) const noexcept
{
    return juce::Colour (on ? drawnTickColour.load() : drawnDisabledTickColour.load());
}

void ToggleImageButtonCached::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area)
{
    // Drawn in software: the fields as they are now.
    if (isMessageThread())
        copyDrawState();

    DrawState state;
    {
        const juce::SpinLock::ScopedLockType sl (drawStateLock);
        state = drawState;
    }

    const auto on = drawnToggleOn.load();

    if (! state.images[0].isValid() || ! state.images[1].isValid())
    {
        if (state.paint != nullptr)
            state.paint (g, area, on, *this);

        return;
    }

    const auto shownOn = on || (! drawnClickingToggles.load() && drawnDown.load());
    const auto i = shownOn ? 0 : 1;
    const auto& image = state.images[i];
    const auto& other = state.images[1 - i];

    // The narrower (lower) bitmap is drawn smaller by the difference, so bitmaps of
    // two sizes keep their proportion to each other.
    const auto narrower = shownOn ? image.getWidth() < other.getWidth() : image.getWidth() <= other.getWidth();
    const auto lower = shownOn ? image.getHeight() < other.getHeight() : image.getHeight() <= other.getHeight();
    const auto adjustW = narrower ? std::abs (image.getWidth() - other.getWidth()) : 0;
    const auto adjustH = lower ? std::abs (image.getHeight() - other.getHeight()) : 0;

    const juce::Rectangle<int> destination (state.x[(size_t) i],
                                            state.y[(size_t) i],
                                            area.getWidth() - adjustW + state.extraWidth[(size_t) i],
                                            area.getHeight() - adjustH + state.extraHeight[(size_t) i]);

    if (destination.getWidth() <= 0 || destination.getHeight() <= 0)
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImage (image,
                 destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 0, 0, image.getWidth(), image.getHeight());
}

void ToggleImageButtonCached::defaultPaint (juce::Graphics& g, juce::Rectangle<int> area, bool on, ToggleImageButtonCached& button)
{
    g.setColour (button.getDrawnTickColour (on));

    if (on)
        g.fillRect (area);
    else
        g.drawRect (area.toFloat(), 1.0f);
}
} // namespace qrn
