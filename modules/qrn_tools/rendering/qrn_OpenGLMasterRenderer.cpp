namespace qrn
{
OpenGLMasterRenderer::~OpenGLMasterRenderer()
{
    // Stopped first (an editor has done so already), so the closing event reaches every
    // target while the context is current and the removals below are synchronous.
    windowContext.shutDown();

    // Every listed target is alive (nodes leave the list synchronously when they go),
    // and each removal shortens the list, so this ends.
    for (;;)
    {
        OpenGLSubRenderer* last = nullptr;

        {
            const juce::ScopedLock sl (windowContext.targetsLock);

            if (windowContext.renderingTargets.empty())
                break;

            last = windowContext.renderingTargets.back();
        }

        windowContext.removeRenderingTarget (last);

        const juce::ScopedLock sl (windowContext.targetsLock);

        if (! windowContext.renderingTargets.empty() && windowContext.renderingTargets.back() == last)
            windowContext.renderingTargets.pop_back();
    }
}

void OpenGLMasterRenderer::newOpenGLContextCreated()
{
    texture.reset();
    texture = std::make_unique<juce::OpenGLTexture>();
}

void OpenGLMasterRenderer::openGLContextClosing()
{
    texture.reset();
}

juce::Rectangle<int> OpenGLMasterRenderer::getMasterBounds()
{
    return getClipBounds();
}

void OpenGLMasterRenderer::masterRendererResized()
{
    windowContext.updateTargetTransformScale();

    const auto bounds = windowContext.getComponentClippingBoundsRelativeToGLRenderingTarget (windowContext.targetComponent, {});
    setClipBounds (bounds, bounds);

    {
        const juce::ScopedLock sl (windowContext.targetsLock);

        for (auto* target : windowContext.renderingTargets)
            target->calculateContextClipBounds();
    }

    if (auto* editor = dynamic_cast<Editor*> (this))
    {
        // Each resize keeps the cover until a quarter second after the last one.
        resizeCoverActions.reset();
        resizeCoverActions.addAction (coverRemovalDelaySeconds,
                                      [editor] { editor->removeCover(); },
                                      62);
    }
}

void OpenGLMasterRenderer::signalAsyncResize()
{
    // Drawn in software there are no frames to wait for (nor any to run a job).
    if (! windowContext.usesOpenGL())
    {
        asyncResizeActions.addAction (0.001, [this] { masterRendererResized(); }, 10);
        return;
    }

    windowContext.executeOnGLThread ([this] (juce::OpenGLContext&)
                                     {
                                         asyncResizeActions.addAction (0.001, [this] { masterRendererResized(); }, 10);
                                     });
}
} // namespace qrn
