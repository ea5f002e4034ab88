#pragma once

namespace qrn
{
namespace FilmStrip
{
/**
    Draws one frame of a vertical film strip (every position of a control as a
    frame, stacked top to bottom).

    In software the frame is drawn stretched into the cached image. Under OpenGL
    only the frame being shown is uploaded, into the painter's own texture, when
    the frame or the strip changes (a whole 68 x 8704 strip per knob would hold
    about 2.4 MB of texture memory each, and may exceed the GPU's texture size);
    that texture is then drawn scaled to the painter's width. An upload that does
    not fit the GPU's limit or fails leaves textureReady clear and the frame is
    drawn through the cached image instead.

    Threads: setImage() and setValue() on the message thread; the drawing on the
    message thread (software) or the render thread (OpenGL). The strip images and
    the upload flag change only under imageLock, so a strip is never uploaded
    half-set; frame, value and numFrames are atomics. A frame count of 0 or
    below, an empty painter or a strip lower than its frame count draws nothing.
*/
class Painter : public CachedImageComponent<juce::Component>
{
public:
    Painter();
    ~Painter() override;

    /** Sets the strip and its frame count for both paths, and marks it for upload.
        Neither computes the frame nor asks for a redraw. */
    void setImage (juce::Image strip, int numberOfFrames);

    /** Stores the proportion (0 ... 1) and computes the frame: ceiling ((numFrames - 1) x
        proportion), kept within the strip. Returns whether the frame changed; asks for
        no redraw. */
    bool setValue (float proportion);

    /** The frame a proportion shows in a strip of numberOfFrames frames. */
    static int frameForProportion (float proportion, int numberOfFrames) noexcept;

    /** Render thread: uploads the shown frame when needed and draws it. */
    void renderOpenGL() override;

    /** Draws the shown frame stretched into area; a white outline while there is no strip. */
    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;

    void cachedResized() override {}

    /** The picture does not depend on enablement: no redraw. */
    void enablementChanged() override { juce::Component::enablementChanged(); }
    void cachedOpenGLContextClosing() override;
    void cachedNewOpenGLContextCreated() override;

    /** Bytes of texture memory the painter holds now (0 without a texture). */
    size_t getTextureBytes() const noexcept { return textureBytes.load(); }

    //==============================================================================
    std::atomic<int> numFrames { 2 };
    std::atomic<float> value { 0.0f };
    std::atomic<int> frame { 0 };

    /** Guards textureImage, stripImage and the upload flag. */
    juce::CriticalSection imageLock;
    juce::Image textureImage;
    juce::Image stripImage;

    /** After a failed upload: the shown frame scaled to the painter in software. */
    juce::Image fallbackFrame;

    /** (0, 0, width, height) of the frame last uploaded; under textureLock. */
    juce::Rectangle<int> textureBounds { 0, 0, 10, 10 };
    juce::CriticalSection textureLock;

    /** The texture must be (re)loaded from textureImage. */
    std::atomic<bool> textureNeedsUpload { false };

    /** The texture holds the frame being shown. */
    std::atomic<bool> textureReady { false };

    /** The GPU could not take the frame; it is drawn through the cached image. */
    std::atomic<bool> uploadFailed { false };

private:
    bool uploadFrame (int frameIndex, int frameHeight);
    void makeFallbackFrame();
    int shownFrame() const noexcept;

    /** Forgets the texture a context held and any fallback; under imageLock. */
    void forgetTexture();

    std::atomic<int> uploadedFrame { -1 };
    std::atomic<size_t> textureBytes { 0 };
    juce::HeapBlock<juce::PixelARGB> uploadBuffer;
    size_t uploadBufferSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Painter)
};
} // namespace FilmStrip
} // namespace qrn
