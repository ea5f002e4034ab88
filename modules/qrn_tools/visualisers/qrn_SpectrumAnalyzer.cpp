/*
 * Connects analyser components to a renderer that fills their spectrum outlines through an OpenGL
 * line drawer. Each SpectrumAnalyzer owns an FFTProcessing thread, started in its constructor, and
 * publishes itself through a shared Link. The renderer keeps only those links and locks each one
 * before touching its analyser, so an analyser that has been destroyed is skipped: its destructor
 * nulls the pointer under the same lock. The renderer's timer marks the lines dirty, and the paint
 * rebuilds and commits every line only when an outline or a clear is due.
 */
namespace qrn
{
SpectrumAnalyzer::SpectrumAnalyzer (const FFTProcessing::Options& options)
    : processing (options),
      link (std::make_shared<Link>())
{
    // The pointer is in place before the thread starts; renderers reach the analyser only through
    // it.
    link->analyzer = this;
    processing.startThread();
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    // Waits for a renderer that is painting with this analyser.
    const juce::ScopedLock sl (link->lock);
    // Nulling under the lock lets a paint that holds it finish with the analyser before the
    // members go; later paints see null and skip it.
    link->analyzer = nullptr;
}

void SpectrumAnalyzer::resized()
{
    processing.setDrawBounds ({ 0, 0, getWidth(), getHeight() });
    // setDrawBounds requests a reset only when the rectangle changes; this call also covers an
    // unchanged size.
    processing.reset();
}

juce::Path SpectrumAnalyzer::getPath (juce::Rectangle<int> area)
{
    // For an area under 40 pixels high the bounds are left alone. Otherwise setDrawBounds returns
    // false only when the area equals the current bounds, and only then is the newest outline
    // taken. With bounds 300x200, an area of 300x200 gives the latest outline, 300x250 becomes the
    // new bounds and gives an empty path, and 300x30 gives an empty path.
    if (area.getHeight() >= 40 && ! processing.setDrawBounds (area))
        return processing.getLatestPath();

    juce::Path empty;
    empty.setUsingNonZeroWinding (true);
    return empty;
}

//==============================================================================
SpectrumAnalyzerRenderer::SpectrumAnalyzerRenderer()
{
    addChildComponent (lineDrawer);
    addChildOpenGLSubRenderer (&lineDrawer);
    lineDrawer.setVisible (true);

    repaintTimer.action = [this]
    {
        linesDirty = true;
        signalPaint (false);
    };
    repaintTimer.start (repaintIntervalMs);
}

SpectrumAnalyzerRenderer::~SpectrumAnalyzerRenderer()
{
    // No frame reaches the renderer or its drawer after this. The analysers are not
    // ours: they are left as they are.
    repaintTimer.stop();
    removeFromRenderTree();
}

void SpectrumAnalyzerRenderer::addAnalyzer (SpectrumAnalyzer& analyzer, juce::Colour colour)
{
    {
        const juce::ScopedLock sl (analyzersLock);
        // Both containers grow in the same locked block, so index i of analyzers and colours stays
        // paired for cachedImagePaint.
        analyzers.push_back (analyzer.link);
        colours.add (new juce::Colour (colour));
    }

    analyzer.setBounds (getLocalBounds());
}

void SpectrumAnalyzerRenderer::cachedResized()
{
    const auto width = juce::jmax (0, getOpenGLBounds().getWidth());

    {
        const juce::ScopedLock sl (analyzersLock);

        for (auto& link : analyzers)
        {
            const juce::ScopedLock linkLock (link->lock);

            if (auto* analyzer = link->analyzer)
            {
                analyzer->setBounds (0, 0, getWidth(), getHeight());
                // Keeps the stored height and position and takes only the width from the OpenGL
                // bounds.
                analyzer->processing.setDrawBounds (analyzer->processing.getDrawBounds().withWidth (width));
                analyzer->processing.reset();
            }
        }
    }

    lineDrawer.setBounds (0, 0, getWidth(), getHeight());

    // The lines are cleared by the thread that draws them, at its next redraw.
    clearRequested = true;
    linesDirty = true;
    signalPaint (true);
}

void SpectrumAnalyzerRenderer::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area)
{
    juce::ignoreUnused (g);

    // Held for the whole paint, so addAnalyzer cannot grow the containers while they are indexed.
    const juce::ScopedLock sl (analyzersLock);
    const auto width = juce::jmax (0, area.getWidth());

    for (auto& link : analyzers)
    {
        const juce::ScopedLock linkLock (link->lock);

        if (auto* analyzer = link->analyzer)
            analyzer->processing.setDrawBounds (analyzer->processing.getDrawBounds().withWidth (width));
    }

    if (! linesDirty.exchange (false))
        return;

    auto outlineWaiting = false;

    for (auto& link : analyzers)
    {
        const juce::ScopedLock linkLock (link->lock);

        // A reset the analyser thread served waits for painting to discard the
        // outlines queued before it: until then no new one comes, so it counts.
        if (auto* analyzer = link->analyzer)
            outlineWaiting = outlineWaiting || analyzer->processing.hasPathWaiting()
                                            || analyzer->processing.isPathFlushPending();
    }

    const auto clear = clearRequested.exchange (false);

    // With nothing new and no clear, no lines are built or committed.
    if (! outlineWaiting && ! clear)
        return;

    if (clear)
        lineDrawer.clearLines();

    for (size_t i = 0; i < analyzers.size(); ++i)
    {
        const juce::ScopedLock linkLock (analyzers[i]->lock);
        auto* analyzer = analyzers[i]->analyzer;

        if (analyzer == nullptr || ! analyzer->shown.load())
            continue;

        // Widths were matched above, so an area that differs only in height or position resets the
        // analyser and yields an empty path this time.
        auto path = analyzer->getPath (area);
        lineDrawer.addLine (OpenGLLineDrawer::Line ({ OpenGLLineDrawer::LineStyle { 5, *colours[(int) i], 0.0f } },
                                                    std::move (path),
                                                    0.01f));
    }

    lineDrawer.commitLines();
}
} // namespace qrn
