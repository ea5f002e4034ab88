#pragma once

#include "AnalyserFeeding.h"
#include "RenderingTestSupport.h"

#include <cmath>

namespace zentara::test::visualisers
{
using rendering::ProbeNode;
using rendering::TestProcessor;

/** An editor with nothing of its own: the tests add the visualisers to its content. */
class VisualiserTestEditor : public qrn::Editor
{
public:
    VisualiserTestEditor (juce::AudioProcessor& processorToEdit, float zoom)
        : qrn::Editor (processorToEdit)
    {
        initialiseEditor (1400, 1000, zoom);
    }

    ~VisualiserTestEditor() override { shutDownEditor(); }

    void editorResized() override {}

    /** Puts the editor on the desktop and shows it. */
    void openWindow()
    {
        setTopLeftPosition (50, 50);
        addToDesktop (0);
        setVisible (true);
    }

    /** The context is up, the cover gone and frames are drawn. */
    bool waitUntilShowing()
    {
        return pumpUntil ([this]
        {
            return getPeer() != nullptr && ! windowContext.blankFrame && blackPane != nullptr && ! blackPane->isVisible();
        }, 10000);
    }
};

/** Reads the whole frame back on the render thread, after every target drawn before
    it, into an image with y downwards (one image pixel per frame pixel). */
class FrameGrabber : public rendering::FrameReadBack
{
public:
    using FrameReadBack::FrameReadBack;

    ~FrameGrabber() override { stop(); }

    /** The next frame drawn; an invalid image when none came within 10 s. */
    juce::Image grab()
    {
        if (! readNextFrame())
            return {};

        const juce::SpinLock::ScopedLockType sl (lock);
        return frame;
    }

    /** Grabs frames until check (frame) holds, 10 s at most; returns the last frame. */
    template <typename Check>
    juce::Image grabUntil (Check&& check)
    {
        juce::Image last;

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            last = grab();

            if (! last.isValid() || check (last))
                return last;

            pumpMessages (100);
        }

        return last;
    }

private:
    void readBack() override
    {
        using namespace juce::gl;
        GLint viewport[4] {};
        glGetIntegerv (GL_VIEWPORT, viewport);

        const auto w = (int) viewport[2], h = (int) viewport[3];
        std::vector<GLubyte> rgba ((size_t) (w * h * 4));
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        glReadPixels (viewport[0], viewport[1], w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

        juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true, juce::SoftwareImageType());
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < h; ++y)
            {
                const auto* row = rgba.data() + (size_t) ((h - 1 - y) * w * 4);

                for (int x = 0; x < w; ++x)
                    pixels.setPixelColour (x, y, juce::Colour (row[x * 4], row[x * 4 + 1], row[x * 4 + 2], (juce::uint8) 255));
            }
        }

        const juce::SpinLock::ScopedLockType sl (lock);
        frame = image;
    }

    juce::Image frame;
};

/** A test that opens a visualiser editor and reads its frames back; the editor and
    grabber are made by the test, and go in the right order after it. */
class VisualiserWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        grabber.reset();

        if (editor != nullptr)
            editor->shutDownEditor();
    }

    TestProcessor processor;
    std::unique_ptr<VisualiserTestEditor> editor;
    std::unique_ptr<FrameGrabber> grabber;
};

/** Writes a picture under the build folder for a look by eye. */
inline void savePicture (const juce::Image& picture, const juce::String& name)
{
    if (! picture.isValid())
        return;

    const auto file = buildFolder().getChildFile ("pictures").getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    if (auto out = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (picture, *out);
}

/** True when a frame pixel is (close to) the colour. */
inline bool isColour (const juce::Image& frame, int x, int y, juce::Colour colour, int tolerance = 8)
{
    if (! frame.getBounds().contains (x, y))
        return false;

    const auto c = frame.getPixelAt (x, y);
    return std::abs (c.getRed() - colour.getRed()) <= tolerance
        && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
        && std::abs (c.getBlue() - colour.getBlue()) <= tolerance;
}

/** Pixels of an area of the frame that are not black. */
inline int litPixels (const juce::Image& frame, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (frame.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (frame.getPixelAt (x, y).getBrightness() > 0.05f)
                ++count;

    return count;
}

} // namespace zentara::test::visualisers
