/*
 * Implements the style merge and the holder's text store. setPopUpText swaps the new text in under
 * textLock, then pushes it to the shared display only while that display is serving this holder.
 * The destructor tells a display that still exists to stop serving it.
 */
namespace qrn
{
void PopUpStyle::overrideWith (const PopUpStyle& other)
{
    // Unset members of other never clear a value here, so merging defaults and then a holder's
    // overrides layers them.
    if (other.font)             font = other.font;
    if (other.textColour)       textColour = other.textColour;
    if (other.justification)    justification = other.justification;
    if (other.offset)           offset = other.offset;
    if (other.showDelayMs)      showDelayMs = other.showDelayMs;
    if (other.constrainWithin)  constrainWithin = other.constrainWithin;
    if (other.moveWithDrag)     moveWithDrag = other.moveWithDrag;
}

//==============================================================================
PopUpDisplayHolder::~PopUpDisplayHolder()
{
    if (auto* display = popUpDisplay.getComponent())
        display->holderDeleted (this);
}

void PopUpDisplayHolder::setPopUpText (const juce::String& newText)
{
    {
        // Swapped under a lock so that a reader copying the text never sees it half-replaced.
        juce::String copy (newText);
        const juce::SpinLock::ScopedLockType sl (textLock);
        popUpText.swapWith (copy);
    }

    if (auto* display = popUpDisplay.getComponent())
        if (display->getCurrentHolder() == this)
            display->updateText (getPopUpText());
}

juce::String PopUpDisplayHolder::getPopUpText() const
{
    const juce::SpinLock::ScopedLockType sl (textLock);
    // The copy is made while the lock is held.
    return popUpText;
}
} // namespace qrn
