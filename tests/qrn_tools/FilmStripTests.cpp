/*
 * Checks the film-strip knob in five areas. It tests how a proportion maps to a frame of the
 * strip, when the painter asks for a redraw, and what the software snapshot draws at each value
 * and size. It also covers how undersized or empty strips and painters are handled, and how
 * attaching splits the knob into a painter and a mouse blocker. Frame colours are read back with
 * frameOf, so expected frame numbers are checked in pixels as well as in the painter's state. The
 * OpenGL tests need a display and pump the message loop until the painter reports a finished draw,
 * then compare the uploaded frame with the cached-image fallback.
 */
#include "ControlsTestSupport.h"

using namespace zentara::test;
using namespace zentara::test::controls;
using namespace zentara::test::rendering;

namespace
{
// Shared by most knob tests: with 128 frames the last index is 127, the factor each proportion is
// multiplied by before taking the ceiling.
constexpr int stripWidth = 68, stripFrameHeight = 68, stripFrames = 128;

//==============================================================================
struct FrameCase
{
    // Frame count given to the painter; zero and negative counts are among the cases.
    int frames;
    float proportion;
    // The index both setValue and the static frameForProportion must produce.
    int expectedFrame;
};

class FrameMapping : public ::testing::TestWithParam<FrameCase> {};

// Checking the stored frame and the static mapping together keeps the two from drifting apart.
// Their shared rule is the ceiling of proportion times (frames - 1), held between 0 and frames -
// 1.
TEST_P (FrameMapping, AProportionShowsTheCeilingFrameWithinTheStrip)
{
    const auto c = GetParam();
    qrn::FilmStrip::Painter painter;
    painter.numFrames = c.frames;

    painter.setValue (c.proportion);
    EXPECT_EQ (painter.frame.load(), c.expectedFrame);
    EXPECT_EQ (qrn::FilmStrip::Painter::frameForProportion (c.proportion, c.frames), c.expectedFrame);
}

// With 2 frames the factor is 1, so 0.3 gives ceiling 0.3 = 1; with 1 frame the factor is 0, so
// even 1.0 gives 0.
INSTANTIATE_TEST_SUITE_P (Frames, FrameMapping, ::testing::Values (
    FrameCase { 128, 0.0f, 0 },
    FrameCase { 128, 0.5f, 64 },        // ceiling of 63.5
    FrameCase { 128, 1.0f, 127 },
    FrameCase { 128, 0.001f, 1 },       // anything above 0 shows at least frame 1
    FrameCase { 128, -0.5f, 0 },        // outside the range: kept within the strip
    FrameCase { 128, 7.0f, 127 },
    FrameCase { 128, std::numeric_limits<float>::quiet_NaN(), 0 },
    FrameCase { 2, 0.0f, 0 },           // the default before a strip is set
    FrameCase { 2, 0.3f, 1 },
    FrameCase { 1, 1.0f, 0 },
    FrameCase { 0, 0.7f, 0 },           // no frames: frame 0, nothing divides by 0
    FrameCase { -3, 0.7f, 0 }));

// A fresh knob's painter counts 2 frames, so values map to 0 or 1 before any image; setImage then
// recomputes the frame for the current value against the new count without a new setValue.
TEST (FilmStripKnob, BeforeAStripItComputesAgainstTwoFramesAndClampsItsProportion)
{
    qrn::FilmStrip::Slider knob;
    knob.setRange (0.0, 1.0);
    EXPECT_EQ (knob.painter.numFrames.load(), 2);

    knob.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.painter.frame.load(), 0);
    knob.setValue (0.2, juce::sendNotificationSync);
    EXPECT_EQ (knob.painter.frame.load(), 1);

    knob.setImage (makeStrip (stripWidth, stripFrameHeight, stripFrames), stripFrames);
    EXPECT_EQ (knob.painter.frame.load(), 26);   // ceiling of 127 x 0.2 = 25.4

    // A value outside the slider's range (set without clamping by a subclass) still maps into the strip.
    knob.setRange (0.0, 0.5);
    // However the value relates to the narrowed range, the frame must stop at 127, the last index.
    knob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (knob.painter.frame.load(), 127);
}

TEST (FilmStripKnob, OnlyAFrameChangeOrANewStripAsksForARedraw)
{
    qrn::FilmStrip::Slider knob;
    knob.setRange (0.0, 1.0);
    knob.setImage (makeStrip (stripWidth, stripFrameHeight, stripFrames), stripFrames);

    // Both the OpenGL flag and the inner painter's image flag are cleared, but only openGLDirty is
    // read back as the redraw signal.
    const auto clearSignals = [&] { knob.painter.openGLDirty = false; knob.painter.painter.imageDirty = false; };
    const auto signalled = [&] { return knob.painter.openGLDirty.load(); };

    knob.setValue (0.5, juce::sendNotificationSync);   // frame 64
    clearSignals();
    knob.setValue (0.501, juce::sendNotificationSync);  // still ceiling (63.6) = 64
    EXPECT_EQ (knob.painter.frame.load(), 64);
    EXPECT_FALSE (signalled());

    knob.setValue (0.51, juce::sendNotificationSync);   // 64.8: frame 65
    EXPECT_EQ (knob.painter.frame.load(), 65);
    EXPECT_TRUE (signalled());

    clearSignals();
    // A new strip signals a redraw even though the value, and so the frame, stays 65.
    knob.setImage (makeStrip (stripWidth, stripFrameHeight, stripFrames), stripFrames);
    EXPECT_TRUE (signalled());
}

/** The software picture of a knob: its painter's cached image drawn by the framework. */
juce::Image softwarePicture (qrn::FilmStrip::Slider& knob)
{
    // Snapshot of the knob's own bounds at scale 1, clipped to the component, so picture
    // coordinates equal knob coordinates.
    return knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
}

TEST (FilmStripKnob, InSoftwareAKnobAtThreeValuesDrawsTheMatchingFrameScaledToItsSize)
{
    qrn::FilmStrip::Slider knob;
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 52, 52);
    knob.setImage (makeStrip (stripWidth, stripFrameHeight, stripFrames), stripFrames);

    for (auto [value, expectedFrame] : { std::pair { 0.0, 0 }, std::pair { 0.5, 64 }, std::pair { 1.0, 127 } })
    {
        knob.setValue (value, juce::sendNotificationSync);
        const auto picture = softwarePicture (knob);
        // Saved only for inspection; the checks below read the pixels directly.
        savePicture (picture, "film-strip-software-" + juce::String (expectedFrame));

        // The 68 x 68 frame fills the whole 52 x 52 knob.
        for (auto p : { juce::Point<int> (26, 26), juce::Point<int> (2, 2), juce::Point<int> (49, 49) })
            EXPECT_EQ (frameOf (picture.getPixelAt (p.x, p.y)), expectedFrame) << "value " << value << " at " << p.toString();
    }
}

TEST (FilmStripKnob, ANonSquareKnobStretchesTheFrameAndAShortStripNeverShowsItsLastRows)
{
    // 10 frames of 10 rows and 3 extra magenta rows: frames are 103 div 10 = 10 rows high.
    qrn::FilmStrip::Slider knob;
    knob.setRange (0.0, 1.0);
    // A 40 x 20 knob stretches each 10 x 10 frame unevenly: 4 times across, 2 times down.
    knob.setBounds (0, 0, 40, 20);
    // Value 1.0 with 10 frames gives frame 9, so any magenta in the picture would mean rows past
    // the 10 frames were drawn.
    knob.setImage (makeStrip (10, 10, 10, 3), 10);
    knob.setValue (1.0, juce::sendNotificationSync);

    const auto picture = softwarePicture (knob);
    savePicture (picture, "film-strip-non-square");
    int magenta = 0, frame9 = 0;
    forEachPixel (picture, picture.getBounds(), [&] (int, int, juce::Colour c)
    {
        // Magenta is matched loosely because resampling can blend colours at the edges.
        if (c.getRed() > 200 && c.getBlue() > 200 && c.getGreen() < 50) ++magenta;
    });

    // Inside the edge that the resampling softens, every pixel is the last frame.
    forEachPixel (picture, picture.getBounds().reduced (1), [&] (int, int, juce::Colour c) { if (frameOf (c) == 9) ++frame9; });

    EXPECT_EQ (magenta, 0);
    // Reduced by 1 on each side the picture is 38 x 18 = 684 pixels, and every one must read as
    // frame 9.
    EXPECT_EQ (frame9, 38 * 18);
}

TEST (FilmStripKnob, WithoutAStripTheSoftwarePictureIsAWhiteOutline)
{
    qrn::FilmStrip::Slider knob;
    knob.setBounds (0, 0, 30, 30);

    const auto picture = softwarePicture (knob);
    // Tolerance 8 absorbs antialiasing along the outline; a left and a bottom edge pixel are
    // sampled while the centre must stay fully transparent.
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (0, 15), juce::Colours::white, 8));
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (15, 29), juce::Colours::white, 8));
    EXPECT_EQ (picture.getPixelAt (15, 15).getAlpha(), 0);
}

//==============================================================================
struct DegenerateCase
{
    const char* name;
    // stripHeight becomes the number of one-row frames built by makeStrip, while frames is what
    // setImage is told, so the two can disagree.
    int stripWidth, stripHeight, frames;
    // Area passed to cachedImagePaint; zero width or height is allowed here.
    int painterWidth, painterHeight;
};

class FilmStripDegenerate : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P (FilmStripDegenerate, DrawsNothingAndDividesByNothing)
{
    const auto c = GetParam();
    qrn::FilmStrip::Painter painter;
    // One row per frame makes the strip stripHeight rows tall; with 5 rows and 10 frames the rows
    // per frame come to 5 div 10 = 0.
    painter.setImage (makeStrip (c.stripWidth, 1, c.stripHeight), c.frames);

    for (auto proportion : { 0.0f, 0.5f, 1.0f })
    {
        painter.setValue (proportion);
        EXPECT_EQ (painter.frame.load(), qrn::FilmStrip::Painter::frameForProportion (proportion, c.frames));
        // With a frame count of 0 or below the bound is jmax(0, -1) = 0.
        EXPECT_LE (painter.frame.load(), juce::jmax (0, c.frames - 1));

        // The render surface is at least 1 x 1, while the painter still receives the zero-sized
        // area.
        const auto picture = render (juce::jmax (1, c.painterWidth), juce::jmax (1, c.painterHeight), [&] (juce::Graphics& g)
        {
            painter.cachedImagePaint (g, { 0, 0, c.painterWidth, c.painterHeight });
        });

        EXPECT_EQ (inkedPixels (picture, picture.getBounds(), 0), 0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, FilmStripDegenerate, ::testing::Values (
    DegenerateCase { "no frames", 10, 10, 0, 20, 20 },
    DegenerateCase { "negative frame count", 10, 10, -2, 20, 20 },
    DegenerateCase { "strip lower than its frame count", 10, 5, 10, 20, 20 },
    DegenerateCase { "painter without width", 10, 10, 1, 0, 20 },
    DegenerateCase { "painter without height", 10, 10, 1, 20, 0 }),
    [] (const auto& testCase) { return juce::String (testCase.param.name).replaceCharacter (' ', '_').toStdString(); });

//==============================================================================
TEST (FilmStripKnob, AttachingLeavesOnlyThePainterToDrawAndNamesIt)
{
    TestMaster master;
    qrn::FilmStrip::Slider knob;
    knob.setName ("gainC4");
    knob.setBounds (10, 10, 52, 52);
    // The test master serves as both parent and renderer; attaching moves drawing to the painter
    // and leaves the dummy without a parent.
    knob.addCachedAndMakeVisible (&master, &master, true);

    EXPECT_TRUE (knob.addedToRenderer);
    EXPECT_EQ (knob.getChildRenderers(), std::vector<qrn::OpenGLSubRenderer*> { &knob.painter });
    EXPECT_EQ (knob.dummy.getParentComponent(), nullptr);
    EXPECT_EQ (knob.painter.getParentComponent(), &knob);
    EXPECT_EQ (knob.painter.getMasterRenderer(), &master);
    // The painter's name is the knob's name after a fixed prefix.
    EXPECT_EQ (knob.painter.getName(), "Film Strip for: gainC4");
    EXPECT_EQ (knob.painter.getBounds(), juce::Rectangle<int> (0, 0, 52, 52));

    knob.setSize (60, 40);
    EXPECT_EQ (knob.painter.getBounds(), juce::Rectangle<int> (0, 0, 60, 40));
    // The mouse blocker lives in the parent's coordinates, keeping the knob's 10, 10 offset, while
    // the painter sits at the knob's origin.
    EXPECT_EQ (knob.mouseBlock.getBounds(), juce::Rectangle<int> (10, 10, 60, 40));
}

TEST (FilmStripKnob, ADisabledKnobKeepsItsFrameAndLetsClicksThroughUntilEnabledAgain)
{
    TestMaster master;
    qrn::FilmStrip::Slider knob;
    knob.setRange (0.0, 1.0);
    knob.setBounds (10, 10, 52, 52);
    knob.setImage (makeStrip (stripWidth, stripFrameHeight, stripFrames), stripFrames);
    knob.setValue (0.5, juce::sendNotificationSync);
    // Attached after setValue, so frame 64 is already in place.
    knob.addCachedAndMakeVisible (&master, &master, true);
    master.setVisible (true);

    const auto intercepts = [&]
    {
        bool self = false, children = false;
        knob.mouseBlock.getInterceptsMouseClicks (self, children);
        return self && children;
    };

    EXPECT_TRUE (intercepts());
    // Cleared so that any redraw caused by enabling can be seen.
    knob.painter.openGLDirty = false;

    // Disabling switches off the blocker's click interception but leaves the frame at 64.
    knob.setEnabled (false);
    EXPECT_FALSE (intercepts());
    EXPECT_EQ (knob.painter.frame.load(), 64);
    EXPECT_EQ (master.getComponentAt (30, 30), &master);   // the click reaches what lies under the knob

    knob.setEnabled (true);
    EXPECT_TRUE (intercepts());
    // Enabling does not change the frame, so no redraw is asked for.
    EXPECT_FALSE (knob.painter.openGLDirty.load());
}

TEST (FilmStripKnob, TheTooltipIsAlsoThePassThroughs)
{
    qrn::FilmStrip::Slider knob;
    knob.setTooltip ("Gain");
    EXPECT_EQ (knob.getTooltip(), "Gain");
    // The knob's tooltip is also given to the mouse blocker.
    EXPECT_EQ (knob.mouseBlock.getTooltip(), "Gain");
}

//==============================================================================
/** A knob on an editor that draws through OpenGL. */
struct OpenGLKnob
{
    // Range, name and strip are set before the editor exists. The editor's setup callback attaches
    // the knob to its content and installs a layout placing it at 100, 100, 52, 52, and then the
    // window opens.
    explicit OpenGLKnob (juce::Image strip, int frames)
    {
        knob.setRange (0.0, 1.0);
        knob.setName ("knob");
        knob.setImage (std::move (strip), frames);
        editor = std::make_unique<ControlsEditor> (processor, [this] (ControlsEditor& e)
        {
            knob.addCachedAndMakeVisible (&e.content, &e, true);
            e.layout = [this] { knob.setBounds (100, 100, 52, 52); };
        });
        editor->openWindow();
    }

    // The editor, which holds the attached knob, is released in the destructor body before the
    // knob and processor.
    ~OpenGLKnob() { editor.reset(); }

    // Requests frames until the painter is active and has a texture or a failed upload. It must
    // also have no pending redraw and show expectedFrame, with the black pane hidden. On timeout,
    // report adds a failure and the comma expression yields false.
    bool drawn (int expectedFrame)
    {
        return pumpUntil ([&]
        {
            editor->windowContext.requestFrame();
            return knob.painter.openGLActive.load() && (knob.painter.textureReady.load() || knob.painter.uploadFailed.load())
                && ! knob.painter.openGLDirty.load() && knob.painter.frame.load() == expectedFrame
                && ! editor->blackPane->isVisible();
        }, 10000) || (report(), false);
    }

    // Prints every flag involved so a timeout shows which condition stayed unmet.
    void report()
    {
        auto& p = knob.painter;
        ADD_FAILURE() << "active " << p.openGLActive.load() << " ready " << p.textureReady.load() << " failed " << p.uploadFailed.load()
                      << " dirty " << p.openGLDirty.load() << " frame " << p.frame.load() << " cover " << editor->blackPane->isVisible()
                      << " visible " << p.isVisible() << " glVisible " << p.openGLVisible.load() << " master " << (p.getMasterRenderer() != nullptr)
                      << " knobVisible " << knob.openGLVisible.load() << " bytes " << p.getTextureBytes();
    }

    /** The frame's pixels around the knob (100, 100, 52, 52) with a 4-pixel margin. */
    juce::Image readKnobArea()
    {
        // Points are pushed row by row from 96 to 155, so entry i lands at x = i % 60, y = i / 60
        // and the knob covers 4 to 55 in the result.
        std::vector<juce::Point<int>> points;

        for (int y = 96; y < 156; ++y)
            for (int x = 96; x < 156; ++x)
                points.push_back ({ x, y });

        FrameReader reader (*editor);
        const auto colours = reader.read (points);
        juce::Image image (juce::Image::ARGB, 60, 60, true, juce::SoftwareImageType());

        for (size_t i = 0; i < colours.size(); ++i)
            image.setPixelAt ((int) i % 60, (int) i / 60, colours[i]);

        return image;
    }

    // Reads only 126, 126, the knob's centre (100 + 26), and records the reader's maximum texture
    // size as a side effect; an empty read gives a default colour.
    juce::Colour centre()
    {
        FrameReader reader (*editor);
        const auto colours = reader.read ({ { 126, 126 } });
        maxTextureSize = reader.maxTextureSize.load();
        return colours.empty() ? juce::Colour() : colours[0];
    }

    ControlsTestProcessor processor;
    qrn::FilmStrip::Slider knob;
    std::unique_ptr<ControlsEditor> editor;
    int maxTextureSize = 0;
};

TEST (FilmStripOpenGL, AKnobAtThreeValuesDrawsTheMatchingFrameFromAOneFrameTexture)
{
    ZENTARA_REQUIRE_DISPLAY();

    OpenGLKnob gl (makeStrip (stripWidth, stripFrameHeight, stripFrames), stripFrames);

    for (auto [value, expectedFrame] : { std::pair { 0.0, 0 }, std::pair { 0.5, 64 }, std::pair { 1.0, 127 } })
    {
        gl.knob.setValue (value, juce::sendNotificationSync);
        // Asserted so that a draw that never completes stops the test before pixels are read.
        ASSERT_TRUE (gl.drawn (expectedFrame));
        EXPECT_EQ (frameOf (gl.centre()), expectedFrame) << "value " << value;
    }

    // The frame covers the knob's area exactly: frame colour inside, black around it.
    const auto area = gl.readKnobArea();
    savePicture (area, "film-strip-opengl-127");
    EXPECT_EQ (frameOf (area.getPixelAt (5, 5)), 127);
    EXPECT_EQ (frameOf (area.getPixelAt (54, 54)), 127);
    // Columns 2 and 57 lie in the 4-pixel margin outside the knob.
    EXPECT_EQ (area.getPixelAt (2, 30), juce::Colours::black);
    EXPECT_EQ (area.getPixelAt (57, 30), juce::Colours::black);

    // Only the shown frame lives in GPU memory.
    EXPECT_EQ (gl.knob.painter.getTextureBytes(), (size_t) (stripWidth * stripFrameHeight * 4));
    // The expected size is 68 x 68 x 4 = 18496 bytes, one frame rather than the whole 128-frame
    // strip.
    EXPECT_FALSE (gl.knob.painter.uploadFailed.load());

    // A new context uploads again before drawing from the texture.
    gl.editor->setVisible (false);
    // Hiding the editor must clear textureReady, so the next draw has to upload again.
    EXPECT_TRUE (pumpUntil ([&] { return ! gl.knob.painter.textureReady.load(); }, 10000));
    gl.editor->setVisible (true);
    ASSERT_TRUE (gl.drawn (127));
    EXPECT_EQ (frameOf (gl.centre()), 127);
}

TEST (FilmStripOpenGL, AFrameWiderThanTheGPUTakesIsDrawnThroughTheCachedImage)
{
    ZENTARA_REQUIRE_DISPLAY();

    constexpr int wide = 20000;
    // A 20000-pixel-wide strip of 4 frames, 2 rows each; value 1.0 picks frame 3, the ceiling of 3
    // x 1.
    OpenGLKnob gl (makeStrip (wide, 2, 4), 4);
    gl.knob.setValue (1.0, juce::sendNotificationSync);
    ASSERT_TRUE (gl.drawn (3));

    // Read before the size check because centre is what fills maxTextureSize.
    const auto colour = gl.centre();

    // A GPU that takes this width uploads normally, so the fallback cannot be observed on it.
    if (gl.maxTextureSize >= wide)
        GTEST_SKIP() << "this GPU takes textures of " << gl.maxTextureSize << " pixels";

    // Past the limit the upload fails and holds no texture memory, yet the centre still shows
    // frame 3 through the cached image.
    EXPECT_TRUE (gl.knob.painter.uploadFailed.load());
    EXPECT_FALSE (gl.knob.painter.textureReady.load());
    EXPECT_EQ (gl.knob.painter.getTextureBytes(), 0u);
    EXPECT_EQ (frameOf (colour), 3) << colour.toDisplayString (true);
}
} // namespace
