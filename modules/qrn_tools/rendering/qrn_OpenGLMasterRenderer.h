#pragma once

namespace qrn
{
/**
    The root of one editor's renderer tree. It owns the window context; its clip
    rectangle covers the whole editor. When the editor is resized it recomputes
    that rectangle, makes every target recompute its own and, for an editor,
    schedules the removal of the black cover pane.

    The class that derives from this should also be the juce::Component the
    context draws (qrn::Editor is both).
*/
class OpenGLMasterRenderer : public OpenGLContextClipper,
                             public juce::OpenGLRenderer
{
public:
    OpenGLMasterRenderer() = default;

    /** Removes every remaining target, then disables rendering and detaches the context. */
    ~OpenGLMasterRenderer() override;

    /** Draws nothing. */
    void renderOpenGL() override {}

    /** Makes the master's texture. */
    void newOpenGLContextCreated() override;

    /** Releases the master's texture. */
    void openGLContextClosing() override;

    /** The bounds direct painting maps to; clipBounds here, the content's bounds for an editor. */
    virtual juce::Rectangle<int> getMasterBounds();

    /** Message thread: recomputes the clip rectangles of the whole tree after the
        target's size, position or scale changed. */
    void masterRendererResized();

    /** Message thread: asks for a masterRendererResized() on the message thread
        shortly after the render thread has begun its next frame; without an attached
        context (drawn in software), shortly from now. */
    void signalAsyncResize();

    /** Delay after the last resize before the editor's cover pane goes. */
    static constexpr double coverRemovalDelaySeconds = 0.25;

    /** The master's texture; it draws nothing with it. */
    std::unique_ptr<juce::OpenGLTexture> texture;

    /** Holds the pending removal of the editor's cover pane. */
    DelayedActions resizeCoverActions;

    /** Holds pending asynchronous resizes. */
    DelayedActions asyncResizeActions;

    /** The window's OpenGL context and its rendering targets. */
    WindowOpenGLContext windowContext;

private:
    JUCE_DECLARE_NON_COPYABLE (OpenGLMasterRenderer)
};
} // namespace qrn
