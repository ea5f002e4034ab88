#pragma once

namespace qrn
{
/**
    An image component drawn through the cached-image path. The image and its
    placement are set through juce::ImageComponent's own interface.
*/
class CachedImage : public CachedImageComponent<juce::ImageComponent>
{
public:
    using CachedImageComponent<juce::ImageComponent>::CachedImageComponent;

    /** Draws the image into area with the component's placement, fully opaque. */
    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;

    /** The image drawn stays the one given to setImage, whatever the path. */
    void cachedOpenGLContextClosing() override {}

    /** The image drawn stays the one given to setImage, whatever the path. */
    void cachedNewOpenGLContextCreated() override {}
};
} // namespace qrn
