/*
 * Implements the plug-in editor base. A keep-alive timer turns pending frame requests into a
 * one-pixel repaint, the user's zoom scales the content and resizes the window, and the host scale
 * goes to the framework's whole-editor transform. Each scale change covers the window with the
 * black pane and blank frames until removeCover runs. The constructor sets up the timer and the
 * cover, initialiseEditor attaches the renderer and lays out, and shutDownEditor stops timers and
 * scheduled actions before shutting down the window context.
 */
namespace qrn
{
void Editor::BlackPane::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void Editor::BlackPane::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Only a resize changes the pane, and jmax keeps it from shrinking below any earlier size.
    if (wasResized)
        setBounds (getX(), getY(),
                   juce::jmax (0, component.getWidth(), getWidth()),
                   juce::jmax (0, component.getHeight(), getHeight()));
}

//==============================================================================
Editor::Editor (juce::AudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
{
    // Each repaint makes the attached context draw a frame; one is drawn only when a
    // component has signalled a redraw or a job waits, so an unchanging editor draws nothing.
    // Signals from other threads only mark a process-wide counter (they may not touch a
    // window context); this turns them into a frame here.
    repaintAction.action = [this]
    {
        // A hidden editor draws no frames, even when requests are pending.
        if (! isVisible())
            return;

        // Both requests are fetched before the test, so short-circuiting never skips the second
        // call.
        const auto requested = windowContext.takeFrameRequest();
        const auto requestedOffThread = windowContext.takeOffThreadFrameRequest();

        // Repainting only the origin pixel is enough to draw a frame; the intersection is empty
        // when the editor has no size.
        if (requested || requestedOffThread)
            repaint (getLocalBounds().getIntersection ({ 0, 0, 1, 1 }));
    };
    // At 18 Hz the period is (int) (1000 / 18) = 55 ms.
    repaintAction.start ((int) (1000.0f / repaintRate));

    content.addChildComponent (*popUpDisplayManager.display);

    addAndMakeVisible (content);

    blackPane = std::make_unique<BlackPane>();
    // Through this listener, the pane follows the editor's resizes even while it is hidden.
    addComponentListener (blackPane.get());

    windowContext.targetComponent = this;
    setResizable (false, false);
}

Editor::~Editor()
{
    // Runs the shut-down here if the product editor has not already done so.
    if (! shutDown)
        shutDownEditor();
}

void Editor::initialiseEditor (int unscaledWidthToUse, int unscaledHeightToUse, float zoomFactor)
{
    windowContext.attachToMaster (*this);

    showCover();
    setUnscaledSize (unscaledWidthToUse, unscaledHeightToUse);
    // The zoom is deferred, so layout below uses the size at the current scale.
    setScaleFactorAsyncInternal (zoomFactor);

    // Cleared before laying out, because resized() and setUnscaledSize skip work while
    // initialising.
    initialising = false;
    content.setBounds (content.getX(), content.getY(), unscaledWidth, unscaledHeight);
    editorResized();
    masterRendererResized();
}

void Editor::setUnscaledSize (int width, int height)
{
    unscaledWidth = width;
    unscaledHeight = height;

    // Example: 800×600 at zoom 1.5 gives a window of 1200×900.
    const auto scaled = juce::Rectangle<int> (0, 0, width, height).transformedBy (juce::AffineTransform::scale (scaleFactor));
    setBounds (getX(), getY(), scaled.getWidth(), scaled.getHeight());

    if (! initialising)
    {
        signalAsyncResize();
        repaintAction.start ((int) (1000.0f / repaintRate));
    }
}

void Editor::applyScaleFactors()
{
    windowContext.scaleFactor = scaleFactor * hostScaleFactor;
}

void Editor::setZoomFactor (float newZoomFactor)
{
    // An equal zoom returns before the cover or the blank frames are started.
    if (shutDown || WindowOpenGLContext::scalesAreEqual (newZoomFactor, scaleFactor))
        return;

    if (! initialising)
    {
        showCover();
        windowContext.blankFrame = true;
    }

    scaleFactor = newZoomFactor;
    applyScaleFactors();
    content.setTransform (juce::AffineTransform::scale (scaleFactor));

    if (initialising)
        return;

    // The content's current size becomes the unscaled size, so the window follows layout changes
    // made since setUnscaledSize.
    unscaledWidth = content.getWidth();
    unscaledHeight = content.getHeight();

    const auto scaled = juce::Rectangle<int> (0, 0, unscaledWidth, unscaledHeight).transformedBy (juce::AffineTransform::scale (scaleFactor));
    setBounds (getX(), getY(), scaled.getWidth(), scaled.getHeight());
    masterRendererResized();
}

void Editor::setScaleFactorAsyncInternal (float newZoomFactor)
{
    // Runs setZoomFactor later on the message thread; shutDownEditor resets scaleActions, so
    // nothing runs after shut-down.
    scaleActions.addAction (0.001, [this, newZoomFactor] { setZoomFactor (newZoomFactor); }, 10);
}

void Editor::setScaleFactor (float newHostScale)
{
    if (shutDown || WindowOpenGLContext::scalesAreEqual (newHostScale, hostScaleFactor))
        return;

    if (! initialising)
    {
        showCover();
        windowContext.blankFrame = true;
    }

    hostScaleFactor = newHostScale;
    applyScaleFactors();

    // The framework's transform of the whole editor; the wrapper sizes the window from it.
    juce::AudioProcessorEditor::setScaleFactor (newHostScale);

    // Unlike the zoom, the host scale leaves the content and the unscaled size untouched.
    if (! initialising)
        masterRendererResized();
}

void Editor::setZoomFactorForAllEditors (float newZoomFactor)
{
    juce::SharedResourcePointer<EditorManager> manager;
    manager->forEachInstance ([newZoomFactor] (Editor& editor) { editor.setZoomFactor (newZoomFactor); });
}

void Editor::resized()
{
    // Before initialisation the unscaled size is still the default, and after shut-down the
    // renderer tree must not be touched.
    if (initialising || shutDown)
        return;

    refreshLayout();
}

void Editor::refreshLayout()
{
    content.setBounds (content.getX(), content.getY(), unscaledWidth, unscaledHeight);
    editorResized();
    masterRendererResized();
}

juce::Rectangle<int> Editor::getMasterBounds()
{
    return content.getBounds();
}

void Editor::showCover()
{
    // The pane covers at least the editor, keeps any larger earlier size and is raised above the
    // content.
    blackPane->setBounds (0, 0, juce::jmax (getWidth(), blackPane->getWidth()), juce::jmax (getHeight(), blackPane->getHeight()));
    addAndMakeVisible (*blackPane);
    blackPane->toFront (false);
}

void Editor::removeCover()
{
    // Ends the blank frames that setZoomFactor and setScaleFactor start.
    windowContext.blankFrame = false;
    blackPane->setVisible (false);
}

void Editor::shutDownEditor()
{
    // Set first, so zoom and scale calls that arrive during teardown return at once.
    shutDown = true;

    repaintAction.stop();

    // Nothing scheduled may touch the renderer tree once the product starts tearing down.
    scaleActions.reset();
    asyncResizeActions.reset();
    resizeCoverActions.reset();

    // Shut down only after every scheduled action has been reset.
    windowContext.shutDown();

    setLookAndFeel (nullptr);
    removeComponentListener (blackPane.get());
}
} // namespace qrn
