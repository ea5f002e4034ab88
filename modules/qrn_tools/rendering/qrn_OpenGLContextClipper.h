#pragma once

namespace qrn
{
/**
    The rectangles every renderer of the editor's OpenGL tree clips with, in
    frame coordinates (physical pixels, origin at the bottom left of the frame).

    clipBounds is the renderer's own area, parentClipBounds the area it
    inherits from its parent. Both are written on the message thread (resizes)
    and on the render thread (context creation) and read while drawing, so they
    are only touched under clipLock.
*/
class OpenGLContextClipper
{
public:
    OpenGLContextClipper() = default;
    virtual ~OpenGLContextClipper() = default;

    /** This renderer's own rectangle, read under clipLock. */
    juce::Rectangle<int> getClipBounds() const;

    /** The rectangle inherited from the parent, read under clipLock. */
    juce::Rectangle<int> getParentClipBounds() const;

    /** Sets both rectangles at once, under clipLock. */
    void setClipBounds (juce::Rectangle<int> newClipBounds, juce::Rectangle<int> newParentClipBounds);

    /** The clipper of the parent renderer; null for a rendering target and for the master.
        Read by the render thread while drawing, so it is an atomic. */
    std::atomic<OpenGLContextClipper*> parentClipper { nullptr };

    /** Guards clipBounds and parentClipBounds. A child's lock is taken before its parent's. */
    mutable juce::SpinLock clipLock;

    /** See getClipBounds(); (0, 0, 10, 10) until first computed. */
    juce::Rectangle<int> clipBounds { 0, 0, 10, 10 };

    /** See getParentClipBounds(); (0, 0, 10, 10) until first computed. */
    juce::Rectangle<int> parentClipBounds { 0, 0, 10, 10 };

private:
    JUCE_DECLARE_NON_COPYABLE (OpenGLContextClipper)
};
} // namespace qrn
