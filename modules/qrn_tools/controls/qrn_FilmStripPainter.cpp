/*
 * Shows one frame of a strip image whose frames are stacked vertically, chosen by a proportion.
 * setImage swaps in a new strip under imageLock and flags it for upload, while setValue only moves
 * the atomic frame index. On the OpenGL path, renderOpenGL uploads just the frame on show, and
 * only when the strip or the frame changes. If the upload fails, the same frame is drawn in
 * software through the cached image instead. Context creation and closing reset the texture state
 * so that the next frame starts a fresh upload.
 */
namespace qrn
{
namespace FilmStrip
{
Painter::Painter()
    : CachedImageComponent<juce::Component> ("Film Strip Painter")
{
    setInterceptsMouseClicks (false, false);
}

Painter::~Painter()
{
    // A frame must not draw from fields that are being destroyed.
    removeFromRenderTree();
}

void Painter::setImage (juce::Image strip, int numberOfFrames)
{
    // The upload copies ARGB rows; other formats are converted once, here.
    auto forUpload = strip.isValid() ? strip.convertedToFormat (juce::Image::ARGB) : juce::Image();

    const juce::ScopedLock sl (imageLock);
    stripImage = std::move (strip);
    textureImage = std::move (forUpload);
    numFrames = numberOfFrames;
    uploadFailed = false;
    fallbackFrame = {};
    textureNeedsUpload = true;
}

int Painter::frameForProportion (float proportion, int numberOfFrames) noexcept
{
    if (numberOfFrames <= 1)
        return 0;

    // With 10 frames, 0.5 gives ceil(4.5) = 5 and 0.01 gives 1; 0 and negative proportions give
    // frame 0, and 1.2 gives 10.8, which is capped to frame 9.
    const auto exact = std::ceil ((float) (numberOfFrames - 1) * proportion);

    // Also catches NaN.
    if (! (exact > 0.0f))
        return 0;

    return exact >= (float) (numberOfFrames - 1) ? numberOfFrames - 1 : (int) exact;
}

bool Painter::setValue (float proportion)
{
    value = proportion;
    const auto newFrame = frameForProportion (value.load(), numFrames.load());
    // Returns true only when the index actually changed.
    return frame.exchange (newFrame) != newFrame;
}

int Painter::shownFrame() const noexcept
{
    // Clamped on read, because setImage can lower numFrames without recomputing frame.
    return juce::jlimit (0, juce::jmax (0, numFrames.load() - 1), frame.load());
}

void Painter::makeFallbackFrame()
{
    const auto bounds = getOpenGLBounds();
    const juce::ScopedLock sl (imageLock);
    fallbackFrame = {};

    const auto frames = numFrames.load();
    // Integer division: a 128×1280 strip of 10 frames has 128-row frames, and frame 3 starts at
    // row 384. Any rows left over at the bottom are never shown.
    const auto frameHeight = frames > 0 ? stripImage.getHeight() / frames : 0;

    if (! stripImage.isValid() || frameHeight <= 0 || bounds.isEmpty())
        return;

    fallbackFrame = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (fallbackFrame);
    g.drawImage (stripImage,
                 0, 0, bounds.getWidth(), bounds.getHeight(),
                 0, shownFrame() * frameHeight, stripImage.getWidth(), frameHeight);
}

void Painter::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area)
{
    const juce::ScopedLock sl (imageLock);

    // Once an upload has failed, a fallback frame, when one exists, takes precedence over drawing
    // from the full strip.
    if (uploadFailed.load() && fallbackFrame.isValid())
    {
        g.drawImage (fallbackFrame, 0, 0, area.getWidth(), area.getHeight(),
                     0, 0, fallbackFrame.getWidth(), fallbackFrame.getHeight());
        return;
    }

    if (! stripImage.isValid())
    {
        g.setColour (juce::Colour (0xffffffff));
        g.drawRect (area.toFloat(), 1.0f);
        return;
    }

    const auto frames = numFrames.load();

    if (frames <= 0 || area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const auto frameHeight = stripImage.getHeight() / frames;

    if (frameHeight <= 0)
        return;

    g.drawImage (stripImage,
                 0, 0, area.getWidth(), area.getHeight(),
                 0, shownFrame() * frameHeight, stripImage.getWidth(), frameHeight);
}

bool Painter::uploadFrame (int frameIndex, int frameHeight)
{
    using namespace juce::gl;

    const auto width = textureImage.getWidth();

    GLint maxSize = 0;
    glGetIntegerv (GL_MAX_TEXTURE_SIZE, &maxSize);

    // A frame wider or taller than the GPU allows is refused here, which is what sends the painter
    // onto the software fallback.
    if (width <= 0 || frameHeight <= 0 || width > maxSize || frameHeight > maxSize)
        return false;

    const auto pixels = (size_t) width * (size_t) frameHeight;

    // The buffer only ever grows, so later uploads of equal or smaller frames reuse it.
    if (pixels > uploadBufferSize)
    {
        uploadBuffer.malloc (pixels);
        uploadBufferSize = pixels;
    }

    {
        // Rows bottom-up, as the framework's own image upload lays them out.
        const juce::Image::BitmapData source (textureImage, 0, frameIndex * frameHeight, width, frameHeight,
                                              juce::Image::BitmapData::readOnly);

        for (int y = 0; y < frameHeight; ++y)
        {
            const auto* line = source.getLinePointer (y);
            // Source row y is written to row frameHeight - 1 - y, so the top row of the frame ends
            // up last.
            auto* destination = uploadBuffer.get() + (size_t) width * (size_t) (frameHeight - 1 - y);

            for (int x = 0; x < width; ++x)
                destination[x].set (*reinterpret_cast<const juce::PixelARGB*> (line + x * source.pixelStride));
        }
    }

    // Up to 32 older errors are cleared first, so the check after loadARGB reflects this upload
    // only.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}

    texture->loadARGB (uploadBuffer.get(), width, frameHeight);

    // The framework's debug checks may already have taken the error: the texture's
    // real size tells whether the upload arrived.
    auto failed = glGetError() != GL_NO_ERROR || texture->getTextureID() == 0;

    if (! failed)
    {
        GLint uploadedWidth = 0;
        glBindTexture (GL_TEXTURE_2D, texture->getTextureID());
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &uploadedWidth);
        glBindTexture (GL_TEXTURE_2D, 0);
        failed = uploadedWidth != texture->getWidth();
    }

    // Four bytes per texel; zero after a failure.
    textureBytes = failed ? (size_t) 0 : (size_t) texture->getWidth() * (size_t) texture->getHeight() * 4;
    return ! failed;
}

void Painter::renderOpenGL()
{
    auto* context = getWindowContext();

    if (context == nullptr)
        return;

    if (texture == nullptr)
        texture = std::make_unique<juce::OpenGLTexture>();

    if (! uploadFailed.load())
    {
        // This path draws every frame from the texture; the signal needs no redraw of its own.
        openGLDirty = false;

        const juce::ScopedLock sl (imageLock);

        if (! textureImage.isValid())
            return;

        // Read and cleared in one step, so a new strip triggers exactly one upload.
        const auto newStrip = textureNeedsUpload.exchange (false);
        const auto frames = numFrames.load();
        const auto frameHeight = frames > 0 ? textureImage.getHeight() / frames : 0;
        const auto frameToShow = shownFrame();

        if (frameHeight <= 0)
        {
            textureReady = false;
            return;
        }

        if (newStrip || frameToShow != uploadedFrame.load())
        {
            if (uploadFrame (frameToShow, frameHeight))
            {
                uploadedFrame = frameToShow;

                {
                    const juce::ScopedLock tl (textureLock);
                    textureBounds = { 0, 0, textureImage.getWidth(), frameHeight };
                }

                textureReady = true;
            }
            else
            {
                textureReady = false;
                uploadedFrame = -1;
                uploadFailed = true;
                // Marks the image dirty so that the fallback frame is built on the path below
                // during this same call.
                openGLDirty = true;
            }
        }
    }

    if (uploadFailed.load())
    {
        // The frame goes through the cached image, drawn by cachedImagePaint from a
        // frame scaled down in software (the strip itself is too large for the GPU).
        if (openGLDirty.load())
            makeFallbackFrame();

        CachedImageComponent<juce::Component>::renderOpenGL();
        return;
    }

    if (! textureReady.load())
        return;

    const auto clip = getClipBounds();
    const auto bounds = getOpenGLBounds();

    if (clip.isEmpty() || bounds.isEmpty())
        return;

    using namespace juce::gl;
    glViewport (clip.getX(), clip.getY(), clip.getWidth(), clip.getHeight());

    const auto textureWidth = texture->getWidth(), textureHeight = texture->getHeight();
    const juce::Rectangle<int> anchor (0, 0, textureWidth, textureHeight);

    // The frame fills the painter's width; its height is scaled by the same factor.
    const auto s = (float) textureWidth / (float) bounds.getWidth();
    const auto target = juce::Rectangle<float> (0.0f, 0.0f, (float) bounds.getWidth() * s, (float) bounds.getHeight() * s)
                            .getSmallestIntegerContainer();

    glBindTexture (GL_TEXTURE_2D, texture->getTextureID());
    context->openGLContext.copyTexture (target, anchor, target.getWidth(), target.getHeight(), false);
    glBindTexture (GL_TEXTURE_2D, 0);
}

void Painter::forgetTexture()
{
    uploadedFrame = -1;
    textureReady = false;
    textureBytes = 0;
    uploadFailed = false;
    fallbackFrame = {};
}

void Painter::cachedNewOpenGLContextCreated()
{
    const juce::ScopedLock sl (imageLock);
    // Runs under imageLock, as it does in cachedOpenGLContextClosing, so the reset cannot
    // interleave with setImage.
    forgetTexture();

    if (textureImage.isValid())
        textureNeedsUpload = true;
}

void Painter::cachedOpenGLContextClosing()
{
    // The runtime releases the texture right after this; software drawing takes over.
    const juce::ScopedLock sl (imageLock);
    forgetTexture();
}
} // namespace FilmStrip
} // namespace qrn
