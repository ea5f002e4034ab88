/*
 * Paints the stored image at the pane's origin, unscaled; the pane stays transparent and lets
 * clicks through.
 */
namespace qrn
{
Glass::Glass()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

Glass::Glass (juce::Image imageToShow) : Glass()
{
    image = std::move (imageToShow);
}

Glass::~Glass() = default;

void Glass::setImage (juce::Image newImage)
{
    image = std::move (newImage);
    repaint();
}

void Glass::paint (juce::Graphics& g)
{
    // Skips painting without an image or with an empty clip region.
    if (! image.isValid() || g.getClipBounds().isEmpty())
        return;

    g.drawImageTransformed (image, juce::AffineTransform(), false);
}

void Glass::resized()
{
}
} // namespace qrn
