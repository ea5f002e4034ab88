// One natural (C) and one sharp (C#) strip on their part of the background, drawn in
// software and through OpenGL under the display; both pictures are saved under the build
// folder (strip-picture-software.png, strip-picture-opengl.png) and must agree. The
// software picture is the framework's own paint pass over the editor, with no OpenGL
// context drawing it (as on a display without OpenGL). The OpenGL picture is read from
// the X server, so it holds the renderers' textures and the framework's component layer
// (labels, value boxes) exactly as presented.

#include <gtest/gtest.h>

#include "FilterControl.h"
#include "ImageTestHelpers.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "WindowPicture.h"

#include <BinaryData.h>

namespace
{
using namespace zentara::test;

// The part of the background behind the columns of C and C#.
const juce::Rectangle<int> backgroundCrop { 80, 360, 220, 520 };

class StripPictureEditor : public qrn::Editor
{
public:
    explicit StripPictureEditor (ZuboAudioProcessor& owner) : qrn::Editor (owner)
    {
        const auto full = juce::ImageCache::getFromMemory (BinaryData::Zentara_BG_png, BinaryData::Zentara_BG_pngSize);
        background.setImage (full.getClippedImage (backgroundCrop), juce::RectanglePlacement::stretchToFit);
        background.addCachedAndMakeVisible (&content, this, true);

        strips.push_back (std::make_unique<FilterControl> (owner, "C0", true, 0));
        strips.push_back (std::make_unique<FilterControl> (owner, "C#0", false, 1));

        for (auto& strip : strips)
        {
            strip->addCachedAndMakeVisible (&content, this, true);
            strip->sharePopUpDisplay (popUpDisplayManager.display.get());
            popUpDisplayManager.display->toFrontCached();
        }

        initialiseEditor (backgroundCrop.getWidth(), backgroundCrop.getHeight(), 1.0f);
    }

    ~StripPictureEditor() override { shutDownEditor(); }

    void editorResized() override
    {
        background.setBounds (content.getLocalBounds());
        strips[0]->setBounds (83 - backgroundCrop.getX(), 365 - backgroundCrop.getY(), 90, 510);
        strips[1]->setBounds (187 - backgroundCrop.getX(), 365 - backgroundCrop.getY(), 90, 510);
    }

    /** Every cached part of the picture is drawn through OpenGL. */
    bool allOnOpenGL() const
    {
        if (! background.openGLActive)
            return false;

        for (auto& strip : strips)
        {
            if (! strip->soloButton.openGLActive || ! strip->openGLActive)
                return false;
            for (auto* toggle : strip->toggles)
                if (! toggle->openGLActive)
                    return false;
            for (auto* knob : strip->knobs)
                if (! knob->painter.openGLActive)
                    return false;
        }
        return true;
    }

    bool valuesShown() const
    {
        for (auto& strip : strips)
            for (auto* box : strip->valueBoxes)
                if (box->getText().isEmpty())
                    return false;
        return true;
    }

    /** Every knob, switch and value box shows its parameter's current value. */
    bool showsTheParameters() const
    {
        for (auto& strip : strips)
        {
            for (int i = 0; i < 4; ++i)
            {
                auto* knob = strip->knobs[i];
                auto* parameter = knob->parameter;
                const auto plain = parameter->convertFrom0to1 (parameter->getValue());

                if (std::abs (knob->getValue() - (double) plain) > 1.0e-3
                    || strip->valueBoxes[i]->getText() != parameter->getText (parameter->getValue(), 999))
                    return false;
            }

            for (auto* toggle : strip->toggles)
                if (toggle->getToggleState() != (toggle->parameter->getValue() >= 0.5f))
                    return false;
        }

        return ! blackPane->isVisible();
    }

    /** Every cached part has drawn its latest change into a frame. */
    bool allDrawn() const
    {
        std::vector<const qrn::CachedImageComponent<juce::Component>*> parts;

        for (auto& strip : strips)
        {
            parts.push_back (strip.get());
            for (auto* knob : strip->knobs)
                parts.push_back (&knob->painter);
        }

        for (auto* part : parts)
            if (part->openGLDirty.load())
                return false;

        for (auto& strip : strips)
        {
            if (strip->soloButton.openGLDirty.load())
                return false;
            for (auto* toggle : strip->toggles)
                if (toggle->openGLDirty.load())
                    return false;
        }

        return ! background.openGLDirty.load();
    }

    qrn::CachedImage background;
    std::vector<std::unique_ptr<FilterControl>> strips;
};

/** Counts the frames drawn; attached last, so it runs after everything else of a frame. */
struct FrameCounter : qrn::OpenGLSubRenderer
{
    ~FrameCounter() override { removeFromRenderTree(); }
    void renderOpenGL() override { ++frames; }
    std::atomic<int> frames { 0 };
};

juce::Image softwarePicture (ZuboAudioProcessor& processor)
{
    // Never put on the desktop, the editor gets no OpenGL context: the framework paints
    // every part from its cached image, as in a window on a display without OpenGL.
    StripPictureEditor editor (processor);
    EXPECT_TRUE (pumpUntil ([&] { return editor.showsTheParameters(); }, 10000));

    for (auto& strip : editor.strips)
        for (auto* knob : strip->knobs)
            EXPECT_FALSE (knob->openGLActive.load());

    return editor.createComponentSnapshot (editor.getLocalBounds());
}

/** Pixels of area that differ from the same pixels of the bare background by more than
    50 per channel on average: what a control draws over its panel (the bare panel gives
    none). */
int pixelsDrawnOver (const juce::Image& picture, juce::Rectangle<int> area)
{
    const auto full = juce::ImageCache::getFromMemory (BinaryData::Zentara_BG_png, BinaryData::Zentara_BG_pngSize);
    int n = 0;
    forEachPixel (picture, area, [&] (int x, int y, juce::Colour c)
    {
        const auto b = full.getPixelAt (x + backgroundCrop.getX(), y + backgroundCrop.getY());
        const auto d = std::abs (c.getRed() - b.getRed()) + std::abs (c.getGreen() - b.getGreen()) + std::abs (c.getBlue() - b.getBlue());
        n += d > 3 * 50 ? 1 : 0;
    });
    return n;
}

TEST (FilterControlPicture, SoftwareAndOpenGLDrawTheSameStrips)
{
    ZuboAudioProcessor processor;
    // Some values away from the defaults, so knobs, switches and the solo light differ.
    processor.parameters.getParameter ("filterGainC0")->setValueNotifyingHost (0.8f);
    processor.parameters.getParameter ("filterEnableC0")->setValueNotifyingHost (1.0f);
    processor.parameters.getParameter ("ratioC#0")->setValueNotifyingHost (0.3f);
    processor.soloNote.store (1);
    processor.soloOn.store (true);

    const auto software = softwarePicture (processor);
    savePicture (software, "strip-picture-software.png");

    // The natural column is light with black titles, the sharp one dark with white titles.
    auto inkOf = [&] (juce::Rectangle<int> area, auto test)
    {
        int n = 0;
        forEachPixel (software, area, [&] (int, int, juce::Colour c) { n += test (c) ? 1 : 0; });
        return n;
    };
    const juce::Rectangle<int> naturalTitle { 3 + 19, 5 + 47, 52, 23 }, sharpTitle { 107 + 19, 5 + 47, 52, 23 };
    EXPECT_GT (inkOf (naturalTitle, [] (juce::Colour c) { return c.getPerceivedBrightness() < 0.15f; }), 15);
    EXPECT_GT (inkOf (sharpTitle, [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.9f; }), 15);
    // "S" of the soloed C# is lit green, "S" of C is not.
    const auto litS = software.getPixelAt (107 + 45 + 22, 5 + 27), darkS = software.getPixelAt (3 + 45 + 22, 5 + 27);
    EXPECT_GT (litS.getGreen(), 2 * litS.getRed());
    EXPECT_LT (darkS.getSaturation(), 0.3f);

    // Every knob is drawn where the strip puts it (52 x 52 at x 19 and the row tops).
    for (const auto stripX : { 3, 107 })
    {
        for (const auto rowTop : { 70, 171, 327, 433 })
        {
            const juce::Rectangle<int> knob (stripX + 19, 5 + rowTop, 52, 52);
            EXPECT_GT (pixelsDrawnOver (software, knob), 52 * 52 / 10) << "knob at " << knob.toString();
        }
    }

    ZENTARA_REQUIRE_DISPLAY();

    StripPictureEditor editor (processor);
    editor.setTopLeftPosition ({ 60, 60 });
    editor.addToDesktop (0);
    editor.setVisible (true);

    FrameCounter counter;
    counter.setMasterRenderer (&editor, true);

    ASSERT_TRUE (pumpUntil ([&]
    {
        return editor.allOnOpenGL() && ! editor.windowContext.blankFrame && editor.showsTheParameters();
    }, 10000));

    // Every part's latest change drawn, then one more frame: the one before it has been
    // presented by then.
    ASSERT_TRUE (pumpUntil ([&] { editor.windowContext.requestFrame(); return editor.allDrawn(); }, 10000));
    const auto drawnFrames = counter.frames.load();
    ASSERT_TRUE (pumpUntil ([&] { editor.windowContext.requestFrame(); return counter.frames.load() > drawnFrames + 1; }, 10000));

    const auto opengl = grabWindow (editor);
    ASSERT_TRUE (opengl.isValid());
    savePicture (opengl, "strip-picture-opengl.png");
    ASSERT_EQ (opengl.getBounds(), software.getBounds());

    // Image resampling differs a little between the two paths (the knobs are scaled
    // from 68 to 52 pixels); the pictures must otherwise be the same.
    double sum = 0.0;
    int far = 0;
    forEachPixel (software, software.getBounds(), [&] (int x, int y, juce::Colour a)
    {
        const auto b = opengl.getPixelAt (x, y);
        const auto d = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
        sum += d / 3.0;
        far += d > 3 * 48 ? 1 : 0;
    });
    const auto pixels = software.getWidth() * software.getHeight();
    EXPECT_LT (sum / pixels, 3.0);
    EXPECT_LT (far, pixels / 100);

    counter.removeFromRenderTree();
}
} // namespace
