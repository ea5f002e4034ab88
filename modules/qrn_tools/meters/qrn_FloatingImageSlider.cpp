/*
 * Shows a fader only through a cap image placed by value. setImageBounds is the one placement
 * path: setImage, every value change, resizes and attachment all call it. It sets component
 * bounds, plus OpenGL bounds when a master renderer exists. Attachment moves the cap and a mouse
 * pass-through into the parent and removes the fader; after that, positions carry the
 * pass-through's offset. Drag start and end open and close the bound attachment's gesture.
 */
namespace qrn
{
namespace FilmStrip
{
FloatingImageSlider::FloatingImageSlider()
{
    // Vertical drags change the value; with drag sensitivity set to the height, dragging the full
    // height sweeps the whole range.
    setSliderStyle (juce::Slider::RotaryVerticalDrag);

    imageComponent.setImagePlacement (juce::RectanglePlacement::stretchToFit);
    imageComponent.setInterceptsMouseClicks (false, false);
    imageComponent.setBufferedToImage (true);
    imageComponent.signalPaint (true);
    // Added hidden; the cap becomes visible only when moved to the parent.
    addChildComponent (imageComponent);
}

FloatingImageSlider::~FloatingImageSlider()
{
    removeFromRenderTree();
}

void FloatingImageSlider::setImage (juce::Image image)
{
    floatingImage = image;

    if (imageComponent.getImage() != image)
    {
        imageComponent.setImage (image);
        imageComponent.signalPaint (true);
    }

    lastImageY = -999;
    setImageBounds (true);
}

void FloatingImageSlider::setImageBounds (bool force)
{
    const auto shown = imageComponent.getImage();
    const auto iw = shown.isValid() ? shown.getWidth() : 0;
    const auto ih = shown.isValid() ? shown.getHeight() : 0;

    // Example: height 200, a cap 40 high and a value at a quarter of the range give y = 160 × 0.75
    // = 120, plus the pass-through's offset once the cap lives in the parent.
    const auto p = VectorMeter::proportionOf (range, (float) getValue());
    const auto offset = movedToParent ? passThrough.getPosition() : juce::Point<int>();
    const auto y = (int) ((float) (getHeight() - ih) * (1.0f - p) + (float) offset.y);

    // Only the row is compared, so a width change needs force; cachedResized and setImage always
    // pass it.
    if (y == lastImageY && ! force)
        return;

    lastImageY = y;
    const auto x = (int) ((float) (getWidth() - iw) * 0.5f) + offset.x;
    const juce::Rectangle<int> bounds (x, y, iw, ih);

    if (imageComponent.getMasterRenderer() != nullptr)
        imageComponent.setOpenGLBounds (bounds, true);

    // Also on the software path (no context yet, closed, or none possible): the
    // OpenGL bounds alone would leave the cap where it was.
    imageComponent.setBounds (bounds);
}

void FloatingImageSlider::initValueChangedFns()
{
    valueChangedFns.push_back ([this] { setImageBounds (false); });
}

void FloatingImageSlider::cachedResized()
{
    if (getHeight() != 0)
        setMouseDragSensitivity (getHeight());

    if (movedToParent)
        passThrough.setBounds (getBoundsInParent());

    setImageBounds (true);
}

void FloatingImageSlider::cachedMoved()
{
    resized();
}

void FloatingImageSlider::addedToComponentAndRenderer (juce::Component* parent, OpenGLMasterRenderer* master)
{
    if (parent == nullptr)
        return;

    // The cap is taken out of the fader before the fader leaves the parent, so it stays on screen
    // after the removal.
    removeChildComponent (&imageComponent);
    imageComponent.setVisible (true);
    parent->addChildComponent (imageComponent, -1);

    passThrough.setVisible (true);
    parent->addChildComponent (passThrough, -1);
    passThrough.addMouseListener (parent, true);
    passThrough.setBounds (getBoundsInParent());

    // Hidden from the framework; the runtime's flag stays on.
    juce::Component::setVisible (false);

    // exchange reports the visibility change only once.
    if (! openGLVisible.exchange (true))
        openGLVisibilityChanged (true);

    parent->removeChildComponent (this);
    movedToParent = true;

    imageComponent.setMasterRenderer (master, true);
    setImageBounds (true);
}

void FloatingImageSlider::mouseUp (const juce::MouseEvent& event)
{
    handleMouseDrag();
    CachedImageComponent<SliderUpdater::RateLimitedSlider>::mouseUp (event);
}

APVTSAttachment* FloatingImageSlider::boundAttachment()
{
    // Looked up each time: a rebinding replaces the attachment (the old one closes
    // its own gesture as it goes).
    if (auto* bound = dynamic_cast<APVTSComponent<FloatingImageSlider>*> (this); bound != nullptr && bound->attachment != nullptr)
        return &bound->attachment->getAttachment();

    return nullptr;
}

void FloatingImageSlider::startedDragging()
{
    if (auto* attachment = boundAttachment())
        attachment->beginControlGesture();
}

void FloatingImageSlider::stoppedDragging()
{
    if (auto* attachment = boundAttachment())
        attachment->endControlGesture();
}
} // namespace FilmStrip
} // namespace qrn
