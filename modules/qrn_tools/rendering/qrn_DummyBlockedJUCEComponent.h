#pragma once

namespace qrn
{
/**
    A cached framework widget T whose behaviour is wanted (dragging, value logic,
    tooltips) but whose own drawing must not reach the screen.

    The widget's own node is blocked in the renderer tree; a dummy cached
    component inside it paints on its behalf, and a transparent overlay in the
    widget's parent receives the mouse and hands every event to the widget. While
    an OpenGL context draws it, the widget is hidden from the framework (so the
    framework neither paints it nor routes the mouse to it) and stays visible to
    the render tree, which draws the dummy as its child. Drawn in software (no
    context, or none yet), it stays visible to the framework, which paints its
    cached children (the dummy, a knob's painter) in their places.
*/
template <typename T>
class DummyBlockedJUCEComponent : public CachedImageComponent<T>
{
public:
    /** Any arguments go on to T's constructor. */
    template <typename... Args>
    explicit DummyBlockedJUCEComponent (Args&&... args)
        : CachedImageComponent<T> (std::forward<Args> (args)...),
          dummy (*this),
          mouseBlock (*this)
    {
        this->addChildComponent (dummy, -1);
        this->addChildOpenGLSubRenderer (&dummy);

        dummy.popUpDisplay = this->popUpDisplay;
        dummy.setVisible (true);
        dummy.setInterceptsMouseClicks (false, false);
        dummy.paintFunction = [this] (juce::Graphics& g, juce::Rectangle<int> area) { this->cachedImagePaint (g, area); };

        this->openGLBlocked = true;
    }

    ~DummyBlockedJUCEComponent() override
    {
        // The dummy paints through this widget: it must leave the tree before this does.
        dummy.removeFromRenderTree();
    }

    //==============================================================================
    /** Applies to the dummy first, then to the widget itself. */
    void setContinuousRendering (bool shouldRenderContinuously) override
    {
        dummy.continuousRendering = shouldRenderContinuously;
        dummy.signalPaint (true);
        this->continuousRendering = shouldRenderContinuously;
        this->signalPaint (true);
    }

    /** Brings the widget, then the dummy, to the front in the framework and in both
        drawing lists. The overlay stays where it is. */
    void toFrontCached() override
    {
        bringToFront (*this);
        bringToFront (dummy);
    }

    void cachedResized() override
    {
        dummyResized();
        updateDummyAndOverlay();
    }

    void cachedMoved() override
    {
        dummyMoved();
        updateDummyAndOverlay();
        dummy.signalPaint (true);
    }

    void cachedVisibilityChanged() override
    {
        if (updatingVisibility)
            return;

        const auto visible = this->isVisible();
        mouseBlock.setVisible (visible);
        dummy.setVisible (visible);

        if (visible && this->openGLActive)
            hideFromFramework();
    }

    /** Once attached, the overlay takes the widget's mouse input also where the framework
        paints the widget (no context): the framework never finds the widget itself under
        the mouse, so a click the overlay lets through (a disabled widget) reaches what
        lies beneath. */
    bool hitTest (int x, int y) override
    {
        if (mouseBlock.getParentComponent() != nullptr)
            return false;

        return T::hitTest (x, y);
    }

    /** Render thread, with the message thread paused: from the first frame on, the
        context draws the widget, so the framework no longer does. */
    void newOpenGLContextCreated() override
    {
        CachedImageComponent<T>::newOpenGLContextCreated();

        if (this->isVisible())
            hideFromFramework();
    }

    void cachedEnablementChanged (bool enabled) override
    {
        mouseBlock.setEnabled (enabled);
    }

    void cachedInterceptsMouseOpenGLChanged (bool allowClicks, bool allowClicksOnChildren) override
    {
        mouseBlock.setInterceptsMouseClicks (allowClicks, allowClicksOnChildren);
    }

    /** Every signal of the widget repaints the dummy. */
    void paintSignaled() override
    {
        dummy.signalPaint (true);
    }

    void addedToComponentAndRenderer (juce::Component* parent, OpenGLMasterRenderer* master) override
    {
        mouseBlock.setVisible (true);

        if (parent != nullptr)
            parent->addChildComponent (mouseBlock, -1);

        dummy.setBounds (0, 0, this->getWidth(), this->getHeight());
        mouseBlock.setBounds (this->getBounds());

        bool allowClicks = true, allowClicksOnChildren = true;
        this->getInterceptsMouseClicks (allowClicks, allowClicksOnChildren);
        mouseBlock.setInterceptsMouseClicks (allowClicks, allowClicksOnChildren);

        dummyAddedToComponentAndRenderer (parent, master);

        // Until a context draws it (and with none at all) the framework paints it.
        if (this->openGLActive)
            hideFromFramework();
    }

    //==============================================================================
    /** Hook: first thing in cachedResized(). */
    virtual void dummyResized() {}
    /** Hook: first thing in cachedMoved(). */
    virtual void dummyMoved() {}
    /** Hook: after the overlay is placed and before the widget is hidden (when a
        context draws it). */
    virtual void dummyAddedToComponentAndRenderer (juce::Component* parent, OpenGLMasterRenderer* master) { juce::ignoreUnused (parent, master); }

    /** Set while the class hides the widget itself, so the resulting callbacks are ignored. */
    bool updatingVisibility = false;

    /** Paints for the widget; a framework child of the widget and a child of its node. */
    CachedImageDummyComponent dummy;

    /** Takes the widget's mouse input; added to the widget's parent when attached. */
    MouseEventPassThrough mouseBlock;

private:
    void updateDummyAndOverlay()
    {
        this->signalPaint (! dummy.isVisible());
        dummy.setBounds (0, 0, this->getWidth(), this->getHeight());
        mouseBlock.setBounds (this->getBounds());
    }

    /** Hidden from the framework, visible to the renderer tree. */
    void hideFromFramework()
    {
        const juce::ScopedValueSetter<bool> setter (updatingVisibility, true);
        T::setVisible (false);

        if (! this->openGLVisible.exchange (true))
            this->openGLVisibilityChanged (true);
    }

    static void bringToFront (CachedImageComponentBase& node)
    {
        if (auto* component = dynamic_cast<juce::Component*> (&node))
            component->toFront (false);   // no keyboard focus, as for every cached component

        if (auto* parent = node.getParentRenderer())
            parent->moveChildToEnd (&node);

        if (auto* master = node.getMasterRenderer())
            master->windowContext.moveTargetToEnd (&node);
    }
};
} // namespace qrn
