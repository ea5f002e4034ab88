/*
 * Implements the hover pop-up box: one cached label sized to its text, over a background painter
 * that is either the default white box or the served holder's own. The served holder is stored as
 * a raw pointer plus a safe pointer to its component, so getCurrentHolder reads null once that
 * component is deleted. holderDeleted, visibilityChanged and cachedImagePaint each put the default
 * painter back, so a painter left by a vanished holder is replaced.
 */
namespace qrn
{
PopUpDisplay::PopUpDisplay()
{
    defaultBg = [] (juce::Graphics& g, juce::Rectangle<int> area)
    {
        g.setColour (juce::Colours::white);
        g.fillRect (area);
        g.setColour (juce::Colours::black);
        g.drawRect (area.toFloat(), 1.0f);
    };

    backgroundFn = defaultBg;

    // Neither the box nor its label takes mouse events from the controls beneath.
    setInterceptsMouseClicksCached (false, true);
    label.setInterceptsMouseClicks (false, true);
    label.setColour (juce::Label::textColourId, juce::Colours::black);

    addChildComponent (label);
    label.setVisible (true);

    setSize (100, 20);
}

PopUpDisplay::~PopUpDisplay() = default;

void PopUpDisplay::updateText (const juce::String& text)
{
    label.setText (text, juce::sendNotification);

    const auto font = label.getFont();
    const auto width = font.getStringWidthFloat (text);
    // Adds 4 pixels of padding on each side, truncated: text 42.5 px wide in a 15 px font gives a
    // 50 by 23 box.
    setSize ((int) (width + 8.0f), (int) (font.getHeight() + 8.0f));

    setVisible (text.isNotEmpty());
}

void PopUpDisplay::setCurrentPopUpDisplay (PopUpDisplayHolder* holder)
{
    // A null request still goes through when a holder is recorded whose component is gone
    // (getCurrentHolder reads null there), so its stale pointer and painter get cleared.
    if (holder == getCurrentHolder() && (holder != nullptr || currentHolder == nullptr))
        return;

    currentHolder = holder;
    // A holder that is not a Component leaves the safe pointer null, so getCurrentHolder reads
    // null for it at once.
    currentHolderComponent = dynamic_cast<juce::Component*> (holder);

    if (holder != nullptr)
    {
        updateText (holder->getPopUpText());
        updateBg (holder);
    }
    else
    {
        // Empty text also hides the box through updateText.
        updateText ({});
        backgroundFn = defaultBg;
        signalPaint (false);
    }
}

void PopUpDisplay::updateBg (PopUpDisplayHolder* holder)
{
    if (holder != nullptr && holder == getCurrentHolder() && holder->backgroundFn != nullptr)
        backgroundFn = holder->backgroundFn;
    else
        backgroundFn = defaultBg;

    // The cached image must show the new background, not the last one drawn.
    signalPaint (true);
}

PopUpDisplayHolder* PopUpDisplay::getCurrentHolder() const
{
    return currentHolderComponent != nullptr ? currentHolder : nullptr;
}

void PopUpDisplay::holderDeleted (PopUpDisplayHolder* holder)
{
    // A holder that is not the one served leaves the display untouched.
    if (holder == nullptr || holder != currentHolder)
        return;

    currentHolder = nullptr;
    currentHolderComponent = nullptr;

    // The holder's painter may refer to the object going away.
    backgroundFn = defaultBg;
    signalPaint (false);
}

void PopUpDisplay::visibilityChanged()
{
    if (! isVisible())
    {
        backgroundFn = defaultBg;
        signalPaint (false);
    }
}

void PopUpDisplay::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int>)
{
    // A served component that has been deleted may have left its painter behind.
    if (currentHolder != nullptr && currentHolderComponent == nullptr)
        holderDeleted (currentHolder);

    if (backgroundFn != nullptr)
        backgroundFn (g, getLocalBounds());
}

void PopUpDisplay::cachedResized()
{
    label.setBounds (getLocalBounds());
}
} // namespace qrn
