#pragma once

namespace qrn
{
/**
    A vertical level bar drawn with vector graphics: it reads one channel's level
    tap and fills the bar from the bottom in three zones (green up to -12 dB,
    yellow up to -3 dB, red up to full scale) over a dark background. A
    transparent overlay draws a one-pixel outline and a dB scale over the bar.

    Threads: the tap reports on the message thread; the bar and the scale are drawn
    on the message thread in software and on the render thread under OpenGL. The
    level crosses threads as an atomic. The scale's text is drawn only while the
    drawing thread holds the message-manager lock already (always true on the
    message thread; on the render thread true in frames that paint components, whose
    lock the framework aborts when the context detaches): the render thread never
    waits for the message thread here, so an editor closing while its meters draw
    cannot deadlock. A frame without the lock draws the outline only and asks for
    another redraw.
*/
class VectorMeter : public CachedImageComponent<juce::Component>
{
public:
    /** The metered gain control passes "left meter " or "right meter " plus its parameter ID. */
    explicit VectorMeter (const juce::String& meterName);
    ~VectorMeter() override;

    /** Reads the given tap from now on; the previous reader is detached afterwards. */
    void setTapToRead (GainTap<float>& tap);

    /** The tap's report: stores the level (clamped to 0 ... 1, non-finite as silence)
        and asks for a redraw when it differs from the stored one. Message thread. */
    void levelReported (float newLevel);

    /** Draws the bar; see zoneTop() for the rows. */
    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;

    /** The overlay covers the meter. */
    void cachedResized() override;

    /** Nothing to move into the parent. */
    void addedToComponentAndRenderer (juce::Component*, OpenGLMasterRenderer*) override {}

    /** Installs the outline-and-scale drawing and hands it to the overlay (constructor). */
    void setupBorderAndMarkers();

    //==============================================================================
    /** The proportion of the bar's height a level fills: level to the power of the
        range's skew, clamped to 0 ... 1; non-finite levels count as silence. */
    static float proportionOf (const juce::NormalisableRange<float>& range, float level) noexcept;

    /** The row (from the top of a bar of the given height) where the fill of a level
        ends: height x (1 - proportion), rounded half away from zero. */
    static int rowFor (const juce::NormalisableRange<float>& range, float level, int height) noexcept;

    /** The row of a scale marker of d dB on a bar of the given height (truncated). */
    static int markerRowFor (const juce::NormalisableRange<float>& range, float decibels, int height) noexcept;

    /** The scale's marker values, top to bottom. */
    static constexpr float markerDecibels[] = { -3.0f, -6.0f, -12.0f, -18.0f, -24.0f, -36.0f, -48.0f, -60.0f, -80.0f };

    /** -12 dB and -3 dB as the float constants the zones start at. */
    static constexpr float yellowThreshold = 0.2511886f;
    static constexpr float redThreshold = 0.7079458f;

    //==============================================================================
    std::unique_ptr<GainTap<float>::Reader> reader;

    /** The newest level, 0 ... 1. */
    std::atomic<float> level { 0.0f };

    /** Level to filled proportion: skew 0.2508583 puts -24 dB at half height. */
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 0.2508583f, false };

    juce::Colour greenZoneColour { 0xff008000 };
    juce::Colour yellowZoneColour { 0xffc4c400 };
    juce::Colour redZoneColour { 0xffb60000 };
    juce::Colour backgroundColour { 0xff1c1c1c };

    /** Draws the outline and the scale into the overlay. */
    std::function<void (juce::Graphics&, juce::Rectangle<int>, juce::NormalisableRange<float>&)> borderAndMarkersFn;

    /** Transparent, over the bar; draws borderAndMarkersFn. */
    CachedImageDummyComponent markerOverlay;

    /** How many times the scale was drawn without its text for want of the lock. */
    std::atomic<int> scaleTextSkips { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorMeter)
};
} // namespace qrn
