/*
 * Implements the overlay that relays mouse events. Each handler calls forward, which passes the
 * event unchanged to every still-living entry of forwardTargets, starting with the construction
 * target. The target's name and cursor are copied at construction and on each visibility change.
 * Resizing the overlay gives a hidden target the same bounds.
 */
namespace qrn
{
MouseEventPassThrough::MouseEventPassThrough (juce::Component& target)
    : targetComponent (target),
      safeTarget (&target)
{
    // The construction target is the first forward target; others may be appended to
    // forwardTargets.
    forwardTargets.emplace_back (&target);
    refreshNameAndCursor();
}

void MouseEventPassThrough::refreshNameAndCursor()
{
    // The SafePointer yields null once the target is deleted, so nothing is refreshed then.
    if (auto* target = safeTarget.getComponent())
    {
        setName ("MouseBlock for: " + target->getName());
        setMouseCursor (target->getMouseCursor());
    }
}

void MouseEventPassThrough::mouseMove (const juce::MouseEvent& e)        { forward ([&] (juce::Component& c) { c.mouseMove (e); }); }
void MouseEventPassThrough::mouseEnter (const juce::MouseEvent& e)       { forward ([&] (juce::Component& c) { c.mouseEnter (e); }); }
void MouseEventPassThrough::mouseExit (const juce::MouseEvent& e)        { forward ([&] (juce::Component& c) { c.mouseExit (e); }); }
void MouseEventPassThrough::mouseDown (const juce::MouseEvent& e)        { forward ([&] (juce::Component& c) { c.mouseDown (e); }); }
void MouseEventPassThrough::mouseDrag (const juce::MouseEvent& e)        { forward ([&] (juce::Component& c) { c.mouseDrag (e); }); }
void MouseEventPassThrough::mouseUp (const juce::MouseEvent& e)          { forward ([&] (juce::Component& c) { c.mouseUp (e); }); }
void MouseEventPassThrough::mouseDoubleClick (const juce::MouseEvent& e) { forward ([&] (juce::Component& c) { c.mouseDoubleClick (e); }); }

void MouseEventPassThrough::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    forward ([&] (juce::Component& c) { c.mouseWheelMove (e, wheel); });
}

void MouseEventPassThrough::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    forward ([&] (juce::Component& c) { c.mouseMagnify (e, scaleFactor); });
}

void MouseEventPassThrough::visibilityChanged()
{
    refreshNameAndCursor();
}

void MouseEventPassThrough::resized()
{
    // Set while this method moves the target, so a resize caused by that move is ignored.
    if (updatingBounds)
        return;

    if (auto* target = safeTarget.getComponent())
    {
        setName ("MouseBlock for: " + target->getName());

        // Only a hidden target follows the overlay. An overlay set to 10, 20, 100×30 gives the
        // target that same rectangle in the shared parent.
        if (! target->isVisible() && isShowing())
        {
            const juce::ScopedValueSetter<bool> setter (updatingBounds, true);
            target->setBounds (getBounds());
            target->resized();
        }
    }
}
} // namespace qrn
