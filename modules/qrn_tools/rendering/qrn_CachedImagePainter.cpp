/*
 * Keeps one cached image for a component and redraws it through a stored paint function.
 * redrawImage can first resize the image through checkForNewBounds, which takes its target size
 * from getWantedImageSize. It then clears the image, removes the parts outside the parent's clip
 * with getExclusionStrips on the OpenGL path, and paints over the whole image. resetOpenGLImage
 * swaps the image for a native one of the same size.
 */
namespace qrn
{
CachedImagePainter::CachedImagePainter (juce::Component& componentToPaint, PaintFunction functionToPaintWith)
    : paintedComponent (componentToPaint),
      paintFunction (std::move (functionToPaintWith))
{
}

juce::Image CachedImagePainter::redrawImage (bool checkBounds,
                                             juce::Rectangle<int> glBounds,
                                             juce::Rectangle<int> parentClip,
                                             float scale)
{
    if (checkBounds)
        checkForNewBounds (glBounds, scale);

    // Nothing is drawn into an invalid image; the caller gets the empty image back.
    if (! image.isValid())
        return image;

    // The image is reused across frames, so without clearing, old pixels would remain under
    // transparent areas.
    image.clear (image.getBounds());
    juce::Graphics g (image);

    if (useOpenGL && parentClip.getWidth() > 0 && parentClip.getHeight() > 0)
    {
        // k converts frame pixels to image pixels. At logical size with scale 2, k is 0.5, so a
        // 40-pixel overhang becomes 20 image pixels.
        const auto k = drawAtLogicalSize ? 1.0f / scale : 1.0f;
        const auto exclusions = getExclusionStrips (glBounds, parentClip, k);

        for (int i = 0; i < exclusions.count; ++i)
            g.excludeClipRegion (exclusions.strips[(size_t) i]);
    }

    if (paintFunction != nullptr)
        paintFunction (g, { 0, 0, image.getWidth(), image.getHeight() });

    return image;
}

void CachedImagePainter::checkForNewBounds (juce::Rectangle<int> glBounds, float scale)
{
    // Read once, so the wanted size and the image type follow the same value of useOpenGL.
    const auto forOpenGL = useOpenGL.load();
    const auto wanted = getWantedImageSize (glBounds, scale, forOpenGL, drawAtLogicalSize);
    const auto current = image.isValid() ? juce::Point<int> (image.getWidth(), image.getHeight()) : juce::Point<int>();

    // An image of the same size is kept, so it is not reallocated.
    if (wanted == current)
        return;

    if (forOpenGL)
    {
        image = (wanted.x > 0 && wanted.y > 0)
                    ? juce::Image (juce::Image::ARGB, wanted.x, wanted.y, true, juce::OpenGLImageType())
                    : juce::Image();
    }
    else
    {
        const auto w = paintedComponent.getWidth(), h = paintedComponent.getHeight();
        // The software path ignores glBounds and scale and takes its size from the component
        // itself.
        image = (w > 0 && h > 0) ? juce::Image (juce::Image::ARGB, w, h, false, juce::NativeImageType())
                                 : juce::Image();
    }
}

void CachedImagePainter::resetOpenGLImage()
{
    image = image.isValid() ? juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, juce::NativeImageType())
                            : juce::Image();
}

juce::Point<int> CachedImagePainter::getWantedImageSize (juce::Rectangle<int> glBounds,
                                                        float scale,
                                                        bool forOpenGL,
                                                        bool atLogicalSize)
{
    // Example: glBounds of 0×50 at scale 2, for OpenGL at logical size, gives a width of 10, then
    // 5, and a height of 25.
    auto w = glBounds.getWidth() > 0 ? glBounds.getWidth() : 10;
    auto h = glBounds.getHeight() > 0 ? glBounds.getHeight() : 10;

    // The scale > 0 test avoids dividing by zero or by a negative scale.
    if (forOpenGL && atLogicalSize && scale > 0.0f)
    {
        w = juce::jmax (0, (int) std::nearbyint ((float) w / scale));
        h = juce::jmax (0, (int) std::nearbyint ((float) h / scale));
    }

    return { w, h };
}

CachedImagePainter::ExclusionStrips CachedImagePainter::getExclusionStrips (juce::Rectangle<int> glBounds,
                                                                            juce::Rectangle<int> parentClip,
                                                                            float k)
{
    constexpr int farEdge = 99999;
    const auto scaled = [k] (int value) { return (int) ((float) value * k); };

    // A negative dx means the component sticks out to the left of the clip, and a negative dy
    // means it sticks out below it.
    const auto dx = glBounds.getX() - parentClip.getX();
    const auto dy = glBounds.getY() - parentClip.getY();

    ExclusionStrips result;
    // Each of the four sides adds at most one strip, so the four-element array never overflows.
    const auto add = [&result] (int x, int y, int w, int h) { result.strips[(size_t) result.count++] = { x, y, w, h }; };

    // Left overhang: dx = -30 with k = 1 excludes a strip 30 pixels wide at the image's left edge.
    if (dx < 0)
        add (0, 0, scaled (-dx), farEdge);

    // Right overhang starts where the clip ends. Clip width 100, dx 80 and width 50 give a strip
    // from image x 20.
    if (parentClip.getWidth() < dx + glBounds.getWidth())
        add (scaled (parentClip.getWidth() - dx), 0, farEdge, farEdge);

    // Frame y points up: the frame's low side is the image's bottom.
    if (dy < 0)
        add (0, scaled (glBounds.getHeight() + dy), farEdge, farEdge);

    // Overhang above the clip lands at the image's top. Height 50, dy 70 and clip height 100
    // exclude the top 20 rows.
    if (glBounds.getHeight() + dy > parentClip.getHeight())
        add (0, 0, farEdge, scaled (glBounds.getHeight() + dy - parentClip.getHeight()));

    return result;
}
} // namespace qrn
