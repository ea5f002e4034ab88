namespace qrn
{
OpenGLSubRenderer::~OpenGLSubRenderer()
{
    removeFromRenderTree();
}

//==============================================================================
void OpenGLSubRenderer::newOpenGLContextCreated()
{
    contextCreated = true;
    texture.reset();
    texture = std::make_unique<juce::OpenGLTexture>();

    const juce::SpinLock::ScopedLockType sl (childLock);

    for (auto* child : children)
        child->newOpenGLContextCreated();
}

void OpenGLSubRenderer::openGLContextClosing()
{
    contextCreated = false;
    texture.reset();

    const juce::SpinLock::ScopedLockType sl (childLock);

    for (auto* child : children)
        child->openGLContextClosing();
}

//==============================================================================
void OpenGLSubRenderer::addChildOpenGLSubRenderer (OpenGLSubRenderer* child)
{
    if (child == nullptr || child == this)
        return;

    // A node is in one child list at most: moving it to another parent takes it off the old list.
    if (auto* oldParent = child->parentRenderer.load(); oldParent != nullptr && oldParent != this)
    {
        const juce::SpinLock::ScopedLockType sl (oldParent->childLock);
        const auto it = std::find (oldParent->children.begin(), oldParent->children.end(), child);

        if (it != oldParent->children.end())
            oldParent->children.erase (it);
    }

    const juce::SpinLock::ScopedLockType sl (childLock);

    child->parentClipper = this;
    child->parentRenderer = this;

    if (std::find (children.begin(), children.end(), child) == children.end())
        children.push_back (child);
}

void OpenGLSubRenderer::setMasterRenderer (OpenGLMasterRenderer* master, bool registerAsTarget)
{
    if (master == nullptr)
        return;

    masterRenderer = master;
    windowContext = &master->windowContext;

    // The target lock is released before any child lock is taken.
    if (registerAsTarget)
        master->windowContext.addRenderingTarget (this);

    master->windowContext.nodeAttached (this);

    for (auto* child : getChildRenderers())
        if (dynamic_cast<CachedImageComponentBase*> (child) == nullptr)
            child->setMasterRenderer (master, false);

    masterRendererSet();
}

void OpenGLSubRenderer::clearMasterRenderer()
{
    // A detached node is no rendering target any more: the list must never hold a node
    // that could be destroyed without taking itself off it. Done before any child lock.
    if (auto* context = windowContext.load())
        context->eraseRenderingTarget (this);

    detachFromMaster();
}

void OpenGLSubRenderer::detachFromMaster()
{
    masterRenderer = nullptr;

    if (auto* context = windowContext.exchange (nullptr))
        context->nodeDetached (this);

    masterRendererRemoved();

    const juce::SpinLock::ScopedLockType sl (childLock);

    for (auto* child : children)
        child->detachFromMaster();
}

void OpenGLSubRenderer::renderOpenGLChildren()
{
    // Drawing never waits for the message thread: a busy list leaves this subtree out
    // of the frame.
    const juce::SpinLock::ScopedTryLockType tryLock (childLock);

    if (! tryLock.isLocked())
        return;

    auto* context = windowContext.load();

    for (auto* child : children)
    {
        if (! child->openGLVisible)
            continue;

        if (! child->openGLBlocked)
        {
            child->renderOpenGL();

            if (context != nullptr)
                juce::gl::glViewport (context->savedViewport[0], context->savedViewport[1],
                                      context->savedViewport[2], context->savedViewport[3]);
        }

        child->renderOpenGLChildren();
    }
}

void OpenGLSubRenderer::removeFromRenderTree()
{
    auto* master = masterRenderer.load();
    auto* context = windowContext.load();

    // Out of both lists first; each removal waits for a frame that is drawing this node.
    if (master != nullptr && context != nullptr)
        context->removeRenderingTarget (this);

    clearMasterRenderer();

    if (auto* parent = parentRenderer.load())
    {
        const juce::SpinLock::ScopedLockType sl (parent->childLock);
        parentClipper = nullptr;
        parentRenderer = nullptr;

        const auto it = std::find (parent->children.begin(), parent->children.end(), this);

        if (it != parent->children.end())
            parent->children.erase (it);
    }

    {
        // Children that outlive this node must not keep pointing at it.
        const juce::SpinLock::ScopedLockType sl (childLock);

        for (auto* child : children)
        {
            child->parentClipper = nullptr;
            child->parentRenderer = nullptr;
        }

        children.clear();
    }

    if (context != nullptr)
    {
        if (texture != nullptr && master != nullptr)
        {
            // The texture must be deleted where the context is current. The job owns it,
            // so a job that is dropped unrun still deletes the object.
            context->executeOnGLThread ([releasedTexture = std::shared_ptr<juce::OpenGLTexture> (std::move (texture))] (juce::OpenGLContext&) mutable
                                        {
                                            releasedTexture.reset();
                                        });
        }

        // A queued job checks its weak reference while holding the job lock, so it either
        // runs before this point or sees the reference empty.
        const juce::ScopedLock sl (context->jobsLock);
        masterReference.clear();
    }
    else
    {
        masterReference.clear();
    }

    texture.reset();
}

void OpenGLSubRenderer::moveChildToEnd (OpenGLSubRenderer* child)
{
    const juce::SpinLock::ScopedLockType sl (childLock);
    Vectors::moveToEnd (children, child);
}

std::vector<OpenGLSubRenderer*> OpenGLSubRenderer::getChildRenderers() const
{
    const juce::SpinLock::ScopedLockType sl (childLock);
    return children;
}
} // namespace qrn
