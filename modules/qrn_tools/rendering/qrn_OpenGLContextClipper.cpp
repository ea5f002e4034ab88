/*
 * Guards the clip rectangles with the spin lock clipLock: each getter copies one under it and
 * setClipBounds() replaces both in one locked step, so no reader sees a half-written rectangle.
 */
namespace qrn
{
juce::Rectangle<int> OpenGLContextClipper::getClipBounds() const
{
    const juce::SpinLock::ScopedLockType sl (clipLock);
    return clipBounds;
}

juce::Rectangle<int> OpenGLContextClipper::getParentClipBounds() const
{
    const juce::SpinLock::ScopedLockType sl (clipLock);
    return parentClipBounds;
}

void OpenGLContextClipper::setClipBounds (juce::Rectangle<int> newClipBounds, juce::Rectangle<int> newParentClipBounds)
{
    const juce::SpinLock::ScopedLockType sl (clipLock);
    clipBounds = newClipBounds;
    parentClipBounds = newParentClipBounds;
}
} // namespace qrn
