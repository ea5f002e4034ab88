// The product editor drawn in software: no OpenGL context draws it (as on a display
// without OpenGL), so the framework paints every part from its cached image. The picture
// is saved under the build folder (editor-software.png) and probed for every control.

#include "EditorTestSupport.h"
#include "ImageTestHelpers.h"
#include "WindowPicture.h"

#include <BinaryData.h>

using namespace zentara::test;

namespace
{
bool isGreen (juce::Colour c) { return c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 40; }

/** Pixels of area that differ from the bare background by more than 50 per channel on
    average: what a control draws over its panel (the bare panel gives none). */
int pixelsDrawnOver (const juce::Image& picture, juce::Rectangle<int> area)
{
    const auto background = juce::ImageCache::getFromMemory (BinaryData::Zentara_BG_png, BinaryData::Zentara_BG_pngSize);
    int n = 0;
    forEachPixel (picture, area, [&] (int x, int y, juce::Colour c)
    {
        const auto b = background.getPixelAt (x, y);
        const auto d = std::abs (c.getRed() - b.getRed()) + std::abs (c.getGreen() - b.getGreen()) + std::abs (c.getBlue() - b.getBlue());
        n += d > 3 * 50 ? 1 : 0;
    });
    return n;
}

/** The strips of the octave show their parameters' values: the first ticks have run. */
bool stripsShowTheirParameters (ZuboAudioProcessorEditor& editor, int octave)
{
    for (int i = octave * 12; i < octave * 12 + 12; ++i)
    {
        auto* strip = editor.filterControls[i];

        for (auto* knob : strip->knobs)
            if (std::abs (knob->getValue() - (double) knob->parameter->convertFrom0to1 (knob->parameter->getValue())) > 1.0e-3)
                return false;

        for (auto* box : strip->valueBoxes)
            if (box->getText().isEmpty())
                return false;

        for (auto* toggle : strip->toggles)
            if (toggle->getToggleState() != (toggle->parameter->getValue() >= 0.5f))
                return false;
    }

    return true;
}
} // namespace

TEST (EditorSoftwarePicture, EveryStripsKnobsTheSwitchesTheFadersAndTheMetersAreDrawn)
{
    EditorRig rig;
    qrn::QRNApplicationProperties::writeSharedValue (rig.processor.settings, "SCALE", 125.0); // 1400 x 1000
    rig.set ("octave", 4.0f);
    rig.set ("filterEnableA4", 1.0f);
    rig.set ("filterGainA4", 9.0f);
    rig.set ("ratioC4", 8.0f);

    ToneAudioThread audio (rig.processor);
    auto& editor = rig.open(); // never on the desktop: no OpenGL context draws it

    const qrn::VectorMeter* meters[] = { &editor.inputGainControl.leftMeter, &editor.inputGainControl.rightMeter,
                                         &editor.outputGainControl.leftMeter, &editor.outputGainControl.rightMeter };
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (auto* meter : meters)
            if (meter->level.load() < 0.1f)
                return false;
        return editor.getWidth() == 1400 && ! editor.blackPane->isVisible() && stripsShowTheirParameters (editor, 4);
    }, 10000));

    const auto picture = editor.createComponentSnapshot (editor.getLocalBounds());
    std::cout << "picture: " << savePicture (picture, "editor-software.png").getFullPathName() << std::endl;
    ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 1400, 1000));

    for (auto* strip : editor.filterControls)
        for (auto* knob : strip->knobs)
            EXPECT_FALSE (knob->openGLActive.load());

    // The four knobs of each of the twelve strips, where the layout puts them.
    const int xs[12] = { 83, 187, 289, 394, 498, 608, 712, 817, 923, 1025, 1130, 1230 };
    for (int note = 0; note < 12; ++note)
    {
        for (const auto rowTop : { 70, 171, 327, 433 })
        {
            const juce::Rectangle<int> knob (xs[note] + 19, 365 + rowTop, 52, 52);
            EXPECT_GT (pixelsDrawnOver (picture, knob), 52 * 52 / 10) << "note " << note << ", knob at " << knob.toString();
        }

        // The value boxes' frames under the knobs and the "E", "D" and "S" switches.
        EXPECT_GT (pixelsDrawnOver (picture, { xs[note] + 13, 365 + 122, 64, 24 }), 64 * 24 / 20) << "note " << note;
        for (const auto& button : { juce::Rectangle<int> (0, 0, 45, 45), { 45, 0, 45, 45 }, { 22, 252, 45, 45 } })
            EXPECT_GT (pixelsDrawnOver (picture, button + juce::Point<int> (xs[note], 365)), 45 * 45 / 10) << "note " << note;
    }
    EXPECT_TRUE (isGreen (picture.getPixelAt (1025 + 22, 365 + 22))); // A4's "E" is on
    EXPECT_FALSE (isGreen (picture.getPixelAt (923 + 22, 365 + 22)));  // G#4's is off

    // The faders' metal caps, over the meters where the faders put them (at 0 dB).
    for (auto* strip : { &editor.inputGainControl, &editor.outputGainControl })
    {
        auto& cap = strip->slider.imageComponent;
        const auto area = editor.getLocalArea (&cap, cap.getLocalBounds());
        ASSERT_FALSE (area.isEmpty());
        int metal = 0;
        forEachPixel (picture, area, [&] (int, int, juce::Colour c) { metal += c.getBrightness() > 0.45f && c.getSaturation() < 0.15f ? 1 : 0; });
        EXPECT_GT (metal, area.getWidth() * area.getHeight() / 4) << "cap at " << area.toString();
    }

    // Meters: the 0.5 sine (-6 dB) lights both bars of both gain strips low down, not at the top.
    for (const auto left : { 9, 1327 })
    {
        for (const auto meterX : { left + 4 + 10, left + 37 + 10 })
        {
            EXPECT_TRUE (isGreen (picture.getPixelAt (meterX, 10 + 900))) << meterX;
            EXPECT_FALSE (isGreen (picture.getPixelAt (meterX, 10 + 104))) << meterX;
        }
    }
}
