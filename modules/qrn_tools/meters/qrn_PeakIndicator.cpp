/*
 * A clip light over a film-strip painter: each tap report goes through levelReported, which maps
 * the level and the clip latch to one of three states and tells the painter only when the state
 * changes. A press clears both. Once attached under a master renderer, the painter and a mouse
 * pass-through move into the parent and the light hides itself.
 */
namespace qrn
{
namespace FilmStrip
{
PeakIndicator::PeakIndicator()
    : CachedImageComponent<juce::Component> (juce::String ("Film Strip Peak Indicator"))
{
    // The painter lets presses through, so they reach the light's mouseDown.
    painter.setInterceptsMouseClicks (false, false);
    painter.setVisible (true);
    addChildComponent (painter, -1);
}

PeakIndicator::~PeakIndicator()
{
    removeFromRenderTree();
}

void PeakIndicator::setTapToRead (GainTap<float>& tap)
{
    auto newReader = std::make_unique<GainTap<float>::Reader> (tap);
    newReader->callback = [this] (float level) { levelReported (level); };
    reader = std::move (newReader);
}

void PeakIndicator::levelReported (float level)
{
    if (! std::isfinite (level))
        level = 0.0f;

    int newState = clear;

    // For example, reports of 1.2, 0.5 and 0.5 give clipping, then held twice; only the first two
    // change the state and repaint.
    if (level >= 1.0f)
    {
        clipLatched.exchange (true);
        newState = clipping;
    }
    else if (clipLatched.load())
    {
        newState = held;
    }

    if (clipState.exchange (newState) != newState)
        showState (newState);
}

void PeakIndicator::showState (int state)
{
    painter.setValue (juce::jmin (1.0f, (float) state * 0.5f));
    painter.signalPaint (true);
}

void PeakIndicator::mouseDown (const juce::MouseEvent&)
{
    clipLatched.exchange (false);

    if (clipState.exchange (clear) != clear)
        showState (clear);
}

void PeakIndicator::setImage (juce::Image strip, int numberOfFrames)
{
    painter.setImage (strip, numberOfFrames);
}

void PeakIndicator::addCachedAndMakeVisible (juce::Component* parent, OpenGLMasterRenderer* master, bool shouldBeVisible)
{
    // A light listed under its parent's node is drawn from there, not as a target too.
    setMasterRenderer (master, getParentRenderer() == nullptr);

    if (parent == nullptr)
        return;

    removeChildComponent (&painter);
    painter.addCachedAndMakeVisible (parent, master, shouldBeVisible);

    passThrough.setVisible (true);
    parent->addChildComponent (passThrough, -1);

    const auto bounds = getBoundsInParent();
    passThrough.setBounds (bounds);
    painter.setBounds (bounds);
    painter.signalPaint (true);

    movedToParent = true;
    setVisible (false);

    // The pass-through copies the light's own click flags, so it catches presses exactly when the
    // light itself would.
    bool clicksOnSelf = false, clicksOnChildren = false;
    getInterceptsMouseClicks (clicksOnSelf, clicksOnChildren);
    passThrough.setInterceptsMouseClicks (clicksOnSelf, clicksOnChildren);
}

void PeakIndicator::cachedResized()
{
    // Once moved, the painter and the pass-through live in the parent and take the light's
    // position: a light at (40, 10) of 8 x 8 gives (40, 10, 8, 8). Before the move they sit at (0,
    // 0) inside the light.
    const auto origin = movedToParent ? getPosition() : juce::Point<int>();
    const juce::Rectangle<int> bounds (origin.x, origin.y, getWidth(), getHeight());

    painter.setBounds (bounds);
    passThrough.setBounds (bounds);
}
} // namespace FilmStrip
} // namespace qrn
