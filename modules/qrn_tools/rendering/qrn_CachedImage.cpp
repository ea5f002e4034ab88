/*
 * Paints the cached image opaquely into the area, fitted by the component's image placement.
 */
namespace qrn
{
void CachedImage::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setOpacity (1.0f);
    g.drawImage (getImage(), area.toFloat(), getImagePlacement());
}
} // namespace qrn
