#pragma once

namespace qrn
{
class Editor;

/**
    The process-wide list of open editors, in order of construction. It exists
    while at least one editor exists; code that applies a change to every open
    editor (the zoom menu) walks it under its lock.
*/
class EditorManager : public GlobalInstanceManager<Editor, juce::SpinLock>
{
};

//==============================================================================
/**
    The base of the plug-in's editor window.

    The product lays out its controls at scale 1 on the unscaled `content`
    component, which an affine transform shows at the user's zoom while the
    window takes the scaled size. The editor is the OpenGL master renderer of its
    components, covers itself with a black pane while a scale change settles,
    owns the hover pop-up manager, checks every 55 ms while visible whether a
    frame is wanted and then repaints one pixel (each repaint draws an OpenGL
    frame), and belongs to the process-wide editor list through which a zoom
    change reaches every open editor.

    Two scales combine. The user's zoom (setZoomFactor) scales the content and
    sets the window's size. The host's display scale (setScaleFactor, called by
    the plug-in wrapper) is applied the framework's way, as a transform of the
    whole editor, and leaves the zoom and the editor's own size alone. Renderers
    see their product.

    The product editor calls initialiseEditor() last in its constructor and
    shutDownEditor() first in its destructor, before any of its components is
    destroyed. Message thread only.
*/
class Editor : public juce::AudioProcessorEditor,
               public OpenGLMasterRenderer,
               public GloballyManagedInstance<Editor, EditorManager, true>
{
public:
    /** The cover shown while a scale change settles: opaque black, growing with the
        editor and never shrinking. */
    class BlackPane : public juce::Component,
                      public juce::ComponentListener
    {
    public:
        BlackPane() = default;
        void paint (juce::Graphics& g) override;
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
        using juce::ComponentListener::componentMovedOrResized;
    };

    explicit Editor (juce::AudioProcessor& processorToEdit);
    ~Editor() override;

    /** Completes the start-up; the product editor calls it last in its constructor.
        The zoom factor takes effect about 10 ms later. */
    void initialiseEditor (int unscaledWidthToUse, int unscaledHeightToUse, float zoomFactor);

    /** Sets the content's size at scale 1 and the window's zoomed size. */
    void setUnscaledSize (int width, int height);

    /** Applies a new user zoom at once: covers the editor, scales the content and
        resizes the window. A zoom equal to the current one changes nothing. */
    virtual void setZoomFactor (float newZoomFactor);

    /** Applies the zoom on the message thread about 10 ms from now. */
    void setScaleFactorAsyncInternal (float newZoomFactor);

    /** The host's display scale: applied as the framework's transform of the whole
        editor, on top of the user's zoom, which it leaves as it is. */
    void setScaleFactor (float newHostScale) override;

    /** Applies newZoomFactor to every open editor of the process, under the editor
        list's lock. */
    static void setZoomFactorForAllEditors (float newZoomFactor);

    /** Lays the content out at scale 1 and recomputes the renderer tree. */
    void resized() override;

    /** The product lays out its content here, at scale 1. */
    virtual void editorResized() = 0;

    /** The content's bounds, relative to the editor, at unscaled size. */
    juce::Rectangle<int> getMasterBounds() override;

    /** Stops all rendering: no more frames, no keep-alive repaints. */
    void shutDownEditor();

    /** The resize steps without a size change: content at its unscaled size,
        editorResized(), masterRendererResized(). */
    void refreshLayout();

    /** Shows the black cover in front of everything. */
    void showCover();

    /** Ends the blank frames and hides the cover (due 0.25 s after the last resize). */
    void removeCover();

    /** True until initialiseEditor() has completed. */
    bool isInitialising() const noexcept   { return initialising; }

    /** The user's zoom. */
    float getZoomFactor() const noexcept    { return scaleFactor; }

    /** The host's display scale. */
    float getHostScaleFactor() const noexcept { return hostScaleFactor; }

    /** True once shutDownEditor() has run. */
    bool isShutDown() const noexcept        { return shutDown; }

    //==============================================================================
    /** The process-wide editor list. */
    juce::SharedResourcePointer<EditorManager> editorManager;

    /** The cover pane. */
    std::unique_ptr<BlackPane> blackPane;

    /** The unscaled content; the product's components go here. */
    juce::Component content;

    /** Shows the hover pop-up for the content's components. */
    PopUpDisplayManager popUpDisplayManager { content };

    /** Delivers an asynchronous zoom change. */
    DelayedActions scaleActions;

    /** Rate of the repaint keep-alive in hertz. */
    const float repaintRate = 18.0f;

    /** The repaint keep-alive. */
    TimerAction repaintAction;

private:
    void applyScaleFactors();

    bool initialising = true;
    bool shutDown = false;
    float scaleFactor = 1.0f;
    float hostScaleFactor = 1.0f;
    int unscaledHeight = 10;
    int unscaledWidth = 10;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace qrn
