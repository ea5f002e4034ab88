#pragma once

namespace qrn
{
/**
    Wraps a framework component type T so that its drawing goes into a cached
    image that is redrawn only after signalPaint().

    The image is drawn either by the framework's ordinary paint pass (software
    path; repaints coalesced on the shared 30 Hz tick) or uploaded as a texture and
    drawn by the editor's OpenGL renderer tree (OpenGL path; redraws coalesced by
    the frames). Subclasses never override paint() or resized(); they implement
    cachedImagePaint() and cachedResized() and the other cached hooks instead.

    The second template argument selects the drawing path: only false (draw
    through the cached image, with int as the third argument) is provided.

    Threads: construction, destruction and the framework callbacks run on the
    message thread; renderOpenGL(), the context events and what they call run on
    the render thread. Every flag crossing threads is an atomic.
*/
template <typename T, bool drawsItselfWithOpenGL = false, typename Renderer = int>
class CachedImageComponent : public TimedPainter<T>,
                             public CachedImageComponentBase,
                             public PopUpDisplayHolder
{
    static_assert (! drawsItselfWithOpenGL && std::is_same_v<Renderer, int>,
                   "only the cached-image form is provided");

public:
    /** Any arguments go on to T's constructor. */
    template <typename... Args>
    explicit CachedImageComponent (Args&&... args)
        : TimedPainter<T> (std::forward<Args> (args)...),
          painter (*this, [this] (juce::Graphics& g, juce::Rectangle<int> area) { cachedImagePaint (g, area); })
    {
        T::setPaintingIsUnclipped (false);

        // Last, so that the painter tick never reaches a half-built component.
        this->registerWithManager();
    }

    ~CachedImageComponent() override
    {
        this->unregisterFromManager();

        // Leave the renderer tree while the painter and the locks a frame uses still exist.
        removeFromRenderTree();
    }

    /** Also hands an OpenGL image to the render thread, where the context is current. */
    void removeFromRenderTree() override
    {
        auto* context = getWindowContext();
        const auto imageNeedsContext = context != nullptr && painter.useOpenGL && context->openGLContext.isAttached();

        OpenGLSubRenderer::removeFromRenderTree();

        if (imageNeedsContext)
        {
            context->executeOnGLThread ([oldImage = std::move (painter.image)] (juce::OpenGLContext&) mutable
                                        {
                                            oldImage = juce::Image();
                                        });
        }
    }

    //==============================================================================
    /** Software path: redraws the cached image when it is dirty and draws it at the origin. */
    void paint (juce::Graphics& g) override
    {
        if (openGLActive || ! this->timedPaintingEnabled)
            return;

        if (painter.imageDirty.exchange (false))
            painter.redrawImage (false, {}, {}, 1.0f);

        if (painter.image.isValid() && ! g.getClipBounds().isEmpty())
            g.drawImageTransformed (painter.image, juce::AffineTransform());
    }

    /** Marks the image dirty for both paths; with repaintComponent also asks for a
        framework repaint on the next tick. Any thread. */
    void signalPaint (bool repaintComponent) override
    {
        painter.imageDirty.exchange (true);

        if (repaintComponent)
            this->repaintPending.exchange (true);

        openGLDirty.exchange (true);

        // Off the message thread the window context may be destroyed at any moment (the
        // display's parameter listener runs on the automating thread): only flags there.
        if (WindowOpenGLContext::mayUseWindowContexts())
        {
            if (auto* context = getWindowContext())
                context->requestFrame();
        }
        else
        {
            WindowOpenGLContext::requestFrameFromAnyThread();
        }

        paintSignaled();
    }

    /** Adds the component to parent (at the front), sets its framework visibility,
        attaches it to master (as a rendering target when it has no parent node),
        then calls addedToComponentAndRenderer(). The openGLVisible flag keeps the
        value it had before the call. */
    void addCachedAndMakeVisible (juce::Component* parent, OpenGLMasterRenderer* master, bool shouldBeVisible) override
    {
        attachAndShow (*this, parent, master, shouldBeVisible, [this] (bool v) { T::setVisible (v); });
    }

    /** Under OpenGL, paints the component straight into every frame (no image, no upload). */
    void setContinuousRendering (bool shouldRenderContinuously) override
    {
        continuousRendering = shouldRenderContinuously;
        signalPaint (true);
    }

    /** Re-attaches every cached child to this component and the same master. */
    void masterRendererSet() override
    {
        for (auto* child : getChildRenderers())
        {
            if (auto* cachedChild = dynamic_cast<CachedImageComponentBase*> (child))
            {
                auto* childComponent = dynamic_cast<juce::Component*> (child);
                const auto childVisible = childComponent == nullptr || childComponent->isVisible();
                cachedChild->addCachedAndMakeVisible (this, getMasterRenderer(), childVisible);
            }
        }
    }

    /** Switches the painter between the OpenGL and the software path. */
    void setUseOpenGL (bool useGL) override
    {
        painter.useOpenGL = useGL;
        signalPaint (true);
        this->timedPaintingEnabled = ! useGL;
    }

    /** The window moved or resized: does what moved() does. */
    void contextResized() override
    {
        moved();
    }

    /** Render thread: draws the component into the current frame. */
    void renderOpenGL() override
    {
        auto* context = getWindowContext();

        // Not drawn before the creation event has reached it (a node attached while the
        // context runs gets it at a later frame): it has no clip rectangle yet.
        if (context == nullptr || ! openGLActive)
            return;

        if (texture == nullptr)
            texture = std::make_unique<juce::OpenGLTexture>();

        pixelScale = context->scaleFactor.load() * context->getFrameScale();

        juce::Rectangle<int> area, parentArea;
        readClipAreas (area, parentArea);

        const auto signalled = openGLDirty.exchange (false);

        if (continuousRendering)
        {
            paintDirectly (*context, area, parentArea);
            return;
        }

        if (signalled)
        {
            const auto newImage = painter.redrawImage (true, area, parentArea, pixelScale);

            if (newImage.isValid())
                texture->loadImage (newImage);
        }

        if (texture->getTextureID() == 0)
            return;

        using namespace juce::gl;
        const auto w = texture->getWidth(), h = texture->getHeight();
        glViewport (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        glBindTexture (GL_TEXTURE_2D, texture->getTextureID());
        context->openGLContext.copyTexture ({ 0, 0, w, h }, { 0, 0, w, h }, w, h, false);
        glBindTexture (GL_TEXTURE_2D, 0);
    }

    /** Sets the framework visibility and the openGLVisible flag together. */
    void setVisible (bool shouldBeVisible) override
    {
        showWithFlag (*this, shouldBeVisible, [this] (bool v) { T::setVisible (v); });
    }

    /** Signals a repaint when shown and makes the openGLVisible flag follow. */
    void visibilityChanged() override
    {
        T::visibilityChanged();
        followFrameworkVisibility (this->isVisible());
    }

    /** Notification from the renderer node; nothing here. */
    void openGLVisibilityChanged (bool) override {}

    /** Signals a repaint and tells the hook whether the component is enabled. */
    void enablementChanged() override
    {
        T::enablementChanged();
        signalPaint (true);
        cachedEnablementChanged (this->isEnabled());
    }

    /** Takes over the new bounds and signals a full repaint. */
    void resized() override
    {
        const auto same = this->getBounds() == getOpenGLBounds();
        setOpenGLBounds (this->getBounds(), false);
        T::resized();
        cachedResized();

        if (openGLActive && ! same)
            calculateContextClipBounds();

        signalPaint (true);
    }

    /** Takes over the new position and signals a full repaint. */
    void moved() override
    {
        const auto same = this->getBounds() == getOpenGLBounds();
        setOpenGLBounds (this->getBounds(), false);
        cachedMoved();
        signalPaint (true);

        if (openGLActive && ! same)
            calculateContextClipBounds();
    }

    /** Render thread: switches the component to the OpenGL path. */
    void newOpenGLContextCreated() override
    {
        setUseOpenGL (true);
        openGLActive = true;

        if (auto* context = getWindowContext())
            pixelScale = context->scaleFactor.load() * context->getFrameScale();

        const auto bounds = getOpenGLBounds();
        painter.image = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::OpenGLImageType());

        cachedNewOpenGLContextCreated();
        signalPaint (true);
        calculateContextClipBounds();
        OpenGLSubRenderer::newOpenGLContextCreated();
    }

    /** Switches the component back to the software path and frees its texture. */
    void openGLContextClosing() override
    {
        contextCreated = false;
        openGLActive = false;
        setUseOpenGL (false);
        painter.resetOpenGLImage();
        cachedOpenGLContextClosing();
        texture.reset();

        const juce::SpinLock::ScopedLockType sl (childLock);

        for (auto* child : children)
            child->openGLContextClosing();
    }

    /** Recomputes clipBounds (the component in frame pixels) and parentClipBounds,
        then those of the children whose list is free. */
    void calculateContextClipBounds() override
    {
        recalculateClipAreas (*this);
    }

    /** Brings the component to the front, in the framework and in both drawing lists.
        It takes no keyboard focus: the pop-up calls this on every hover, and a text
        being typed elsewhere must keep its focus. */
    void toFrontCached() override
    {
        this->toFront (false);
        moveToEndOfDrawingLists();
    }

    //==============================================================================
    /** Takes over new bounds (ignored when empty or unchanged); on the software path
        the image follows their size. */
    void setOpenGLBounds (juce::Rectangle<int> bounds, bool recalculateClipBounds)
    {
        if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
            return;

        if (this->getWidth() <= 0 || this->getHeight() <= 0)
            this->setBounds (bounds);

        {
            const juce::ScopedLock sl (boundsLock);

            if (bounds == openGLBounds)
                return;

            openGLBounds = bounds;
        }

        if (! painter.useOpenGL
            && (! painter.image.isValid() || bounds.getWidth() != painter.image.getWidth() || bounds.getHeight() != painter.image.getHeight()))
        {
            painter.image = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), false, juce::NativeImageType());
        }

        if (openGLActive && recalculateClipBounds)
            calculateContextClipBounds();
    }

    /** Sets the component's mouse-click interception and tells the hook. */
    void setInterceptsMouseClicksCached (bool allowClicks, bool allowClicksOnChildren)
    {
        this->setInterceptsMouseClicks (allowClicks, allowClicksOnChildren);
        cachedInterceptsMouseOpenGLChanged (allowClicks, allowClicksOnChildren);
    }

    //==============================================================================
    /** Draws the component into area of g. */
    virtual void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) { juce::ignoreUnused (g, area); }
    /** Lays out children after a resize. */
    virtual void cachedResized() {}
    /** Reacts to a move. */
    virtual void cachedMoved() {}
    /** Render thread: releases what is tied to the OpenGL context. */
    virtual void cachedOpenGLContextClosing() {}
    /** Render thread: prepares what is tied to a new OpenGL context. */
    virtual void cachedNewOpenGLContextCreated() {}
    /** Reacts to an enablement change. */
    virtual void cachedEnablementChanged (bool enabled) { juce::ignoreUnused (enabled); }
    /** The component's mouse-click interception was changed. */
    virtual void cachedInterceptsMouseOpenGLChanged (bool allowClicks, bool allowClicksOnChildren) { juce::ignoreUnused (allowClicks, allowClicksOnChildren); }

    //==============================================================================
    /** The cached image and its paint function. */
    CachedImagePainter painter;

    /** The next OpenGL frame must redraw and upload the image. */
    std::atomic<bool> openGLDirty { true };

    /** Physical pixels per component unit for the current frame; render thread. */
    float pixelScale = 1.0f;

private:
    void paintDirectly (WindowOpenGLContext& context, juce::Rectangle<int> area, juce::Rectangle<int> parentArea)
    {
        auto* master = getMasterRenderer();

        if (master == nullptr || painter.paintFunction == nullptr)
            return;

        const auto masterBounds = master->getMasterBounds().transformedBy (juce::AffineTransform::scale (pixelScale));
        auto glContext = juce::createOpenGLGraphicsContext (context.openGLContext, 0u, masterBounds.getWidth(), masterBounds.getHeight());

        if (glContext == nullptr)
            return;

        juce::Graphics g (*glContext);
        g.setColour (juce::Colours::red);

        const auto overlap = area.getIntersection (parentArea);
        const auto clipped = (overlap.getWidth() > 0 && overlap.getHeight() > 0) ? overlap : area;

        // Frame y points up, the graphics context's y down.
        const juce::Rectangle<int> clip (clipped.getX(), masterBounds.getHeight() - clipped.getBottom(),
                                         clipped.getWidth(), clipped.getHeight());
        g.reduceClipRegion (clip);
        g.setOrigin (clip.getPosition());

        painter.paintFunction (g, { 0, 0, juce::jmax (0, clipped.getWidth() - 1), juce::jmax (0, clipped.getHeight() - 1) });
    }

    JUCE_DECLARE_NON_COPYABLE (CachedImageComponent)
};
} // namespace qrn
