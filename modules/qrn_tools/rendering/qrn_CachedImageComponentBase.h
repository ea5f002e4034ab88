#pragma once

namespace qrn
{
/**
    The part of a cached-image component that is independent of its framework
    component type: a renderer-tree node with bounds, the operations the runtime
    calls on any cached component, and the attach, visibility and clipping steps
    that the image form and the drawer form share.
*/
class CachedImageComponentBase : public OpenGLSubRenderer,
                                 public OpenGLBoundsHolder
{
public:
    CachedImageComponentBase() = default;

    /** Adds the component to parent, sets its visibility and attaches it to master. */
    virtual void addCachedAndMakeVisible (juce::Component* parent, OpenGLMasterRenderer* master, bool shouldBeVisible) = 0;

    /** Brings the component to the front, in the framework and in the OpenGL drawing order. */
    virtual void toFrontCached() = 0;

    /** Under OpenGL, paints the component straight into every frame. */
    virtual void setContinuousRendering (bool shouldRenderContinuously) = 0;

    //==============================================================================
    /** Reacts to a visibility change. */
    virtual void cachedVisibilityChanged() {}
    /** signalPaint() was called. */
    virtual void paintSignaled() {}
    /** The component was attached by addCachedAndMakeVisible(). */
    virtual void addedToComponentAndRenderer (juce::Component* parent, OpenGLMasterRenderer* master) { juce::ignoreUnused (parent, master); }

    /** An OpenGL context exists and draws this component. */
    std::atomic<bool> openGLActive { false };

    /** Under OpenGL the component is painted directly into every frame. Written on the
        message thread, read every frame on the render thread. */
    std::atomic<bool> continuousRendering { false };

protected:
    /** addCachedAndMakeVisible() of both forms: adds `self` to parent (at the front), sets
        its framework visibility through `setFrameworkVisible` (the framework type's own
        setVisible), attaches it to master (as a rendering target when it has no parent
        node), then calls addedToComponentAndRenderer(). The openGLVisible flag keeps the
        value it had before the call. */
    template <typename SetFrameworkVisible>
    void attachAndShow (juce::Component& self, juce::Component* parent, OpenGLMasterRenderer* master,
                        bool shouldBeVisible, SetFrameworkVisible&& setFrameworkVisible)
    {
        if (parent != nullptr)
            parent->addChildComponent (&self, -1);

        const auto rememberedFlag = openGLVisible.load();
        const auto wasVisible = self.isVisible();

        setFrameworkVisible (shouldBeVisible);

        if (openGLVisible.exchange (rememberedFlag) != rememberedFlag)
            openGLVisibilityChanged (rememberedFlag);

        // The framework sends no visibilityChanged when nothing was asked to change.
        if (wasVisible == shouldBeVisible && openGLBlocked)
            cachedVisibilityChanged();

        setMasterRenderer (master, getParentRenderer() == nullptr);
        addedToComponentAndRenderer (parent, master);
    }

    /** setVisible() of both forms: the framework visibility and the openGLVisible flag
        together. */
    template <typename SetFrameworkVisible>
    void showWithFlag (juce::Component& self, bool shouldBeVisible, SetFrameworkVisible&& setFrameworkVisible)
    {
        const auto wasVisible = self.isVisible();
        setFrameworkVisible (shouldBeVisible);

        if (openGLVisible.exchange (shouldBeVisible) != shouldBeVisible)
            openGLVisibilityChanged (shouldBeVisible);

        // The framework sends no visibilityChanged when nothing was asked to change.
        if (wasVisible == shouldBeVisible && openGLBlocked)
            cachedVisibilityChanged();
    }

    /** visibilityChanged() of both forms, after the framework's own: signals a repaint
        when shown and makes the openGLVisible flag follow. */
    void followFrameworkVisibility (bool nowVisible)
    {
        if (nowVisible)
            signalPaint (true);

        if (openGLVisible.exchange (nowVisible) != nowVisible)
            openGLVisibilityChanged (nowVisible);

        cachedVisibilityChanged();
    }

    /** toFrontCached() of both forms, after the framework's toFront: moves the node to
        the end of its parent's list and of the window context's targets. */
    void moveToEndOfDrawingLists()
    {
        if (auto* parent = getParentRenderer())
            parent->moveChildToEnd (this);

        if (auto* master = getMasterRenderer())
            master->windowContext.moveTargetToEnd (this);
    }

    /** Render thread: this node's clip rectangle and the one enclosing it, read under the
        clip locks (a child's before its parent's). */
    void readClipAreas (juce::Rectangle<int>& area, juce::Rectangle<int>& enclosingArea) const
    {
        const juce::SpinLock::ScopedLockType sl (clipLock);
        area = clipBounds;

        if (auto* parent = parentClipper.load())
        {
            const juce::SpinLock::ScopedLockType psl (parent->clipLock);
            enclosingArea = parent->clipBounds;
        }
        else
        {
            enclosingArea = parentClipBounds;
        }
    }

    /** calculateContextClipBounds() of both forms: recomputes clipBounds (the component in
        frame pixels) and parentClipBounds, then those of the children whose list is free. */
    void recalculateClipAreas (juce::Component& self)
    {
        auto* context = getWindowContext();

        if (getMasterRenderer() == nullptr || context == nullptr || ! openGLActive)
            return;

        const auto area = context->getComponentClippingBoundsRelativeToGLRenderingTarget (&self, getOpenGLBounds());
        juce::Rectangle<int> parentArea;

        if (auto* parent = getParentRenderer())
            parentArea = parent->getClipBounds();
        else if (auto* parentOfThis = self.getParentComponent(); parentOfThis != nullptr && parentOfThis != context->targetComponent)
            parentArea = context->getComponentClippingBoundsRelativeToGLRenderingTarget (parentOfThis, parentOfThis->getBounds());
        else
            parentArea = area;

        setClipBounds (area, parentArea);
        signalPaint (true);

        const juce::SpinLock::ScopedTryLockType tryLock (childLock);

        if (tryLock.isLocked())
            for (auto* child : children)
                child->calculateContextClipBounds();
    }
};
} // namespace qrn
