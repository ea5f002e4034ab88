#pragma once

namespace qrn
{
/**
    A cached component's bounds as the renderer tree sees them: written on the
    message thread, read on both threads, always under boundsLock, which is never
    held while another lock is taken.
*/
class OpenGLBoundsHolder
{
public:
    OpenGLBoundsHolder() = default;
    virtual ~OpenGLBoundsHolder() = default;

    /** openGLBounds, read under boundsLock. */
    juce::Rectangle<int> getOpenGLBounds() const
    {
        const juce::ScopedLock sl (boundsLock);
        return openGLBounds;
    }

    /** The component's bounds in its parent, as last taken over; (0, 0, 10, 10) at first. */
    juce::Rectangle<int> openGLBounds { 0, 0, 10, 10 };

    /** Guards openGLBounds. */
    juce::CriticalSection boundsLock;

private:
    JUCE_DECLARE_NON_COPYABLE (OpenGLBoundsHolder)
};
} // namespace qrn
