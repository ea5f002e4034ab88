#pragma once

namespace qrn
{
/**
    The drawer form of the cached-image component: a component that keeps no
    cached image and draws straight into the editor's OpenGL frame instead.

    Bounds, resizes, moves, visibility and the context events behave as in the
    cached-image form. Every frame, renderOpenGL() (render thread) calls
    Drawer::renderLines (componentArea, target) where

    - componentArea is the component's whole rectangle in frame pixels (origin at
      the bottom left of the frame), not clipped by its parents, so that the
      drawer maps its coordinates the same way however much of it is visible;
    - target is the whole frame in frame pixels at (0, 0) (the master's rectangle);
    - renderScale (a member) holds the frame pixels per component unit.

    Before the call the scissor box is set to the visible part of the component
    (its rectangle clipped by the enclosing one) unless the component paints
    unclipped; nothing is called when that part, the rectangle or the target is
    empty, so a drawer never divides by an empty size.

    Drawer derives from this form and provides
        void renderLines (juce::Rectangle<int> componentArea, juce::Rectangle<int> target);
*/
template <typename Drawer>
class CachedImageComponent<juce::Component, true, Drawer> : public juce::Component,
                                                              public CachedImageComponentBase,
                                                              public PopUpDisplayHolder
{
public:
    /** Any arguments go on to juce::Component's constructor. */
    template <typename... Args>
    explicit CachedImageComponent (Args&&... args)
        : juce::Component (std::forward<Args> (args)...)
    {
        setPaintingIsUnclipped (false);
    }

    ~CachedImageComponent() override
    {
        removeFromRenderTree();
    }

    //==============================================================================
    /** Nothing to redraw but the next frame; any thread. */
    void signalPaint (bool repaintComponent) override
    {
        juce::ignoreUnused (repaintComponent);

        if (auto* context = getWindowContext())
            context->requestFrame();

        paintSignaled();
    }

    /** As in the cached-image form. */
    void addCachedAndMakeVisible (juce::Component* parent, OpenGLMasterRenderer* master, bool shouldBeVisible) override
    {
        attachAndShow (*this, parent, master, shouldBeVisible, [this] (bool v) { juce::Component::setVisible (v); });
    }

    /** The form draws every frame anyway; only the flag is kept. */
    void setContinuousRendering (bool shouldRenderContinuously) override
    {
        continuousRendering = shouldRenderContinuously;
        signalPaint (true);
    }

    /** Brings the component to the front, in the framework and in both drawing lists. */
    void toFrontCached() override
    {
        // Without focus: the pop-up manager calls this on every hover.
        toFront (false);
        moveToEndOfDrawingLists();
    }

    /** The window moved or resized: does what moved() does. */
    void contextResized() override
    {
        moved();
    }

    /** Render thread: hands the frame to the drawer (see the class comment). */
    void renderOpenGL() override
    {
        auto* master = getMasterRenderer();
        auto* context = getWindowContext();

        if (master == nullptr || context == nullptr)
            return;

        renderScale = (float) ((double) context->scaleFactor.load() * context->openGLContext.getRenderingScale());

        juce::Rectangle<int> area, enclosingArea;
        readClipAreas (area, enclosingArea);

        // The master's own rectangle is the whole frame, in frame pixels; it is kept under
        // its clip lock, so the render thread never reads component bounds here.
        const auto frame = master->getClipBounds();
        const juce::Rectangle<int> target (0, 0, frame.getWidth(), frame.getHeight());

        if (area.isEmpty() || target.isEmpty())
            return;

        const auto clipped = isPaintingUnclipped() ? area : area.getIntersection (enclosingArea);

        if (clipped.isEmpty())
            return;

        using namespace juce::gl;
        const auto scissor = ! isPaintingUnclipped();

        if (scissor)
        {
            glEnable (GL_SCISSOR_TEST);
            glScissor (clipped.getX(), clipped.getY(), clipped.getWidth(), clipped.getHeight());
        }

        static_cast<Drawer*> (this)->renderLines (area, target);

        if (scissor)
            glDisable (GL_SCISSOR_TEST);
    }

    /** Sets the framework visibility and the openGLVisible flag together. */
    void setVisible (bool shouldBeVisible) override
    {
        showWithFlag (*this, shouldBeVisible, [this] (bool v) { juce::Component::setVisible (v); });
    }

    /** Makes the openGLVisible flag follow the framework visibility. */
    void visibilityChanged() override
    {
        juce::Component::visibilityChanged();
        followFrameworkVisibility (isVisible());
    }

    /** Takes over the new bounds. */
    void resized() override
    {
        const auto same = getBounds() == getOpenGLBounds();
        setOpenGLBounds (getBounds(), false);
        cachedResized();

        if (openGLActive && ! same)
            calculateContextClipBounds();

        signalPaint (true);
    }

    /** Takes over the new position. */
    void moved() override
    {
        const auto same = getBounds() == getOpenGLBounds();
        setOpenGLBounds (getBounds(), false);
        cachedMoved();
        signalPaint (true);

        if (openGLActive && ! same)
            calculateContextClipBounds();
    }

    /** Render thread (or the message thread while the context is made): the drawer
        makes its OpenGL objects. */
    void newOpenGLContextCreated() override
    {
        openGLActive = true;
        cachedNewOpenGLContextCreated();
        calculateContextClipBounds();
        OpenGLSubRenderer::newOpenGLContextCreated();
    }

    /** The context goes (it is current): the drawer releases its OpenGL objects. */
    void openGLContextClosing() override
    {
        openGLActive = false;
        OpenGLSubRenderer::openGLContextClosing();
        cachedOpenGLContextClosing();
    }

    /** Recomputes clipBounds (the component in frame pixels) and parentClipBounds,
        then those of the children whose list is free. */
    void calculateContextClipBounds() override
    {
        recalculateClipAreas (*this);
    }

    //==============================================================================
    /** Takes over new bounds (ignored when empty or unchanged). */
    void setOpenGLBounds (juce::Rectangle<int> bounds, bool recalculateClipBounds)
    {
        if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
            return;

        if (getWidth() <= 0 || getHeight() <= 0)
            setBounds (bounds);

        {
            const juce::ScopedLock sl (boundsLock);

            if (bounds == openGLBounds)
                return;

            openGLBounds = bounds;
        }

        if (openGLActive && recalculateClipBounds)
            calculateContextClipBounds();
    }

    //==============================================================================
    /** Lays out children after a resize. */
    virtual void cachedResized() {}
    /** Reacts to a move. */
    virtual void cachedMoved() {}
    /** The context goes: release what is tied to it. */
    virtual void cachedOpenGLContextClosing() {}
    /** A context came up: make what is tied to it. */
    virtual void cachedNewOpenGLContextCreated() {}

    //==============================================================================
    /** Frame pixels per component unit for the current frame; render thread. */
    float renderScale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (CachedImageComponent)
};
} // namespace qrn
