namespace qrn
{
WindowOpenGLContext::WindowOpenGLContext()
{
    displayScalePoll.action = [this] { pollDisplayScale(); };
    displayScalePoll.start (55);

    openGLContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    openGLContext.setMultisamplingEnabled (true);
    openGLContext.setImageCacheSize ((size_t) 1 << 27);
    openGLContext.setRenderer (this);

    clearBeforeRender = shouldClearBeforeRender (juce::SystemStats::getOperatingSystemType(),
                                                 juce::SystemStats::getOperatingSystemName());

    if (auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        displayScale = (float) primary->scale;
}

WindowOpenGLContext::~WindowOpenGLContext()
{
    // The master shuts down first; this only matters for a context that never was.
    shutDown();
}

void WindowOpenGLContext::shutDown()
{
    renderingEnabled = false;
    displayScalePoll.stop();
    openGLContext.detach();
    openGLContext.setRenderer (nullptr);
}

//==============================================================================
bool WindowOpenGLContext::displayOffersOpenGL()
{
   #if JUCE_LINUX
    // Asked once per process: the display does not change, and the answer costs a
    // context creation.
    static const bool offered = []
    {
        const juce::OpenGLPixelFormat format;
        displaycheck::FrameBufferRequest request;
        request.red = format.redBits;
        request.green = format.greenBits;
        request.blue = format.blueBits;
        request.alpha = format.alphaBits;
        request.depth = format.depthBufferBits;
        request.stencil = format.stencilBufferBits;
        return displaycheck::x11DisplayOffersOpenGL (request, 3, 2);
    }();

    return offered;
   #else
    return true;
   #endif
}

void WindowOpenGLContext::attachToMaster (OpenGLMasterRenderer& master)
{
    targetComponent = dynamic_cast<juce::Component*> (&master);

    if (targetComponent == nullptr)
        return;

    // Without a context the framework paints the components, each from its cached image.
    if (! displayOffersOpenGL())
    {
        targetEditor = dynamic_cast<Editor*> (targetComponent);
        return;
    }

    updateTargetTransformScale();
    openGLContext.attachTo (*targetComponent);
    renderingEnabled = true;
    targetEditor = dynamic_cast<Editor*> (targetComponent);
}

void WindowOpenGLContext::executeOnGLThread (Job&& job)
{
    jassert (job != nullptr);

    {
        const juce::ScopedLock sl (jobsLock);
        glThreadJobs.push_back (std::move (job));
    }

    requestFrame();
}

bool WindowOpenGLContext::takeOffThreadFrameRequest() noexcept
{
    const auto requests = offThreadFrameRequests.load (std::memory_order_acquire);

    if (requests == offThreadFrameRequestsSeen)
        return false;

    offThreadFrameRequestsSeen = requests;
    return true;
}

bool WindowOpenGLContext::mayUseWindowContexts() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->currentThreadHasLockedMessageManager();
}

void WindowOpenGLContext::nodeAttached (OpenGLSubRenderer* node)
{
    if (node == nullptr)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (lateNodesLock);

        if (! treeHasContext || std::find (lateNodes.begin(), lateNodes.end(), node) != lateNodes.end())
            return;

        lateNodes.push_back (node);
        lateNodesPending = true;
    }

    requestFrame();
}

void WindowOpenGLContext::nodeDetached (OpenGLSubRenderer* node)
{
    const juce::SpinLock::ScopedLockType sl (lateNodesLock);
    const auto it = std::find (lateNodes.begin(), lateNodes.end(), node);

    if (it != lateNodes.end())
        lateNodes.erase (it);
}

void WindowOpenGLContext::addRenderingTarget (OpenGLSubRenderer* target)
{
    if (target == nullptr)
        return;

    const juce::ScopedLock sl (targetsLock);

    if (std::find (renderingTargets.begin(), renderingTargets.end(), target) == renderingTargets.end())
        renderingTargets.push_back (target);
}

void WindowOpenGLContext::removeRenderingTarget (OpenGLSubRenderer* target)
{
    if (target == nullptr)
        return;

    // Erased at once: a queued removal would only run in a drawn frame, and while the
    // window is hidden none runs, leaving the list pointing at destroyed nodes.
    eraseRenderingTarget (target);

    if (openGLContext.isAttached())
    {
        // Only the release of OpenGL resources has to wait for the render thread.
        executeOnGLThread ([ref = juce::WeakReference<OpenGLSubRenderer> (target)] (juce::OpenGLContext&)
                           {
                               if (auto* node = ref.get())
                                   node->openGLContextClosing();
                           });
    }
    else
    {
        target->openGLContextClosing();
    }

    target->clearMasterRenderer();
}

void WindowOpenGLContext::eraseRenderingTarget (OpenGLSubRenderer* target)
{
    // Taking the lock waits for a frame that is drawing the targets.
    const juce::ScopedLock sl (targetsLock);
    const auto it = std::find (renderingTargets.begin(), renderingTargets.end(), target);

    if (it != renderingTargets.end())
        renderingTargets.erase (it);
}

void WindowOpenGLContext::moveTargetToEnd (OpenGLSubRenderer* target)
{
    const juce::ScopedLock sl (targetsLock);
    Vectors::moveToEnd (renderingTargets, target);
}

std::vector<OpenGLSubRenderer*> WindowOpenGLContext::getRenderingTargets() const
{
    const juce::ScopedLock sl (targetsLock);
    return renderingTargets;
}

//==============================================================================
juce::Rectangle<int> WindowOpenGLContext::getComponentClippingBoundsRelativeToGLRenderingTarget (juce::Component* component,
                                                                                               juce::Rectangle<int> area) const
{
    if (component == nullptr || targetComponent == nullptr)
        return {};

    // The component as its parent sees it, its own transform included (the editor's
    // host scale, for the whole target).
    const auto inParent = (area.getWidth() > 0 && area.getHeight() > 0)
                              ? area.toFloat().transformedBy (component->getTransform())
                              : component->getBoundsInParent().toFloat();

    // The area is in the parent's space; a component without a parent is on the
    // desktop, where its bounds already are desktop coordinates. Converted without
    // rounding on the way: the zoom and the host's scale would each widen the area by
    // up to a pixel on every side.
    const auto areaOnDesktop = component->getParentComponent() != nullptr
                                   ? component->getParentComponent()->localAreaToGlobal (inParent)
                                   : inParent;

    const auto origin = targetComponent->localPointToGlobal (juce::Point<float>());
    const auto relativeArea = (areaOnDesktop - origin).getSmallestIntegerContainer();
    const auto targetHeight = targetComponent->getBoundsInParent().getHeight();

    const auto scale = toFrameScale (renderScale.load(), measureTargetTransformScale(), renderScaleIncludesTargetTransform);
    return toFrameCoordinates (relativeArea, {}, targetHeight, scale);
}

float WindowOpenGLContext::toFrameScale (float renderingScale, float transformScale, bool includesTargetTransform) noexcept
{
    if (includesTargetTransform && transformScale > 0.0f)
        return renderingScale / transformScale;

    return renderingScale;
}

float WindowOpenGLContext::getFrameScale() const noexcept
{
    return toFrameScale (renderScale.load(), targetTransformScale.load(), renderScaleIncludesTargetTransform);
}

float WindowOpenGLContext::measureTargetTransformScale() const
{
    if (targetComponent == nullptr || targetComponent->getWidth() <= 0)
        return 1.0f;

    // What the framework measures: the target's area in the component that owns its window.
    auto* top = targetComponent->getTopLevelComponent();
    const auto area = top->getLocalArea (targetComponent, targetComponent->getLocalBounds().toFloat());
    return area.getWidth() / (float) targetComponent->getWidth();
}

void WindowOpenGLContext::updateTargetTransformScale()
{
    targetTransformScale = measureTargetTransformScale();
}

juce::Rectangle<int> WindowOpenGLContext::toFrameCoordinates (juce::Rectangle<int> areaOnDesktop,
                                                              juce::Point<int> targetOrigin,
                                                              int targetHeight,
                                                              float scale)
{
    // Products in single precision, rounded to nearest with ties to even.
    const auto scaled = [scale] (int value) { return (int) std::nearbyint (scale * (float) value); };

    return { scaled (areaOnDesktop.getX() - targetOrigin.x),
             scaled (targetOrigin.y + targetHeight - areaOnDesktop.getBottom()),
             scaled (areaOnDesktop.getWidth()),
             scaled (areaOnDesktop.getHeight()) };
}

//==============================================================================
const juce::Displays::Display* WindowOpenGLContext::findDisplayFor (const juce::Array<juce::Displays::Display>& displays,
                                                                    juce::Point<int> point)
{
    for (auto& display : displays)
        if (display.totalArea.contains (point))
            return &display;

    const juce::Displays::Display* nearest = nullptr;
    auto bestDistance = std::numeric_limits<int>::max();

    for (auto& display : displays)
    {
        const auto distance = (int) display.totalArea.getCentre().getDistanceFrom (point);

        if (distance <= bestDistance)
        {
            bestDistance = distance;
            nearest = &display;
        }
    }

    return nearest;
}

void WindowOpenGLContext::updateDisplayScale()
{
    if (targetComponent == nullptr || targetEditor == nullptr)
        return;

    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;

    if (auto* display = findDisplayFor (displays, targetComponent->getPosition()))
        displayScale = (float) display->scale;
}

bool WindowOpenGLContext::scalesAreEqual (float a, float b) noexcept
{
    if (std::isinf (a) || std::isinf (b))
        return a == b;

    const auto difference = std::abs (a - b);

    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

bool WindowOpenGLContext::shouldClearBeforeRender (juce::SystemStats::OperatingSystemType type,
                                                   const juce::String& operatingSystemName)
{
    if (operatingSystemName.contains ("Mac"))
    {
        // "Mac OSX " followed by the version: clear unless the major version is 11.
        const auto majorVersion = operatingSystemName.substring (8).substring (0, 2).getIntValue();
        return majorVersion != 11;
    }

    return (type & juce::SystemStats::Linux) != 0;
}

void WindowOpenGLContext::pollDisplayScale()
{
    const auto previousDisplayScale = displayScale.load();
    updateDisplayScale();
    const auto displayScaleChanged = ! scalesAreEqual (previousDisplayScale, displayScale.load());

    const auto currentRenderScale = renderScale.load();

    if (! scalesAreEqual (lastRenderScale, currentRenderScale))
        lastRenderScale = currentRenderScale;
    else if (! displayScaleChanged)
        return;

    if (targetEditor != nullptr && ! targetEditor->isInitialising())
        targetEditor->refreshLayout();
}

//==============================================================================
void WindowOpenGLContext::clearToBlack()
{
    juce::gl::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT | juce::gl::GL_DEPTH_BUFFER_BIT | juce::gl::GL_STENCIL_BUFFER_BIT);
}

void WindowOpenGLContext::newOpenGLContextCreated()
{
    // No waiting for the display's vertical refresh.
    openGLContext.setSwapInterval (0);

    // Handed on to the tree by the next frame, under the framework's abortable lock.
    contextCreationPending = true;

    // The framework leaves a new context current on the shared render thread even when
    // that pass then draws nothing. Should the editor close before its next frame, the
    // context and its window would be destroyed while still current there, and making
    // another editor's context current afterwards crashes the driver. Every frame makes
    // the context current again itself.
    juce::OpenGLContext::deactivateCurrentContext();
}

bool WindowOpenGLContext::forwardContextCreated()
{
    // The tree's creation work reads component state, so it needs the message thread
    // paused. The framework holds its message-manager lock during a frame that paints
    // components (every requested frame with component painting on); that lock is
    // aborted by a detach, so nothing here can hang against the message thread.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || ! mm->currentThreadHasLockedMessageManager())
    {
        openGLContext.triggerRepaint();
        return false;
    }

    contextCreationPending = false;

    if (auto* targetRenderer = dynamic_cast<juce::OpenGLRenderer*> (targetComponent))
        targetRenderer->newOpenGLContextCreated();

    {
        const juce::ScopedLock sl (targetsLock);

        for (auto* target : renderingTargets)
            target->newOpenGLContextCreated();
    }

    // From now on a node attached to the tree needs the event on its own.
    const juce::SpinLock::ScopedLockType sl (lateNodesLock);
    treeHasContext = true;
    lateNodes.clear();
    lateNodesPending = false;
    return true;
}

void WindowOpenGLContext::forwardContextCreatedToLateNodes()
{
    // Like the first forwarding, this needs the message thread paused; it also keeps the
    // listed nodes alive, since they are only destroyed there.
    if (! mayUseWindowContexts())
    {
        // The keep-alive's repaint brings a frame that paints components, which holds
        // the lock; a bare repaint trigger would bring one that does not.
        requestFrame();
        return;
    }

    {
        const juce::SpinLock::ScopedLockType sl (lateNodesLock);
        lateNodesForwarding.swap (lateNodes);
        lateNodes.clear();
        lateNodesPending = false;
    }

    // A node whose ancestor is listed as well gets the event through that ancestor.
    for (auto* node : lateNodesForwarding)
        if (node->getWindowContext() == this && ! node->contextCreated && ! hasLateAncestor (node))
            node->newOpenGLContextCreated();

    lateNodesForwarding.clear();
}

bool WindowOpenGLContext::hasLateAncestor (OpenGLSubRenderer* node) const
{
    for (auto* ancestor = node->getParentRenderer(); ancestor != nullptr; ancestor = ancestor->getParentRenderer())
        if (! ancestor->contextCreated
            && std::find (lateNodesForwarding.begin(), lateNodesForwarding.end(), ancestor) != lateNodesForwarding.end())
            return true;

    return false;
}

void WindowOpenGLContext::renderOpenGL()
{
    if (targetComponent == nullptr && ! renderingEnabled)
        return;

    if (clearBeforeRender)
        clearToBlack();

    renderScale = (float) openGLContext.getRenderingScale();

    {
        const juce::ScopedLock sl (jobsLock);

        for (size_t i = 0; i < glThreadJobs.size(); ++i)
        {
            if (! renderingEnabled)
            {
                // Dropped unrun; a job that owns a texture still deletes it here.
                glThreadJobs.clear();
                return;
            }

            glThreadJobs[i] (openGLContext);
        }

        glThreadJobs.clear();
    }

    if (! renderingEnabled)
        return;

    if (contextCreationPending && ! forwardContextCreated())
        return;

    if (lateNodesPending)
        forwardContextCreatedToLateNodes();

    if (blankFrame)
    {
        clearToBlack();
        return;
    }

    if (auto* targetRenderer = dynamic_cast<juce::OpenGLRenderer*> (targetComponent))
        targetRenderer->renderOpenGL();

    const juce::ScopedLock sl (targetsLock);

    for (auto* target : renderingTargets)
    {
        if (! renderingEnabled)
            break;

        if (blankFrame)
        {
            clearToBlack();
            break;
        }

        juce::gl::glGetIntegerv (juce::gl::GL_VIEWPORT, savedViewport);

        auto visible = target->openGLVisible.load();

        for (auto* ancestor = target->getParentRenderer(); visible && ancestor != nullptr; ancestor = ancestor->getParentRenderer())
            visible = ancestor->openGLVisible.load();

        if (visible)
        {
            if (! target->openGLBlocked)
            {
                target->renderOpenGL();
                juce::gl::glViewport (savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
            }

            target->renderOpenGLChildren();
        }

        juce::gl::glViewport (savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    }
}

void WindowOpenGLContext::openGLContextClosing()
{
    // The framework has the context current here (on the message thread during a detach
    // in this framework version). Queued jobs run now while rendering is enabled, or are
    // dropped; either way the textures they hold are released with the context current.
    {
        const juce::ScopedLock sl (jobsLock);

        if (renderingEnabled)
            for (auto& job : glThreadJobs)
                job (openGLContext);

        glThreadJobs.clear();
    }

    contextCreationPending = false;

    {
        const juce::SpinLock::ScopedLockType sl (lateNodesLock);
        treeHasContext = false;
        lateNodes.clear();
        lateNodesPending = false;
    }

    if (auto* targetRenderer = dynamic_cast<juce::OpenGLRenderer*> (targetComponent))
        targetRenderer->openGLContextClosing();

    const juce::ScopedLock sl (targetsLock);

    for (auto* target : renderingTargets)
        target->openGLContextClosing();
}
} // namespace qrn
