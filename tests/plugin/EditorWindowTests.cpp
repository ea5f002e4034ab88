#include "EditorTestSupport.h"
#include "WindowPicture.h"

#include <BinaryData.h>

using namespace zentara::test;

namespace
{
bool isGreen (juce::Colour c) { return c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 40; }

/** The white curve as the glass shows it: a light, colourless grey. */
bool isCurve (juce::Colour c)
{
    const auto high = juce::jmax (c.getRed(), c.getGreen(), c.getBlue()), low = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    return low > 90 && high - low < 20;
}

/** Counts the frames of the editor it is attached to. */
struct FrameCounter : qrn::OpenGLSubRenderer
{
    ~FrameCounter() override { removeFromRenderTree(); }
    void renderOpenGL() override { ++frames; }
    std::atomic<int> frames { 0 };
};

/** The topmost curve pixel of a column within [top, bottom), or -1. */
int firstCurveRow (const juce::Image& picture, int x, int top, int bottom)
{
    for (int y = top; y < bottom; ++y)
        if (isCurve (picture.getPixelAt (x, y)))
            return y;
    return -1;
}
} // namespace

TEST (EditorWindow, AtFullZoomWithAudioRunningEveryPartIsDrawnWhereTheLayoutPutsIt)
{
    ZENTARA_REQUIRE_DISPLAY();

    EditorRig rig;
    qrn::QRNApplicationProperties::writeSharedValue (rig.processor.settings, "SCALE", 125.0);
    rig.set ("octave", 4.0f);
    rig.set ("filterEnableA4", 1.0f);
    rig.set ("filterGainA4", 9.0f);
    rig.set ("bothSpectrum", 1.0f);

    ToneAudioThread audio (rig.processor);
    auto& editor = rig.open (true);

    ASSERT_TRUE (pumpUntil ([&] { return editor.getWidth() == 1400 && ! editor.blackPane->isVisible(); }, 10000));

    // What the picture is checked for has reached the editor: the strips of octave 4 with
    // A4 switched on, and the tone on all four meters (about -6 dB).
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (auto* meter : { &editor.inputGainControl.leftMeter, &editor.inputGainControl.rightMeter,
                             &editor.outputGainControl.leftMeter, &editor.outputGainControl.rightMeter })
            if (meter->level.load() < 0.1f)
                return false;

        return rig.visibleStrips() == EditorRig::octaveStrips (4) && editor.filterControls[57]->toggles[0]->getToggleState();
    }, 20000));

    // Then two frames, so that one drawn after all of it has been presented.
    FrameCounter counter;
    counter.setMasterRenderer (&editor, true);
    ASSERT_TRUE (pumpUntil ([&] { editor.windowContext.requestFrame(); return counter.frames.load() >= 2; }, 10000));
    const auto framesBefore = counter.frames.load();
    ASSERT_TRUE (pumpUntil ([&] { editor.windowContext.requestFrame(); return counter.frames.load() >= framesBefore + 2; }, 10000));
    counter.removeFromRenderTree();

    const auto picture = grabWindow (editor);
    ASSERT_TRUE (picture.isValid());
    std::cout << "picture: " << savePicture (picture, "editor-window.png").getFullPathName() << std::endl;
    ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 1400, 1000));

    // The background where nothing covers it: its own pixels.
    const auto backgroundImage = juce::ImageCache::getFromMemory (BinaryData::Zentara_BG_png, BinaryData::Zentara_BG_pngSize);
    for (const auto& p : { juce::Point<int> (75, 950), juce::Point<int> (700, 330), juce::Point<int> (1322, 500), juce::Point<int> (700, 960) })
    {
        const auto shown = picture.getPixelAt (p.x, p.y), drawn = backgroundImage.getPixelAt (p.x, p.y);
        EXPECT_NEAR (shown.getPerceivedBrightness(), drawn.getPerceivedBrightness(), 0.03f) << p.toString();
    }

    // The strips of octave 4: natural notes light, sharp notes dark, the enabled A4 lit.
    const int xs[12] = { 83, 187, 289, 394, 498, 608, 712, 817, 923, 1025, 1130, 1230 };
    for (int note = 0; note < 12; ++note)
    {
        const auto sharp = note == 1 || note == 3 || note == 6 || note == 8 || note == 10;
        const auto panel = picture.getPixelAt (xs[note] + 6, 365 + 420);
        if (sharp)
            EXPECT_LT (panel.getPerceivedBrightness(), 0.35f) << "note " << note;
        else
            EXPECT_GT (panel.getPerceivedBrightness(), 0.6f) << "note " << note;
    }
    EXPECT_TRUE (isGreen (picture.getPixelAt (1025 + 22, 365 + 22))); // A4's "E"
    EXPECT_FALSE (isGreen (picture.getPixelAt (923 + 22, 365 + 22))); // G#4's

    // The curve under the glass: flat at 0 dB away from the boost, raised at A4.
    const auto displayX = [] (float hz) { return 80 + juce::roundToInt (BufferAnalyzer::xForFrequency (hz, 1240.0)); };
    const auto flatRow = firstCurveRow (picture, displayX (100.0f), 75, 310);
    ASSERT_GT (flatRow, 0);
    EXPECT_NEAR (flatRow, 70 + 0.369 * 245, 4.0);

    const auto a4 = displayX (440.0f);
    int peakRow = 1000;
    for (int x = a4 - 3; x <= a4 + 3; ++x)
        if (const auto row = firstCurveRow (picture, x, 75, 310); row > 0)
            peakRow = juce::jmin (peakRow, row);
    EXPECT_LT (peakRow, flatRow - 20) << "the boost's bell";

    // Meters: the 0.5 sine (-6 dB) lights both bars of both strips low down, not at the top.
    for (const auto left : { 9, 1327 })
    {
        for (const auto meterX : { left + 4 + 10, left + 37 + 10 })
        {
            EXPECT_TRUE (isGreen (picture.getPixelAt (meterX, 10 + 900))) << meterX;
            EXPECT_FALSE (isGreen (picture.getPixelAt (meterX, 10 + 104))) << meterX;
        }
    }
}

// Run alone by the test script: a window of another test would expose this one.
TEST (EditorWindowIdle, AnOpenEditorWhereNothingChangesDrawsNoFrames)
{
    ZENTARA_REQUIRE_DISPLAY();

    FrameCounter counter;

    EditorRig rig;
    auto& editor = rig.open (true);
    counter.setMasterRenderer (&editor, true);
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.blackPane->isVisible() && counter.frames.load() > 0; }, 10000));

    // Once the first pictures are up, a whole second passes without a frame.
    auto quietSecond = [&]
    {
        const auto before = counter.frames.load();
        pumpMessages (1000);
        return counter.frames.load() == before;
    };
    EXPECT_TRUE (pumpUntil (quietSecond, 20000));

    // A change still shows: the curve moves with a band's gain.
    const auto before = counter.frames.load();
    rig.set ("filterEnableC4", 1.0f);
    rig.set ("filterGainC4", 6.0f);
    EXPECT_TRUE (pumpUntil ([&] { return counter.frames.load() > before; }, 10000));

    counter.removeFromRenderTree();
}
