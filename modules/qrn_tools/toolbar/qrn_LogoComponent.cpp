/*
 * Draws the logo image at imageBounds and, to its right, the version text turned to read upwards.
 * paint lays the text out as glyphs, turns their outline a quarter turn and scales it into a box
 * beside the image. resized only rescales the stored image, so the owner sets imageBounds and
 * logoImage before the component is laid out.
 */
namespace qrn
{
LogoComponent::LogoComponent()
    : imageBounds (getX(), getY(), (int) (getWidth() * 0.8f), (int) (getHeight() * 0.8f)),
#ifdef JucePlugin_VersionString
      versionText (juce::String (JucePlugin_VersionString) + "0")
#else
      versionText ()
#endif
{
}

LogoComponent::~LogoComponent() = default;

void LogoComponent::paint (juce::Graphics& g)
{
    const auto r = imageBounds;

    // drawImageAt does not scale: the image appears at the size resized gave it.
    if (logoImage.isValid())
        g.drawImageAt (logoImage, r.getX(), r.getY());

    if (versionText.isEmpty())
        return;

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (fontHeight, juce::Font::plain), versionText,
                          (float) (r.getX() + r.getWidth()), (float) (r.getY() + r.getHeight() / 2),
                          (float) r.getHeight(), 20.0f,
                          juce::Justification::centredBottom, 1, 0.0f);

    juce::Path path;
    glyphs.createPath (path);

    const auto bounds = path.getBounds();
    // The outline is turned a quarter turn about its own centre, so it keeps its place while its
    // width and height swap.
    path.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, bounds.getCentreX(), bounds.getCentreY()));

    // The box's width and height are the outline's height and width because of the turn: text 60
    // wide and 12 tall is fitted into a box 12 wide and 60 tall, starting textOffsetX + 2 right of
    // the image.
    const juce::Rectangle<float> target ((float) (r.getX() + r.getWidth() + textOffsetX + 2), (float) (r.getY() + textOffsetY),
                                         bounds.getHeight(), bounds.getWidth());
    path.applyTransform (path.getTransformToScaleToFit (target, true, juce::Justification::centred));

    g.setColour (juce::Colours::white);
    g.fillPath (path);
}

void LogoComponent::resized()
{
    // The image is replaced by its rescaled copy only when both sides of imageBounds are non-zero
    // and an image is set.
    if (imageBounds.getWidth() != 0 && imageBounds.getHeight() != 0 && logoImage.isValid())
        logoImage = logoImage.rescaled (imageBounds.getWidth(), imageBounds.getHeight());
}
} // namespace qrn
