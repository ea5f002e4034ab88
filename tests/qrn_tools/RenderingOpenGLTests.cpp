#include "RenderingTestSupport.h"
#include "../plugin/WindowPicture.h"

#include <dlfcn.h>

#include <thread>

extern "C"
{
int zentaraDisplayHasGLX (void);
struct _XDisplay;
int XInitThreads (void);
_XDisplay* XOpenDisplay (const char*);
}

namespace
{
// Set-ups the framework leaves to the application, made before main runs:
// - Xlib is only thread-safe after XInitThreads, which the framework calls for a
//   standalone application alone. The render thread and the message thread share one
//   display connection (every open editor's context is driven from the render thread
//   while another closes on the message thread), so a test program must call it first.
// - Xvfb resets, dropping every interned atom, when its last client disconnects; the
//   test main interns the window atoms on a connection it then closes. One connection
//   held from start-up to exit keeps the server, and so those atoms, alive.
// - Mesa's software driver is unloaded at exit before the leak check runs; blocks it
//   still refers to then look leaked. Kept loaded, they stay reachable.
struct XServerSetUp
{
    XServerSetUp()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        XInitThreads();
        display = XOpenDisplay (nullptr);
        dlopen ("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }

    _XDisplay* display = nullptr;
};

const XServerSetUp xServerSetUp;
} // namespace

using namespace zentara::test;
using namespace zentara::test::rendering;

namespace
{
/** Centres of the editor's boxes, in window pixels at zoom. */
std::vector<juce::Point<int>> boxCentres (TestEditor& editor, float zoom)
{
    std::vector<juce::Point<int>> centres;

    for (auto& box : editor.boxes)
        centres.push_back ((box->getBounds().getCentre().toFloat() * zoom).toInt());

    return centres;
}

bool waitUntilDrawn (TestEditor& editor)
{
    return pumpUntil ([&]
    {
        // Every box on the OpenGL path with its latest signal drawn, and no cover.
        for (auto& box : editor.boxes)
            if (! box->openGLActive || box->openGLDirty || box->imagePaints.load() == 0)
                return false;

        return ! editor.windowContext.blankFrame && ! editor.blackPane->isVisible();
    }, 5000);
}

class OpenGLAtZoom : public ::testing::TestWithParam<float> {};

TEST_P (OpenGLAtZoom, EveryComponentIsDrawnWhereItShouldBe)
{
    ZENTARA_REQUIRE_DISPLAY();

    const auto zoom = GetParam();
    TestProcessor processor;
    TestEditor editor (processor, 8, zoom);
    editor.openWindow();

    ASSERT_TRUE (waitUntilDrawn (editor));
    ASSERT_TRUE (pumpUntil ([&] { return juce::approximatelyEqual (editor.content.getTransform().mat00, zoom); }, 10000));

    FrameReader reader (editor);
    const auto colours = reader.read (boxCentres (editor, zoom));
    ASSERT_EQ (colours.size(), editor.boxes.size());

    for (size_t i = 0; i < colours.size(); ++i)
        EXPECT_EQ (colours[i], boxColour ((int) i)) << "box " << i;

    // Between the boxes the frame was cleared to black.
    const auto gap = reader.read ({ (juce::Point<float> (2.0f, 2.0f) * zoom).toInt() });
    ASSERT_EQ (gap.size(), 1u);
    EXPECT_EQ (gap[0], juce::Colours::black);
}

INSTANTIATE_TEST_SUITE_P (Zooms, OpenGLAtZoom, ::testing::Values (1.0f, 0.75f));

TEST (RenderingSoftware, TheSamePicturesAreDrawnWithoutOpenGL)
{
    TestProcessor processor;
    TestEditor editor (processor, 8, 0.75f);
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.blackPane->isVisible() && editor.getWidth() == 1050; }, 10000));

    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds());
    const auto centres = boxCentres (editor, 0.75f);

    for (size_t i = 0; i < centres.size(); ++i)
        EXPECT_EQ (snapshot.getPixelAt (centres[i].x, centres[i].y), boxColour ((int) i)) << "box " << i;

    for (auto& box : editor.boxes)
        EXPECT_FALSE (box->openGLActive.load());
}

TEST (RenderingOpenGL, StartingAtThreeQuartersGivesTheScaledWindowAfterTheAsynchronousStep)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestProcessor processor;
    TestEditor editor (processor, 4, 0.75f);
    editor.openWindow();

    ASSERT_TRUE (pumpUntil ([&] { return editor.getWidth() == 1050; }, 10000));
    ASSERT_TRUE (waitUntilDrawn (editor));

    ASSERT_NE (editor.getPeer(), nullptr);
    EXPECT_EQ (editor.getPeer()->getBounds().getWidth(), 1050);
    EXPECT_EQ (editor.getPeer()->getBounds().getHeight(), 750);
    EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (0, 0, 1400, 1000));
    EXPECT_FLOAT_EQ (editor.content.getTransform().mat00, 0.75f);

    // The content's area in frame pixels is the whole window.
    EXPECT_EQ (editor.getClipBounds(), juce::Rectangle<int> (0, 0, 1050, 750));
    // Box 0 spans x 4 to 346 in the content: 3 to 259.5 in the window, enclosed by 257 pixels.
    EXPECT_EQ (editor.boxes[0]->getClipBounds().getWidth(), 257);

    // Its image is made at its own size (257 / 0.75 rounded) and stretched over that area.
    EXPECT_EQ (editor.boxes[0]->painter.image.getWidth(), 343);
}

TEST (RenderingOpenGL, AZoomFromOneEditorRescalesEveryOpenEditor)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestProcessor processor;
    TestEditor first (processor, 4, 1.0f), second (processor, 4, 1.0f);
    first.openWindow ({ 0, 0 });
    second.openWindow ({ 300, 100 });
    ASSERT_TRUE (waitUntilDrawn (first));
    ASSERT_TRUE (waitUntilDrawn (second));

    qrn::Editor::setZoomFactorForAllEditors (0.5f);

    for (auto* editor : { &first, &second })
    {
        ASSERT_TRUE (waitUntilDrawn (*editor));
        EXPECT_EQ (editor->getPeer()->getBounds().getWidth(), 700);

        FrameReader reader (*editor);
        const auto colours = reader.read (boxCentres (*editor, 0.5f));
        ASSERT_EQ (colours.size(), editor->boxes.size());

        for (size_t i = 0; i < colours.size(); ++i)
            EXPECT_EQ (colours[i], boxColour ((int) i));
    }
}

TEST (RenderingOpenGL, FiveSignalsBetweenTwoFramesYieldOneRedrawAndUpload)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestProcessor processor;
    TestEditor editor (processor, 2, 1.0f);
    editor.openWindow();
    ASSERT_TRUE (waitUntilDrawn (editor));

    ProbeNode counter;
    counter.setMasterRenderer (&editor, true);

    // Frames run under the message-manager lock, so none can come between these calls.
    auto& box = *editor.boxes[0];
    const auto before = box.imagePaints.load();
    const auto framesBefore = counter.frames.load();
    const auto otherBefore = editor.boxes[1]->imagePaints.load();

    for (int i = 0; i < 5; ++i)
        box.signalPaint (true);

    // The signals ask for a frame by themselves; two more frames are asked for here.
    ASSERT_TRUE (pumpUntil ([&] { return counter.frames.load() > framesBefore && ! box.openGLDirty; }, 10000));
    const auto framesAfterRedraw = counter.frames.load();
    ASSERT_TRUE (pumpUntil ([&] { editor.windowContext.requestFrame(); return counter.frames.load() >= framesAfterRedraw + 2; }, 10000));

    EXPECT_EQ (box.imagePaints.load(), before + 1);
    EXPECT_TRUE (box.repaintPending.load());   // the software tick leaves the OpenGL path alone
    EXPECT_EQ (editor.boxes[1]->imagePaints.load(), otherBefore);   // only the signalled component
}

TEST (RenderingOpenGL, AContinuouslyRenderedComponentPaintsStraightIntoEveryFrame)
{
    ZENTARA_REQUIRE_DISPLAY();

    struct Meter : SolidBox
    {
        Meter() : SolidBox (juce::Colours::cyan) {}

        void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override
        {
            lastArea = area;
            SolidBox::cachedImagePaint (g, area.withSizeKeepingCentre (area.getWidth() + 1, area.getHeight() + 1).withPosition (0, 0));
        }

        juce::Rectangle<int> lastArea;
    };

    TestProcessor processor;
    TestEditor editor (processor, 1, 1.0f);
    Meter meter;
    meter.addCachedAndMakeVisible (&editor.content, &editor, true);
    meter.setBounds (600, 600, 50, 20);
    meter.setContinuousRendering (true);
    editor.openWindow();
    ASSERT_TRUE (waitUntilDrawn (editor));

    const auto paintsBefore = meter.imagePaints.load();
    ASSERT_TRUE (pumpUntil ([&] { editor.windowContext.requestFrame(); return meter.imagePaints.load() >= paintsBefore + 3; }, 10000));
    EXPECT_EQ (meter.lastArea, juce::Rectangle<int> (0, 0, 49, 19));

    FrameReader reader (editor);
    const auto colours = reader.read ({ { 625, 610 }, { 660, 610 } });
    ASSERT_EQ (colours.size(), 2u);
    EXPECT_EQ (colours[0], juce::Colours::cyan);
    EXPECT_EQ (colours[1], juce::Colours::black);
}

TEST (RenderingOpenGL, ABlockedWidgetIsDrawnByItsDummyAndHiddenFromTheFramework)
{
    ZENTARA_REQUIRE_DISPLAY();

    struct Knob : qrn::DummyBlockedJUCEComponent<qrn::SliderUpdater::RateLimitedSlider>
    {
        void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override
        {
            g.setColour (juce::Colours::magenta);
            g.fillRect (area);
        }
    };

    TestProcessor processor;
    TestEditor editor (processor, 1, 1.0f);
    Knob knob;
    knob.setBounds (700, 500, 80, 80);
    knob.addCachedAndMakeVisible (&editor.content, &editor, true);
    editor.openWindow();
    ASSERT_TRUE (waitUntilDrawn (editor));
    ASSERT_TRUE (pumpUntil ([&] { return knob.dummy.openGLActive.load(); }, 10000));

    // Hidden from the framework as the context came, with no visibility change asked for.
    EXPECT_FALSE (knob.isVisible());
    EXPECT_TRUE (knob.openGLVisible.load());

    knob.setVisible (true);
    EXPECT_FALSE (knob.isVisible());
    EXPECT_TRUE (knob.openGLVisible.load());
    EXPECT_TRUE (knob.dummy.isVisible());
    EXPECT_TRUE (knob.mouseBlock.isVisible());

    FrameReader reader (editor);
    const auto colours = reader.read ({ { 740, 540 } });
    ASSERT_EQ (colours.size(), 1u);
    EXPECT_EQ (colours[0], juce::Colours::magenta);

    // The framework routes a click on that area to the overlay, which hands it to the knob.
    EXPECT_EQ (editor.getComponentAt (740, 540), &knob.mouseBlock);
}

TEST (RenderingOpenGL, AfterShutDownNoFrameAndNoKeepAliveRuns)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestProcessor processor;
    TestEditor editor (processor, 4, 1.0f);
    editor.openWindow();
    ASSERT_TRUE (waitUntilDrawn (editor));

    ProbeNode counter;
    counter.setMasterRenderer (&editor, true);
    ASSERT_TRUE (pumpUntil ([&] { editor.windowContext.requestFrame(); return counter.frames.load() >= 3; }, 10000));

    editor.shutDownEditor();
    editor.windowContext.requestFrame();
    editor.boxes[0]->signalPaint (true);
    EXPECT_GE (counter.contextsClosed.load(), 1);

    const auto frames = counter.frames.load();
    pumpMessages (300);
    EXPECT_EQ (counter.frames.load(), frames);
    EXPECT_FALSE (editor.repaintAction.isRunning());

    for (auto& box : editor.boxes)
        EXPECT_FALSE (box->openGLActive.load());
}

TEST (RenderingOpenGL, ATargetDestroyedWhileTheWindowIsHiddenLeavesTheListAtOnce)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestProcessor processor;
    TestEditor editor (processor, 4, 1.0f);
    editor.openWindow();
    ASSERT_TRUE (waitUntilDrawn (editor));

    auto extra = std::make_unique<SolidBox> (juce::Colours::white);
    extra->addCachedAndMakeVisible (&editor.content, &editor, true);
    extra->setBounds (10, 10, 20, 20);
    ASSERT_TRUE (pumpUntil ([&] { return extra->texture != nullptr && ! extra->openGLDirty; }, 10000));

    // Hidden: the framework detaches its context and no frame runs.
    editor.setVisible (false);
    auto* const raw = extra.get();
    extra.reset();

    const auto targets = editor.windowContext.getRenderingTargets();
    EXPECT_EQ (std::find (targets.begin(), targets.end(), raw), targets.end());

    // Shown again, the context comes back with the remaining targets.
    editor.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor.boxes[0]->openGLActive.load(); }, 10000));
    ASSERT_TRUE (waitUntilDrawn (editor));

    FrameReader reader (editor);
    const auto colours = reader.read (boxCentres (editor, 1.0f));
    ASSERT_EQ (colours.size(), editor.boxes.size());
    EXPECT_EQ (colours[0], boxColour (0));
}
TEST (RenderingOpenGL, AComponentDestroyedWhileDrawnLeavesItsOpenGLResourcesToTheRenderThread)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestProcessor processor;
    TestEditor editor (processor, 2, 1.0f);
    editor.openWindow();
    ASSERT_TRUE (waitUntilDrawn (editor));

    const auto queuedJobs = [&]
    {
        const juce::ScopedLock sl (editor.windowContext.jobsLock);
        return editor.windowContext.glThreadJobs.size();
    };

    const auto addDrawnBox = [&]
    {
        auto box = std::make_unique<SolidBox> (juce::Colours::white);
        box->addCachedAndMakeVisible (&editor.content, &editor, true);
        box->setBounds (600, 600, 40, 40);
        // Attached while the context runs: it gets its texture when it is first drawn.
        EXPECT_TRUE (pumpUntil ([&] { return box->texture != nullptr && ! box->openGLDirty; }, 10000));
        return box;
    };

    auto box = addDrawnBox();
    box.reset();
    EXPECT_GE (queuedJobs(), 1u);
    EXPECT_TRUE (pumpUntil ([&] { return queuedJobs() == 0; }, 10000));

    // Released when the context closes, even if no frame ran them (the sanitizer build
    // reports a leaked texture or image).
    box = addDrawnBox();
    box.reset();
    editor.shutDownEditor();
    EXPECT_EQ (queuedJobs(), 0u);
}
TEST (RenderingOpenGL, AnEditorInWhichNothingChangesDrawsNoFrames)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestProcessor processor;
    TestEditor editor (processor, 8, 1.0f);
    editor.openWindow();
    ASSERT_TRUE (waitUntilDrawn (editor));

    ProbeNode counter;
    counter.setMasterRenderer (&editor, true);

    // Attaching the probe asks for the frame that hands it the context. Wait until the
    // frames have stopped (none for 300 ms), however long the machine takes to draw them.
    auto lastFrames = -1;
    auto lastChange = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pumpUntil ([&]
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (counter.frames.load() != lastFrames)
        {
            lastFrames = counter.frames.load();
            lastChange = now;
        }

        return lastFrames > 0 && now - lastChange > 300.0;
    }, 10000));

    const auto frames = counter.frames.load();
    pumpMessages (400);
    EXPECT_EQ (counter.frames.load(), frames);

    // One signal brings exactly the frames it needs back.
    editor.boxes[3]->signalPaint (false);
    EXPECT_TRUE (pumpUntil ([&] { return counter.frames.load() > frames && ! editor.boxes[3]->openGLDirty; }, 10000));
}
} // namespace

namespace
{
/** A solid box that counts the context-creation events that reach it. */
struct CountingBox : SolidBox
{
    explicit CountingBox (juce::Colour c) : SolidBox (c) {}
    void cachedNewOpenGLContextCreated() override { ++contextsCreated; }
    std::atomic<int> contextsCreated { 0 };
};

bool drawnOnOpenGL (CountingBox& box)
{
    return box.openGLActive.load() && ! box.openGLDirty.load() && box.imagePaints.load() > 0;
}

// Components are also added while the editor shows (a pop-up, a panel opened later):
// each must get the creation event once and then be drawn where it is, by OpenGL only.
TEST (RenderingOpenGL, ComponentsAttachedWhileTheContextRunsAreCreatedOnceAndDrawnWhereTheyBelong)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestProcessor processor;
    TestEditor editor (processor, 1, 1.0f);
    editor.openWindow();
    ASSERT_TRUE (waitUntilDrawn (editor));

    // A target with a cached child of its own, and a cached child added to a drawn box.
    CountingBox late (juce::Colours::white), lateChild (juce::Colours::yellow), childOfDrawn (juce::Colours::cyan);
    late.addChildComponent (lateChild);
    late.addChildOpenGLSubRenderer (&lateChild);
    lateChild.setBounds (10, 10, 20, 20);
    lateChild.setVisible (true);
    late.setBounds (600, 600, 60, 60);
    late.addCachedAndMakeVisible (&editor.content, &editor, true);

    auto& drawnBox = *editor.boxes[0];
    childOfDrawn.setBounds (20, 20, 30, 30);
    drawnBox.addChildOpenGLSubRenderer (&childOfDrawn);
    childOfDrawn.addCachedAndMakeVisible (&drawnBox, &editor, true);

    ASSERT_TRUE (pumpUntil ([&] { return drawnOnOpenGL (late) && drawnOnOpenGL (lateChild) && drawnOnOpenGL (childOfDrawn); }, 10000));

    for (auto* box : { &late, &lateChild, &childOfDrawn })
    {
        EXPECT_EQ (box->contextsCreated.load(), 1);
        EXPECT_FALSE (box->timedPaintingEnabled.load());   // the software path leaves it alone
        EXPECT_NE (box->texture, nullptr);
    }

    EXPECT_EQ (late.getClipBounds(), juce::Rectangle<int> (600, 1000 - 660, 60, 60));
    EXPECT_EQ (lateChild.getClipBounds(), juce::Rectangle<int> (610, 1000 - 630, 20, 20));

    FrameReader reader (editor);
    const auto colours = reader.read ({ { 630, 650 }, { 620, 620 }, { 4 + 35, 4 + 35 }, { 2, 997 }, { 660 + 5, 600 } });
    ASSERT_EQ (colours.size(), 5u);
    EXPECT_EQ (colours[0], juce::Colours::white);
    EXPECT_EQ (colours[1], juce::Colours::yellow);
    EXPECT_EQ (colours[2], juce::Colours::cyan);
    EXPECT_EQ (colours[3], juce::Colours::black) << "no stray copy at the bottom left of the frame";
    EXPECT_EQ (colours[4], juce::Colours::black);

    // Closing and re-creating the context reaches them like every other component.
    editor.setVisible (false);
    editor.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return late.contextsCreated.load() == 2 && drawnOnOpenGL (late); }, 10000));
    EXPECT_EQ (lateChild.contextsCreated.load(), 2);
    EXPECT_EQ (childOfDrawn.contextsCreated.load(), 2);
}

// The display's parameter listener signals on the automating thread (the audio thread
// under some hosts) while the message thread may be closing the editor.
TEST (RenderingOpenGL, ASignalFromAnotherThreadLeavesTheWindowContextAloneAndStillGetsItsFrame)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestProcessor processor;
    TestEditor editor (processor, 2, 1.0f);
    editor.openWindow();
    ASSERT_TRUE (waitUntilDrawn (editor));

    auto& box = *editor.boxes[1];
    const auto paintsBefore = box.imagePaints.load();
    editor.windowContext.takeFrameRequest();

    std::thread automation ([&] { box.signalPaint (true); });
    automation.join();

    EXPECT_FALSE (editor.windowContext.takeFrameRequest()) << "the other thread touched the window context";
    EXPECT_TRUE (box.openGLDirty.load());

    // The message thread's keep-alive turns the signal into a frame.
    EXPECT_TRUE (pumpUntil ([&] { return ! box.openGLDirty.load() && box.imagePaints.load() > paintsBefore; }, 10000));
}

//==============================================================================
/** The window a host gives the editor: it holds the editor and takes the size of the
    editor's transformed bounds, as the plug-in wrappers do. */
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (qrn::Editor& editorToHold) : editor (editorToHold)
    {
        addAndMakeVisible (editor);
        fitEditor();
    }

    ~HostWindow() override { removeChildComponent (&editor); }

    void childBoundsChanged (juce::Component*) override { fitEditor(); }

    void open()
    {
        setTopLeftPosition (40, 40);
        addToDesktop (0);
        setVisible (true);
    }

private:
    void fitEditor()
    {
        editor.setTopLeftPosition (0, 0);
        setSize (getLocalArea (&editor, editor.getLocalBounds()).getWidth(),
                 getLocalArea (&editor, editor.getLocalBounds()).getHeight());
    }

    qrn::Editor& editor;
};

class OpenGLAtHostScale : public ::testing::TestWithParam<float> {};

// The host's display scale (a transform of the whole editor) on top of the user's zoom.
TEST_P (OpenGLAtHostScale, EveryComponentIsDrawnWhereItShouldBe)
{
    ZENTARA_REQUIRE_DISPLAY();

    constexpr float hostScale = 1.5f;
    const auto zoom = GetParam();
    const auto scale = zoom * hostScale;

    TestProcessor processor;
    TestEditor editor (processor, 8, zoom);
    editor.setScaleFactor (hostScale);
    HostWindow window (editor);
    window.open();

    ASSERT_TRUE (pumpUntil ([&] { return juce::approximatelyEqual (editor.content.getTransform().mat00, zoom); }, 10000));
    ASSERT_TRUE (waitUntilDrawn (editor));

    const auto frameWidth = juce::roundToInt (1400.0f * scale), frameHeight = juce::roundToInt (1000.0f * scale);
    ASSERT_EQ (window.getBounds().getWidth(), frameWidth);
    ASSERT_EQ (window.getBounds().getHeight(), frameHeight);

    // Clip rectangles: the editor's whole window, each box where the window shows it (the
    // enclosing pixels of the scaled rectangle, so allow a pixel at each edge).
    EXPECT_EQ (editor.getClipBounds(), juce::Rectangle<int> (0, 0, frameWidth, frameHeight));

    for (auto& box : editor.boxes)
    {
        const auto shown = (box->getBounds().toFloat() * scale);
        const auto clip = box->getClipBounds().toFloat();
        EXPECT_NEAR (clip.getX(), shown.getX(), 1.0f);
        EXPECT_NEAR (clip.getRight(), shown.getRight(), 1.0f);
        EXPECT_NEAR (clip.getY(), (float) frameHeight - shown.getBottom(), 1.0f);
        EXPECT_NEAR (clip.getBottom(), (float) frameHeight - shown.getY(), 1.0f);

        // The image is made at the component's own size and stretched over that area.
        EXPECT_NEAR (box->painter.image.getWidth(), box->getWidth(), 1);
        EXPECT_NEAR (box->painter.image.getHeight(), box->getHeight(), 1);
    }

    FrameReader reader (editor);
    auto points = boxCentres (editor, scale);
    points.push_back ((juce::Point<float> (2.0f, 2.0f) * scale).toInt());
    points.push_back ({ frameWidth - 2, frameHeight - 2 });
    const auto colours = reader.read (points);
    ASSERT_EQ (colours.size(), editor.boxes.size() + 2);

    for (size_t i = 0; i < editor.boxes.size(); ++i)
        EXPECT_EQ (colours[i], boxColour ((int) i)) << "box " << i;

    EXPECT_EQ (colours[editor.boxes.size()], juce::Colours::black);
    EXPECT_EQ (colours[editor.boxes.size() + 1], juce::Colours::black);

    // Directly painted components map onto the same frame.
    SolidBox meter (juce::Colours::white);
    meter.addCachedAndMakeVisible (&editor.content, &editor, true);
    meter.setBounds (1300, 900, 60, 40);
    meter.setContinuousRendering (true);
    ASSERT_TRUE (pumpUntil ([&] { editor.windowContext.requestFrame(); return meter.openGLActive.load() && meter.imagePaints.load() > 2; }, 10000));

    const auto meterCentre = (juce::Point<float> (1330.0f, 920.0f) * scale).toInt();
    const auto meterColours = reader.read ({ meterCentre, meterCentre + juce::Point<int> (juce::roundToInt (40.0f * scale), 0) });
    ASSERT_EQ (meterColours.size(), 2u);
    EXPECT_EQ (meterColours[0], juce::Colours::white);
    EXPECT_EQ (meterColours[1], boxColour (7));   // the box under the meter's right

    window.removeFromDesktop();
}

INSTANTIATE_TEST_SUITE_P (Zooms, OpenGLAtHostScale, ::testing::Values (0.75f, 1.0f));
// tests/without_glx.sh runs this on an X server of its own without GLX; on a display with
// GLX it is skipped.
TEST (RenderingWithoutGLX, AnEditorAttachesNoContextAndTheFrameworkPaintsItsComponents)
{
    ZENTARA_REQUIRE_DISPLAY();

    if (zentaraDisplayHasGLX() != 0)
    {
        if (juce::SystemStats::getEnvironmentVariable ("ZENTARA_DISPLAY_WITHOUT_GLX", {}).isNotEmpty())
            FAIL() << "the display offers GLX";

        GTEST_SKIP() << "needs a display without GLX (tests/without_glx.sh starts one)";
    }

    EXPECT_FALSE (qrn::WindowOpenGLContext::displayOffersOpenGL());

    TestProcessor processor;
    TestEditor editor (processor, 8, 0.75f);
    EXPECT_FALSE (editor.windowContext.usesOpenGL());
    editor.openWindow();

    // On screen, each box in its colour where the layout puts it, at the zoom.
    const auto centres = boxCentres (editor, 0.75f);
    juce::Image picture;
    const auto shown = pumpUntil ([&]
    {
        if (editor.getWidth() != 1050 || editor.blackPane->isVisible())
            return false;

        picture = grabWindow (editor);

        for (size_t i = 0; i < centres.size(); ++i)
            if (! picture.isValid() || picture.getPixelAt (centres[i].x, centres[i].y) != boxColour ((int) i).withAlpha ((juce::uint8) 255))
                return false;

        return true;
    }, 10000);
    EXPECT_TRUE (shown);

    for (auto& box : editor.boxes)
        EXPECT_FALSE (box->openGLActive.load());
}
} // namespace
