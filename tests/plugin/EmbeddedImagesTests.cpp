/*
 * Checks the embedded image resources against the generator's spec table and against what each
 * picture should show. A file name is turned into the identifier the resource compiler would give
 * it, the bytes are looked up by that identifier, and they are decoded through the image cache.
 * The tests then compare each image's size, frame count and alpha with its spec. They also check
 * that the generator redraws every stored file exactly and that the cache shares decoded pixels.
 * Finally, they sample chosen pixels of the knob, clip light, background and switch images.
 */
#include <gtest/gtest.h>

#include "ImageGenerator.h"
#include "ImageTestHelpers.h"
#include "Typefaces.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
using zentara::images::ImageSpec;
using zentara::test::forEachPixel;

/** The identifier the resource compiler makes of a file name: dots and blanks become
    underscores, characters an identifier cannot hold are dropped. */
juce::String resourceName (const juce::String& fileName)
{
    // For example, "Button_Off.png" becomes "Button_Off_png", and a hyphen would simply be
    // dropped.
    juce::String name;
    for (auto c : fileName)
    {
        if (c == '.' || c == ' ')
            name << '_';
        else if (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_')
            name << c;
    }
    return name;
}

// Returns an invalid image when no resource has the derived name, so callers can test isValid()
// instead of crashing.
juce::Image resourceImage (const juce::String& fileName)
{
    int size = 0;
    // getNamedResource writes the byte count into size and returns null for an unknown name.
    const auto* data = BinaryData::getNamedResource (resourceName (fileName).toRawUTF8(), size);
    return data == nullptr ? juce::Image() : juce::ImageCache::getFromMemory (data, size);
}

// Builds the Faces from the three fonts in Typefaces.h, in the order of this brace list.
zentara::images::Faces embeddedFaces()
{
    return { myriadRegularFont->getTypefacePtr(), myriadBoldFont->getTypefacePtr(), dinFont->getTypefacePtr() };
}

// Linear search by file name; a name missing from the spec table throws, which fails the calling
// test.
const ImageSpec& specOf (const char* fileName)
{
    for (auto& spec : zentara::images::imageSpecs())
        if (juce::String (spec.fileName) == fileName)
            return spec;
    throw std::runtime_error ("no such image");
}

/** A drawn image as it comes back from a PNG file. */
juce::Image throughPng (const juce::Image& image)
{
    // Encoding and then decoding puts the drawn image through the same PNG step as the stored
    // resource, so the two can be compared pixel for pixel.
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    // The input stream reads out's buffer without copying it, which works because out lives until
    // the return.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    return juce::PNGImageFormat().decodeImage (in);
}

//==============================================================================
TEST (EmbeddedImages, EveryImageIsCompiledUnderItsNameWithItsSizeFramesAndAlpha)
{
    // Each pair is a file name and the identifier resourceName must produce for it.
    const std::pair<const char*, const char*> names[] = {
        { "Button_Off.png", "Button_Off_png" }, { "Button_On.png", "Button_On_png" },
        { "Panel_Switch_OFF.png", "Panel_Switch_OFF_png" }, { "Panel_Switch_ON.png", "Panel_Switch_ON_png" },
        { "Topbar_Button.png", "Topbar_Button_png" }, { "Topbar_Button_Hover.png", "Topbar_Button_Hover_png" },
        { "Topbar_Button_Wide.png", "Topbar_Button_Wide_png" },
        { "Topbar_Button_Wide_Hover.png", "Topbar_Button_Wide_Hover_png" },
        { "Topbar_Round_Hover.png", "Topbar_Round_Hover_png" }, { "Topbar_Round.png", "Topbar_Round_png" },
        { "Input_Box.png", "Input_Box_png" }, { "Input_Box_Small.png", "Input_Box_Small_png" },
        { "Zentara_Knob.png", "Zentara_Knob_png" }, { "Back_Slider_Cropped.png", "Back_Slider_Cropped_png" },
        { "Indicator_light.png", "Indicator_light_png" }, { "Spectrum_Window.png", "Spectrum_Window_png" },
        { "QRN_Zentara_Logo.png", "QRN_Zentara_Logo_png" }, { "Zentara_BG.png", "Zentara_BG_png" },
        { "quarnellogo.png", "quarnellogo_png" },
    };

    // Equal counts mean the spec table holds no image that this list leaves out.
    ASSERT_EQ (zentara::images::imageSpecs().size(), std::size (names));

    for (auto& [file, name] : names)
    {
        SCOPED_TRACE (file);
        EXPECT_EQ (resourceName (file), juce::String (name));

        const auto& spec = specOf (file);
        const auto image = resourceImage (file);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), spec.width);
        EXPECT_EQ (image.getHeight(), spec.height);
        // Frames are stacked vertically, so the height must split evenly: for the knob, 8704 / 128
        // = 68 pixels per frame.
        EXPECT_EQ (spec.height % spec.frames, 0);
        // An opaque spec must decode without an alpha channel, and a non-opaque one with it.
        EXPECT_EQ (image.hasAlphaChannel(), ! spec.opaque);
    }

    // The table's sizes and frame layouts.
    const std::tuple<const char*, int, int, int> table[] = {
        { "Zentara_Knob.png", 68, 8704, 128 }, { "Indicator_light.png", 100, 300, 3 },
        { "Zentara_BG.png", 1400, 1000, 1 }, { "Spectrum_Window.png", 1240, 245, 1 },
        { "Back_Slider_Cropped.png", 33, 67, 1 }, { "QRN_Zentara_Logo.png", 240, 41, 1 },
        { "quarnellogo.png", 374, 112, 1 }, { "Button_Off.png", 75, 75, 1 },
        { "Panel_Switch_ON.png", 73, 35, 1 }, { "Topbar_Button_Wide.png", 155, 55, 1 },
        { "Topbar_Round.png", 45, 45, 1 }, { "Input_Box_Small.png", 64, 24, 1 }, { "Input_Box.png", 84, 30, 1 },
    };
    // These sizes pin the spec table itself, so a change to it must be made here as well.
    for (auto& [file, w, h, frames] : table)
    {
        SCOPED_TRACE (file);
        EXPECT_EQ (specOf (file).width, w);
        EXPECT_EQ (specOf (file).height, h);
        EXPECT_EQ (specOf (file).frames, frames);
    }

    // The two meter strips that nothing draws are not carried; the three faces are.
    int size = 0;
    // size is only an out-parameter here; a null result means the resource is absent.
    EXPECT_EQ (BinaryData::getNamedResource ("Back_Meter_Left_Cropped_png", size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResource ("Back_Meter_Right_Cropped_png", size), nullptr);
    for (auto* font : { "DejaVuSansCondensedBold_ttf", "DejaVuSans_ttf", "DejaVuSansBold_ttf" })
        EXPECT_NE (BinaryData::getNamedResource (font, size), nullptr) << font;
}

TEST (EmbeddedImages, BackgroundIsOpaqueAndGlassIsAboutHalfTransparentEverywhere)
{
    const auto background = resourceImage ("Zentara_BG.png");
    int notOpaque = 0;
    // Counts every pixel whose alpha is below 255; the background must have none.
    forEachPixel (background, background.getBounds(), [&] (int, int, juce::Colour c) { notOpaque += c.getAlpha() != 255; });
    EXPECT_EQ (notOpaque, 0);

    const auto glass = resourceImage ("Spectrum_Window.png");
    int minAlpha = 255, maxAlpha = 0;
    forEachPixel (glass, glass.getBounds(), [&] (int, int, juce::Colour c)
    {
        minAlpha = juce::jmin (minAlpha, (int) c.getAlpha());
        maxAlpha = juce::jmax (maxAlpha, (int) c.getAlpha());
    });
    // The glass alpha must stay within 110 to 155 everywhere, around half of 255.
    EXPECT_GE (minAlpha, 110);
    EXPECT_LE (maxAlpha, 155);

    // Buttons, switches, knobs and logos sit on the background: their corners are clear.
    for (auto* file : { "Button_Off.png", "Button_On.png", "Zentara_Knob.png", "Indicator_light.png",
                        "Panel_Switch_OFF.png", "Topbar_Round.png", "QRN_Zentara_Logo.png", "quarnellogo.png" })
        EXPECT_EQ (resourceImage (file).getPixelAt (0, 0).getAlpha(), 0) << file;
}

TEST (EmbeddedImages, GeneratorReproducesTheCompiledFilesPixelForPixel)
{
    const auto faces = embeddedFaces();

    for (auto& spec : zentara::images::imageSpecs())
    {
        SCOPED_TRACE (spec.fileName);
        // Each spec is drawn with the embedded faces and passed through PNG before being compared
        // with the compiled file.
        const auto drawn = throughPng (zentara::images::drawImage (spec.fileName, faces));
        const auto stored = resourceImage (spec.fileName);
        ASSERT_TRUE (drawn.isValid());
        // Equal bounds must hold first, because the loops below index both bitmaps with the drawn
        // image's size.
        ASSERT_EQ (drawn.getBounds(), stored.getBounds());

        int differing = 0;
        const juce::Image::BitmapData a (drawn, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (stored, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                differing += a.getPixelColour (x, y) != b.getPixelColour (x, y);

        // A nonzero count means the generator and the committed files have drifted apart.
        EXPECT_EQ (differing, 0) << "run the target regenerate_images (-DZENTARA_BUILD_IMAGE_TOOL=ON) and commit";
    }
}

TEST (EmbeddedImages, ImageCacheKeepsOneDecodedCopyPerResource)
{
    const auto first = juce::ImageCache::getFromMemory (BinaryData::Zentara_Knob_png, BinaryData::Zentara_Knob_pngSize);
    const auto second = juce::ImageCache::getFromMemory (BinaryData::Zentara_Knob_png, BinaryData::Zentara_Knob_pngSize);
    // The cache returns the same image for identical data, and == on images compares the shared
    // pixel data.
    EXPECT_TRUE (first == second); // same pixel data, not an equal copy
}

//==============================================================================
// What the pictures show.

TEST (EmbeddedImages, KnobPointerTurnsWithTheFrameOverTheRotaryRange)
{
    const auto strip = resourceImage ("Zentara_Knob.png");
    // The strip holds 128 frames of 68 by 68 pixels, matching the table above.
    constexpr int frames = 128, size = 68;

    for (int frame : { 0, 1, 32, 64, 96, 127 })
    {
        SCOPED_TRACE (frame);
        // p runs from 0 to 1 across the frames; frame 64 gives 64 / 127 ≈ 0.504.
        const auto p = (float) frame / (float) (frames - 1);
        const auto angle = zentara::images::knobStartAngle + p * (zentara::images::knobEndAngle - zentara::images::knobStartAngle);
        // Frame n's centre is at (34, n * 68 + 34) in the strip.
        const juce::Point<float> centre { size * 0.5f, (float) (frame * size) + size * 0.5f };
        // The angle is measured clockwise from straight up: x grows with sin and y with -cos,
        // because image rows grow downward.
        auto at = [&] (float radius, float a) { return centre + juce::Point<float> (radius * std::sin (a), -radius * std::cos (a)); };

        // The light pointer bar lies along the value's angle, and not opposite it.
        auto brightest = 0.0f;
        // Keeps the brightest colour that forEachNear reports around the point 12 pixels out along
        // the value's angle.
        zentara::test::forEachNear (strip, at (12.0f, angle), [&] (juce::Colour c) { brightest = juce::jmax (brightest, c.getBrightness()); });
        EXPECT_GT (brightest, 0.85f);
        // The point half a turn away must stay dim, so a pointer drawn backwards would fail.
        EXPECT_LT (strip.getPixelAt ((int) at (12.0f, angle + juce::MathConstants<float>::pi).x,
                                     (int) at (12.0f, angle + juce::MathConstants<float>::pi).y).getBrightness(), 0.6f);
    }

    // The orange value arc grows: at the top (half way) it is lit from frame 64 on.
    auto topOfArc = [&] (int frame) { return strip.getPixelAt (size / 2, frame * size + 4); };
    // Frame 32 (p ≈ 0.25) has not reached the top yet, while frame 96 (p ≈ 0.76) has.
    EXPECT_LT (topOfArc (32).getSaturation(), 0.3f);
    EXPECT_GT (topOfArc (96).getSaturation(), 0.6f);
    EXPECT_GT (topOfArc (96).getRed(), 200);
}

TEST (EmbeddedImages, ClipLightFramesAreDarkHeldAndBright)
{
    const auto strip = resourceImage ("Indicator_light.png");
    auto centre = [&] (int frame) { return strip.getPixelAt (60, frame * 100 + 60); };
    auto rim = [&] (int frame) { return strip.getPixelAt (50 + 34, frame * 100 + 50); };

    // The frames are 100 pixels high, so frame n's samples sit at n * 100 plus the same offset.
    EXPECT_LT (centre (0).getBrightness(), 0.3f);
    EXPECT_GT (centre (1).getRed(), centre (0).getRed());
    // In the held frame, the rim 34 pixels right of (50, 50) outshines the lens centre.
    EXPECT_GT (rim (1).getBrightness(), centre (1).getBrightness()); // lit rim round a dimmer lens
    EXPECT_GT (centre (2).getBrightness(), 0.9f);
    // All three frames lean red: red must exceed twice the green.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_GT (centre (frame).getRed(), 2 * centre (frame).getGreen()) << frame;
}

TEST (EmbeddedImages, BackgroundFramesTheLayoutWithLightNaturalAndDarkSharpColumns)
{
    const auto background = resourceImage ("Zentara_BG.png");

    for (int note = 0; note < 12; ++note)
    {
        SCOPED_TRACE (note);
        // The sample is taken 10 pixels into each note's column, at stripTop + 150.
        const auto x = zentara::images::stripColumnX[note];
        // Between the knobs, near the middle of the column.
        const auto plate = background.getPixelAt (x + 10, zentara::images::stripTop + 150);
        // Natural notes get a light plate and sharps a dark one, as in the editor's octave strip.
        if (zentara::images::isNaturalNote (note))
            EXPECT_GT (plate.getPerceivedBrightness(), 0.7f);
        else
            EXPECT_LT (plate.getPerceivedBrightness(), 0.3f);
        // Outside the column, left of it: the darker body.
        EXPECT_LT (background.getPixelAt (x - 3, zentara::images::stripTop + 250).getPerceivedBrightness(), 0.2f);
    }

    // The display window is black inside its bezel.
    EXPECT_LT (background.getPixelAt (700, 190).getPerceivedBrightness(), 0.05f);
    // The bezel at row 68 is lighter than the black window below it.
    EXPECT_GT (background.getPixelAt (700, 68).getPerceivedBrightness(), 0.2f);
    // Meter slots are recessed and darker than their housings.
    EXPECT_LT (background.getPixelAt (9 + 14, 500).getPerceivedBrightness(),
               background.getPixelAt (9 + 2, 500).getPerceivedBrightness());
}

TEST (EmbeddedImages, SwitchesShowTheirStates)
{
    const auto off = resourceImage ("Button_Off.png"), on = resourceImage ("Button_On.png");
    // At the same point, the off button is nearly grey and the on button is clearly green.
    EXPECT_LT (off.getPixelAt (37, 45).getSaturation(), 0.2f);
    EXPECT_GT (on.getPixelAt (37, 45).getGreen(), 2 * on.getPixelAt (37, 45).getRed());

    const auto switchOff = resourceImage ("Panel_Switch_OFF.png"), switchOn = resourceImage ("Panel_Switch_ON.png");
    // The light thumb sits left when off and right when on.
    EXPECT_GT (switchOff.getPixelAt (12, 12).getBrightness(), switchOn.getPixelAt (12, 12).getBrightness() - 0.05f);
    // The thumb's bright spot at x = 61 marks the right-hand, on position.
    EXPECT_GT (switchOn.getPixelAt (61, 12).getBrightness(), 0.7f);
    EXPECT_LT (switchOff.getPixelAt (61, 12).getBrightness(), 0.3f);
}
} // namespace
