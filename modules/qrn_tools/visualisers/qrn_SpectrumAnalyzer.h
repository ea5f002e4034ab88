#pragma once

namespace qrn
{
/**
    A spectrum analyser: a component that owns one analyser thread and hands out
    its newest outline for a rectangle. The thread starts with the component and
    stops when it is destroyed.

    Renderers do not own analysers; they hold the analyser's link, which the
    analyser empties (under the link's lock, waiting for a paint that uses it)
    when it is destroyed. So an analyser may go before or after the renderers
    that show it.
*/
class SpectrumAnalyzer : public juce::Component
{
public:
    /** What renderers hold of an analyser: it points at the analyser while it lives. */
    struct Link
    {
        juce::CriticalSection lock;
        SpectrumAnalyzer* analyzer = nullptr;
    };

    /** Throws std::invalid_argument for options FFTProcessing rejects. */
    explicit SpectrumAnalyzer (const FFTProcessing::Options& options = {});
    ~SpectrumAnalyzer() override;

    /** Outlines are built for the component's own size from now on. */
    void resized() override;

    /** The newest outline when the area is at least 40 pixels high and equals the
        draw bounds; otherwise an empty path (and an area that differs becomes the
        draw bounds, which resets the analyser). */
    juce::Path getPath (juce::Rectangle<int> area);

    FFTProcessing processing;

    /** Renderers draw this analyser only while it is set. */
    std::atomic<bool> shown { true };

    /** Shared with the renderers that show this analyser. */
    const std::shared_ptr<Link> link;

private:
    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyzer)
};

//==============================================================================
/**
    Shows several analysers on top of each other, each filled in its own colour,
    by publishing their outlines to an embedded OpenGL line drawer as triangle
    strips. All expensive work runs on the analyser threads; painting only
    collects finished outlines.

    The repaint timer (30 Hz, message thread) marks the lines dirty and asks for a
    redraw; the redraw (cachedImagePaint, on the thread that draws the component)
    builds the lines and commits them. A resize only raises clearRequested: the
    lines are cleared by the drawing thread, never under it. Without OpenGL
    nothing is shown.
*/
class SpectrumAnalyzerRenderer : public CachedImageComponent<juce::Component>
{
public:
    SpectrumAnalyzerRenderer();
    ~SpectrumAnalyzerRenderer() override;

    /** Message thread: shows analyzer, filled with colour, on top of those added before. */
    void addAnalyzer (SpectrumAnalyzer& analyzer, juce::Colour colour);

    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;
    void cachedResized() override;

    /** Tick period of the repaint timer. */
    static constexpr int repaintIntervalMs = 33;

    /** Guards analyzers and colours between the message thread and painting. */
    juce::CriticalSection analyzersLock;
    std::vector<std::shared_ptr<SpectrumAnalyzer::Link>> analyzers;
    juce::OwnedArray<juce::Colour> colours;

    std::atomic<bool> clearRequested { false };
    std::atomic<bool> linesDirty { false };

    TimerAction repaintTimer;
    OpenGLLineDrawer lineDrawer;

private:
    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyzerRenderer)
};
} // namespace qrn
