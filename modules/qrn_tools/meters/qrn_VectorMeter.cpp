/*
 * A level bar with a scale overlay. levelReported clamps each tap report into the atomic level and
 * asks for a redraw on a change. cachedImagePaint turns the level into a filled proportion through
 * the skewed range and fills up to three zones. The overlay, a child and sub-renderer of the
 * meter, draws the outline and the scale through borderAndMarkersFn, using the same range.
 */
namespace qrn
{
VectorMeter::VectorMeter (const juce::String& meterName)
    : CachedImageComponent<juce::Component> (meterName),
      markerOverlay (*this)
{
    setInterceptsMouseClicks (false, false);
    setupBorderAndMarkers();
    setContinuousRendering (true);

    addChildComponent (markerOverlay, -1);
    addChildOpenGLSubRenderer (&markerOverlay);
    markerOverlay.popUpDisplay = popUpDisplay;
    markerOverlay.setVisible (true);
}

VectorMeter::~VectorMeter()
{
    // No frame may draw the bar or the scale while their fields go.
    removeFromRenderTree();
    // The overlay's paint function captures this meter, so the overlay also leaves the render tree
    // and its paint function is cleared.
    markerOverlay.removeFromRenderTree();
    markerOverlay.paintFunction = nullptr;
}

void VectorMeter::setTapToRead (GainTap<float>& tap)
{
    auto newReader = std::make_unique<GainTap<float>::Reader> (tap);
    newReader->callback = [this] (float newLevel) { levelReported (newLevel); };

    // The old reader leaves its tap as it is destroyed here.
    reader = std::move (newReader);
}

void VectorMeter::levelReported (float newLevel)
{
    // For example, 1.4 is stored as 1.0 and NaN as 0.
    const auto shown = std::isfinite (newLevel) ? juce::jlimit (0.0f, 1.0f, newLevel) : 0.0f;

    // The tap reports on every tick, also when nothing changed (silence): a redraw only
    // for a new level, or a still editor would draw a frame on every tick.
    if (level.exchange (shown) != shown)
        signalPaint (true);
}

float VectorMeter::proportionOf (const juce::NormalisableRange<float>& r, float value) noexcept
{
    // Gives 0 for a non-finite value, or for a range whose end is not above its start.
    if (! std::isfinite (value) || ! (r.end - r.start > 0.0f))
        return 0.0f;

    // With skew 0.2508583, -24 dB (0.0631) maps to 0.5, -12 dB to 0.7071 and -3 dB to 0.917.
    const auto p = r.convertTo0to1 (juce::jlimit (r.start, r.end, value));
    return std::isfinite (p) ? juce::jlimit (0.0f, 1.0f, p) : 0.0f;
}

int VectorMeter::rowFor (const juce::NormalisableRange<float>& r, float value, int height) noexcept
{
    return (int) std::round ((float) height * (1.0f - proportionOf (r, value)));
}

int VectorMeter::markerRowFor (const juce::NormalisableRange<float>& r, float decibels, int height) noexcept
{
    const auto gain = std::pow (10.0f, decibels * 0.05f);
    // For example, -12 dB on a height of 200 gives (1 - 0.7071) x 200 = 58.58, truncated to row
    // 58.
    return (int) ((1.0f - proportionOf (r, gain)) * (float) height);
}

void VectorMeter::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto x = area.getX(), w = area.getWidth(), h = area.getHeight();

    g.setColour (backgroundColour);
    g.fillRect (area);

    if (w <= 0 || h <= 0)
        return;

    const auto v = level.load();
    const auto p = proportionOf (range, v);

    // A zone runs from bottom up to its own top or to the level, whichever is lower; an empty span
    // draws nothing.
    const auto zone = [&] (float zoneTop, juce::Colour colour, int bottom)
    {
        const auto q = proportionOf (range, zoneTop);
        const auto top = (int) std::round ((float) h * (1.0f - juce::jmin (q, p)));
        const auto height = bottom - top;

        if (height > 0)
        {
            g.setColour (colour);
            g.fillRect (x, top, w, height);
        }
    };

    // Trace for h = 200 and level 0.5 (-6 dB, proportion 0.840): green fills rows 59 to 200,
    // yellow fills rows 32 to 59, and red is skipped.
    zone (yellowThreshold, greenZoneColour, h);

    if (v > yellowThreshold)
        zone (redThreshold, yellowZoneColour, rowFor (range, yellowThreshold, h));

    if (v > redThreshold)
        zone (1.0f, redZoneColour, rowFor (range, redThreshold, h));
}

void VectorMeter::cachedResized()
{
    markerOverlay.setBounds (0, 0, getWidth(), getHeight());
}

void VectorMeter::setupBorderAndMarkers()
{
    borderAndMarkersFn = [this] (juce::Graphics& g, juce::Rectangle<int> area, juce::NormalisableRange<float>& scaleRange)
    {
        g.setColour (juce::Colours::black);

        const auto w = (float) area.getWidth();
        const auto h = area.getHeight();

        // Text needs the message thread paused. Only a lock this thread already holds
        // counts: waiting for it here could hang the render thread against a closing
        // editor on the message thread.
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && mm->currentThreadHasLockedMessageManager())
        {
            g.setFont (g.getCurrentFont().withHeight (10.0f));

            for (auto d : markerDecibels)
            {
                const auto row = markerRowFor (scaleRange, d, h);
                // Each marker line is drawn as two segments split at 30 % of the width, each only
                // when it has a positive length.
                const auto split = 0.3f * w;

                if (split > 0.0f)
                    g.drawHorizontalLine (row, 0.0f, split);

                if (w - split > 0.0f)
                    g.drawHorizontalLine (row, split, w);

                // The label is the marker negated and rounded, so -12 dB shows 12, in a 15-pixel
                // box whose top is the marker row.
                g.drawText (juce::String (juce::roundToInt (-d)),
                            juce::Rectangle<float> ((float) area.getX(), (float) row, w, 15.0f),
                            juce::Justification::centred, true);
            }
        }
        else
        {
            // Another paint of the overlay is requested, so that a later frame that holds the lock
            // can draw the text.
            ++scaleTextSkips;
            markerOverlay.signalPaint (true);
        }

        g.drawRect (juce::Rectangle<int> (area.getX(), area.getY(), juce::jmax (area.getWidth(), 0), h), 1);
    };

    markerOverlay.paintFunction = [this] (juce::Graphics& g, juce::Rectangle<int> area)
    {
        if (borderAndMarkersFn != nullptr)
            borderAndMarkersFn (g, area, range);
    };
}
} // namespace qrn
