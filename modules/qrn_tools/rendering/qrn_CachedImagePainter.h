#pragma once

namespace qrn
{
/**
    The cached image of one cached-image component and the function that draws
    into it.

    On the software path the image has the component's own size and is redrawn
    on the message thread; on the OpenGL path it is an OpenGL-type image redrawn
    on the render thread, by default at the component's own size (its physical
    size divided by the render scale), which keeps uploads small. The image is
    replaced on the message thread only while useOpenGL is clear and on the
    render thread only while it is set.
*/
class CachedImagePainter
{
public:
    /** Draws the component into a graphics context and an area. */
    using PaintFunction = std::function<void (juce::Graphics&, juce::Rectangle<int>)>;

    /** The strips of an image that lie outside the parent's clip rectangle. */
    struct ExclusionStrips
    {
        std::array<juce::Rectangle<int>, 4> strips;
        int count = 0;
    };

    CachedImagePainter (juce::Component& componentToPaint, PaintFunction functionToPaintWith);

    /** Clears the image, draws the component into it and returns a share of it.
        With checkBounds the image is first resized for glBounds and scale; on the
        OpenGL path the parts outside parentClip are left out. */
    juce::Image redrawImage (bool checkBounds,
                             juce::Rectangle<int> glBounds,
                             juce::Rectangle<int> parentClip,
                             float scale);

    /** Render thread: replaces the image when the size wanted for glBounds and scale differs. */
    void checkForNewBounds (juce::Rectangle<int> glBounds, float scale);

    /** Replaces the image by a cleared native image of the same size (context closing). */
    void resetOpenGLImage();

    /** The image size wanted for a clip rectangle: its size (10 for a dimension of 0
        or less), divided by scale and rounded to nearest with ties to even when the
        image is made for OpenGL at logical size. */
    static juce::Point<int> getWantedImageSize (juce::Rectangle<int> glBounds,
                                                float scale,
                                                bool forOpenGL,
                                                bool atLogicalSize);

    /** The strips of a component's image outside its parent's clip rectangle, in image
        pixels (k = image pixels per frame pixel). Frame rectangles have y upwards,
        images y downwards; 99999 stands for the far edge. */
    static ExclusionStrips getExclusionStrips (juce::Rectangle<int> glBounds,
                                               juce::Rectangle<int> parentClip,
                                               float k);

    /** The component painted (its juce::Component part). */
    juce::Component& paintedComponent;

    /** Images are made for the OpenGL path. */
    std::atomic<bool> useOpenGL { false };

    /** The cached image. */
    juce::Image image { juce::Image::ARGB, 20, 20, true, juce::NativeImageType() };

    /** The image must be redrawn before the next software paint. */
    std::atomic<bool> imageDirty { true };

    /** Under OpenGL the image is made at the component's own size rather than at
        physical pixel size; components that must stay sharp turn it off. */
    std::atomic<bool> drawAtLogicalSize { true };

    /** Draws the component; the cached component sets it to its cachedImagePaint. */
    PaintFunction paintFunction;

private:
    JUCE_DECLARE_NON_COPYABLE (CachedImagePainter)
};
} // namespace qrn
