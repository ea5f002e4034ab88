/*
 * Tests qrn::OpenGLLineDrawer in two layers. Without a GL context, the tests set the drawer's
 * target bounds, clip bounds and mapping scale by hand and read the float pairs that
 * pathToVertices returns, or check how addLine queues lines until commitLines swaps them into
 * activeLines. With a window, the LineDrawerWindow fixture opens an editor, waits until the drawer
 * reports openGLActive, and only then builds a FrameGrabber whose frames are checked pixel by
 * pixel. Shader sources must be set before open so that the first program build already uses them.
 */
#include "VisualiserTestSupport.h"

using namespace zentara::test;
using namespace zentara::test::visualisers;

namespace
{
using Drawer = qrn::OpenGLLineDrawer;

/** A horizontal band as a triangle strip: x0 … x1, y0 … y1 in drawer units. */
juce::Path band (float x0, float x1, float y0, float y1)
{
    // The order (x0, y0), (x0, y1), (x1, y0), (x1, y1) makes the strip's two triangles cover the
    // whole rectangle; tests that read index 3 rely on it being the (x1, y1) corner.
    juce::Path p;
    p.startNewSubPath (x0, y0);
    p.lineTo (x0, y1);
    p.lineTo (x1, y0);
    p.lineTo (x1, y1);
    return p;
}

Drawer::Line stripLine (juce::Path path, juce::Colour colour)
{
    // Mode 5 is GL_TRIANGLE_STRIP, which matches the vertex order band produces; each line gets a
    // single style.
    return Drawer::Line ({ Drawer::LineStyle { 5, colour, 0.0f } }, std::move (path));
}

/** The x, y pairs of a vertex block. */
std::vector<juce::Point<float>> readVertices (const juce::MemoryBlock& block)
{
    std::vector<juce::Point<float>> points;
    juce::MemoryInputStream in (block, false);

    // Floats are read in pairs, so a tail of fewer than eight bytes would be dropped silently; the
    // first test checks separately that no such tail exists.
    while (in.getNumBytesRemaining() >= 8)
    {
        const auto x = in.readFloat();
        points.push_back ({ x, in.readFloat() });
    }

    return points;
}

//==============================================================================
// Path conversion and the owner side, without a context.

TEST (LineDrawerVertices, PathsMapIntoTheDrawersAreaOfTheFrameWithWholeUnits)
{
    // Trace of the second vertex: (10.9, -0.5) truncates to (10, 0), lies at frame (60, 20), and
    // maps to device (60 / 100 - 1, 1 - 20 / 50) = (-0.4, 0.6).
    Drawer drawer;
    drawer.targetBounds = { 0, 0, 200, 100 };
    drawer.lineClipBounds = { 50, 20, 100, 50 };   // y from the top of the frame
    drawer.mappingScale = 1.0f;

    juce::Path path;
    path.startNewSubPath (0.0f, 0.0f);
    path.lineTo (10.9f, -0.5f);                   // truncated to (10, 0)
    path.lineTo (100.0f, 50.0f);
    path.startNewSubPath (20.0f, 10.0f);          // a second sub-path joins the same list
    path.lineTo (30.0f, 10.0f);

    const auto block = drawer.pathToVertices (path, 0.01f);
    const auto points = readVertices (block);
    // Each vertex takes exactly eight bytes, two floats, with no header or padding in the block.
    ASSERT_EQ (block.getSize(), points.size() * 8);

    // Frame x = 50 + x, y = 20 + y; device x = frame x / 100 - 1, device y = 1 - frame y / 50.
    const std::vector<juce::Point<float>> expected { { -0.5f, 0.6f }, { -0.4f, 0.6f }, { 0.5f, -0.4f },
                                                     { -0.3f, 0.4f }, { -0.2f, 0.4f } };
    ASSERT_EQ (points.size(), expected.size());

    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_NEAR (points[i].x, expected[i].x, 1.0e-6f) << "vertex " << i;
        EXPECT_NEAR (points[i].y, expected[i].y, 1.0e-6f) << "vertex " << i;
    }

    // The scratch list keeps room beyond the largest path seen.
    EXPECT_EQ (drawer.reservedVertices, 5 + 50);
    // Five vertices plus fifty spare; capacity is checked only from below, since the vector may
    // reserve more than asked.
    EXPECT_GE (drawer.vertices.capacity(), 55u);
}

TEST (LineDrawerVertices, TheRenderScaleMapsDrawerUnitsToFramePixels)
{
    Drawer drawer;
    drawer.targetBounds = { 0, 0, 1050, 750 };
    drawer.lineClipBounds = { 75, 75, 300, 225 };
    drawer.mappingScale = 0.75f;

    // At scale 0.75 a drawer unit is three quarters of a frame pixel, so the 400 by 300 band
    // exactly fills the 300 by 225 clip area.
    const auto points = readVertices (drawer.pathToVertices (band (0.0f, 400.0f, 0.0f, 300.0f), 0.01f));
    ASSERT_EQ (points.size(), 4u);

    // Unit 400 lies at frame 75 + 300 = 375, unit 300 at frame 75 + 225 = 300.
    EXPECT_NEAR (points[3].x, 2.0f * 375.0f / 1050.0f - 1.0f, 1.0e-6f);
    // For y, 1 - 600 / 750 = 0.2; for x, 750 / 1050 - 1 is about -0.286.
    EXPECT_NEAR (points[3].y, 1.0f - 2.0f * 300.0f / 750.0f, 1.0e-6f);
}

TEST (LineDrawerVertices, PathsWithoutSegmentsGetNoVertices)
{
    Drawer drawer;
    drawer.targetBounds = { 0, 0, 100, 100 };
    drawer.lineClipBounds = { 0, 0, 100, 100 };

    juce::Path onlyMove;
    onlyMove.startNewSubPath (5.0f, 5.0f);
    // A band, a path with a move but no segment, and an empty path: all three stay in activeLines
    // after the commit, and only the last two end with zero vertices.
    drawer.addLine (stripLine (band (0, 50, 0, 50), juce::Colours::red));
    drawer.addLine (stripLine (onlyMove, juce::Colours::red));
    drawer.addLine (stripLine ({}, juce::Colours::red));
    drawer.commitLines();

    // Called directly here, without a context, to fill each active line's vertex count and data.
    drawer.updateVertices();
    ASSERT_EQ (drawer.activeLines.size(), 3);
    EXPECT_EQ (drawer.activeLines[0]->numVertices, 4);
    EXPECT_EQ (drawer.activeLines[1]->numVertices, 0);
    EXPECT_TRUE (drawer.activeLines[1]->vertexData.isEmpty());
    EXPECT_EQ (drawer.activeLines[2]->numVertices, 0);
}

TEST (LineDrawerLines, ACommitPublishesTheQueuedSetAndFreesThePreviousOne)
{
    Drawer drawer;
    drawer.addLine (stripLine (band (0, 1, 0, 1), juce::Colours::red));
    drawer.addLine (stripLine (band (0, 1, 0, 1), juce::Colours::green));
    drawer.commitLines();

    // exchange (false) both checks that the commit raised the flag and clears it again.
    EXPECT_TRUE (drawer.linesChanged.exchange (false));
    EXPECT_EQ (drawer.activeLines.size(), 2);
    EXPECT_TRUE (drawer.pendingLines.isEmpty());

    drawer.addLine (stripLine (band (0, 1, 0, 1), juce::Colours::blue));
    EXPECT_EQ (drawer.activeLines.size(), 2);   // queued lines are not drawn yet
    // The second commit replaces the whole published set instead of appending to it: one blue line
    // remains, not three.
    drawer.commitLines();
    ASSERT_EQ (drawer.activeLines.size(), 1);
    EXPECT_EQ (drawer.activeLines[0]->styles[0].colour, juce::Colours::blue);
    EXPECT_TRUE (drawer.pendingLines.isEmpty());

    drawer.addLine (stripLine (band (0, 1, 0, 1), juce::Colours::red));
    // clearLines drops the queued red line as well as the active set.
    drawer.clearLines();
    EXPECT_TRUE (drawer.activeLines.isEmpty());
    EXPECT_TRUE (drawer.pendingLines.isEmpty());
}

//==============================================================================
// Drawing through OpenGL, read back on the render thread.

/** A drawer at (100, 100, 400, 300) in an editor's content. */
class LineDrawerWindow : public ::testing::Test
{
protected:
    // The order matters: the drawer joins the editor's content before the window opens, and the
    // grabber is built only once openGLActive is true, so grabbed frames come from a live context.
    void open (float zoomToUse)
    {
        zoom = zoomToUse;
        editor = std::make_unique<VisualiserTestEditor> (processor, zoom);
        drawer.addCachedAndMakeVisible (&editor->content, editor.get(), true);
        drawer.setBounds (drawerBounds);
        editor->openWindow();
        ASSERT_TRUE (editor->waitUntilShowing());
        ASSERT_TRUE (pumpUntil ([this] { return drawer.openGLActive.load(); }, 10000));
        grabber = std::make_unique<FrameGrabber> (*editor);
    }

    void TearDown() override
    {
        // The grabber is released before the editor it reads from shuts down.
        grabber.reset();

        if (editor != nullptr)
            editor->shutDownEditor();
    }

    /** Frame pixel of a point in drawer units. */
    juce::Point<int> framePoint (float x, float y) const
    {
        // Bounds are in editor units and zoom scales them to frame pixels; flooring picks the
        // pixel containing the point. At zoom 0.75, unit (200, 110) gives (225, 157.5), pixel
        // (225, 157).
        return { (int) std::floor (((float) drawerBounds.getX() + x) * zoom),
                 (int) std::floor (((float) drawerBounds.getY() + y) * zoom) };
    }

    bool pixelIs (const juce::Image& frame, float x, float y, juce::Colour colour) const
    {
        const auto p = framePoint (x, y);
        return isColour (frame, p.x, p.y, colour);
    }

    TestProcessor processor;
    std::unique_ptr<VisualiserTestEditor> editor;
    Drawer drawer;   // leaves the editor's renderer tree before the editor goes
    std::unique_ptr<FrameGrabber> grabber;
    const juce::Rectangle<int> drawerBounds { 100, 100, 400, 300 };
    float zoom = 1.0f;
};

class LineDrawerAtZoom : public LineDrawerWindow,
                         public ::testing::WithParamInterface<float>
{
};

TEST_P (LineDrawerAtZoom, ABandIsDrawnOnItsPixelsOnlyAndCutAtTheDrawersEdges)
{
    ZENTARA_REQUIRE_DISPLAY();
    open (GetParam());

    const auto colour = juce::Colour (0xff20e040);
    // From 50 units left of the drawer to 50 units beyond its right edge.
    drawer.addLine (stripLine (band (-50.0f, 450.0f, 100.0f, 120.0f), colour));
    drawer.commitLines();

    // Grabbing repeats until the band's centre shows its colour, so the checks below run on a
    // frame that already contains the band.
    const auto frame = grabber->grabUntil ([&] (const juce::Image& f) { return pixelIs (f, 200, 110, colour); });
    savePicture (frame, "line-drawer-band-" + juce::String (zoom));
    ASSERT_TRUE (frame.isValid());

    // Rows 103 and 117 lie three units inside the band's edges at 100 and 120, rows 95 and 125
    // five units outside, leaving room for rounding at either zoom.
    for (auto x : { 5.0f, 100.0f, 200.0f, 395.0f })
    {
        EXPECT_TRUE (pixelIs (frame, x, 103.0f, colour)) << x;
        EXPECT_TRUE (pixelIs (frame, x, 110.0f, colour)) << x;
        EXPECT_TRUE (pixelIs (frame, x, 117.0f, colour)) << x;
        EXPECT_TRUE (pixelIs (frame, x, 95.0f, juce::Colours::black)) << x;
        EXPECT_TRUE (pixelIs (frame, x, 125.0f, juce::Colours::black)) << x;
    }

    // Outside the drawer the band is cut off by the scissor box.
    EXPECT_TRUE (pixelIs (frame, -20.0f, 110.0f, juce::Colours::black));
    // Units -20 and 420 lie inside the band's x range but outside the drawer's 400-unit width.
    EXPECT_TRUE (pixelIs (frame, 420.0f, 110.0f, juce::Colours::black));

    // Nothing else in the frame was drawn.
    const auto bandArea = juce::Rectangle<int> (framePoint (-60, 98), framePoint (460, 122));
    const auto frameArea = frame.getBounds();
    EXPECT_EQ (litPixels (frame, frameArea) - litPixels (frame, bandArea), 0);
}

// Zoom 0.75 checks the band where drawer units fall on fractional frame pixels.
INSTANTIATE_TEST_SUITE_P (Zooms, LineDrawerAtZoom, ::testing::Values (1.0f, 0.75f));

TEST_F (LineDrawerWindow, ALineStripFollowsItsPathAndClearedLinesDisappear)
{
    ZENTARA_REQUIRE_DISPLAY();
    open (1.0f);

    const auto colour = juce::Colour (0xffff8000);
    juce::Path diagonal;
    diagonal.startNewSubPath (20.0f, 20.0f);
    diagonal.lineTo (220.0f, 220.0f);
    drawer.addLine (Drawer::Line ({ Drawer::LineStyle { 3 /* GL_LINE_STRIP */, colour, 0.0f } }, diagonal));
    drawer.commitLines();

    // Waits for more than a hundred lit pixels rather than one colour, because the thin line may
    // land on a pixel or its neighbour.
    const auto frame = grabber->grabUntil ([&] (const juce::Image& f) { return litPixels (f, f.getBounds()) > 100; });
    savePicture (frame, "line-drawer-diagonal");

    int onLine = 0;

    // Samples i = 30, 40, ..., 210 make nineteen points, so every sample must be found.
    for (int i = 30; i <= 210; i += 10)
    {
        // The line may fall on the pixel or its neighbour.
        const auto p = framePoint ((float) i, (float) i);
        auto found = false;

        for (int dx = -1; dx <= 1 && ! found; ++dx)
            found = isColour (frame, p.x + dx, p.y, colour, 60);

        onLine += found ? 1 : 0;
    }

    EXPECT_EQ (onLine, 19);
    // The diagonal spans about 200 pixels; the bound allows up to three lit pixels for each of 202
    // rows.
    EXPECT_LE (litPixels (frame, frame.getBounds()), 3 * 202);
    // In the rectangle from unit (120, 20) to (220, 100), x always exceeds y, so the y = x line
    // never passes through it.
    EXPECT_EQ (litPixels (frame, { framePoint (120, 20), framePoint (220, 100) }), 0);   // off the line

    drawer.clearLines();
    // Clearing needs no commit: frames are grabbed again until nothing at all is lit.
    const auto cleared = grabber->grabUntil ([] (const juce::Image& f) { return litPixels (f, f.getBounds()) == 0; });
    EXPECT_EQ (litPixels (cleared, cleared.getBounds()), 0);

    // The next commit draws again.
    drawer.addLine (stripLine (band (0, 50, 0, 50), colour));
    drawer.commitLines();
    const auto again = grabber->grabUntil ([&] (const juce::Image& f) { return pixelIs (f, 25, 25, colour); });
    EXPECT_TRUE (pixelIs (again, 25, 25, colour));
}

TEST_F (LineDrawerWindow, MovingTheDrawerMovesItsLinesWithoutANewCommit)
{
    ZENTARA_REQUIRE_DISPLAY();
    open (1.0f);

    const auto colour = juce::Colour (0xff4080ff);
    drawer.addLine (stripLine (band (0, 40, 0, 40), colour));
    drawer.commitLines();
    ASSERT_TRUE (pixelIs (grabber->grabUntil ([&] (const juce::Image& f) { return pixelIs (f, 20, 20, colour); }), 20, 20, colour));

    // No addLine or commitLines follows the move, so the existing vertices must show up at the new
    // place once the renderer is told of the new bounds.
    drawer.setTopLeftPosition (700, 500);
    editor->masterRendererResized();

    // At zoom 1, unit (20, 20) now lies at frame (720, 520), while the old place (120, 120) must
    // be black.
    const auto frame = grabber->grabUntil ([&] (const juce::Image& f) { return isColour (f, 720, 520, colour); });
    EXPECT_TRUE (isColour (frame, 720, 520, colour));
    EXPECT_TRUE (isColour (frame, 120, 120, juce::Colours::black));
}

TEST_F (LineDrawerWindow, ADrawerOutsideItsParentsAreaDrawsNothing)
{
    ZENTARA_REQUIRE_DISPLAY();

    // The parent box lies left of its drawer child: their intersection is empty.
    rendering::SolidBox parent (juce::Colours::darkgrey);
    // This test builds its own tree instead of calling open: the parent sits at (600, 600, 100,
    // 100) in the content and the child at (150, 0) inside it, so the child would start at frame x
    // 750, past the parent's right edge at 700.
    Drawer child;
    zoom = 1.0f;
    editor = std::make_unique<VisualiserTestEditor> (processor, zoom);
    parent.addCachedAndMakeVisible (&editor->content, editor.get(), true);
    parent.setBounds (600, 600, 100, 100);
    // The child is registered as a sub-renderer of the parent and attached to it as a component,
    // both before the window opens.
    parent.addChildOpenGLSubRenderer (&child);
    child.addCachedAndMakeVisible (&parent, editor.get(), true);
    child.setBounds (150, 0, 100, 100);

    child.addLine (stripLine (band (-200, 200, 0, 100), juce::Colours::white));
    child.commitLines();

    editor->openWindow();
    ASSERT_TRUE (editor->waitUntilShowing());
    // Waiting for both the child's context and a paint of the parent's image means the grabbed
    // frame can show either of them.
    ASSERT_TRUE (pumpUntil ([&] { return child.openGLActive.load() && parent.imagePaints.load() > 0; }, 10000));
    grabber = std::make_unique<FrameGrabber> (*editor);

    const auto frame = grabber->grabUntil ([] (const juce::Image& f) { return isColour (f, 650, 650, juce::Colours::darkgrey); });
    EXPECT_TRUE (isColour (frame, 650, 650, juce::Colours::darkgrey));   // the parent's own picture
    EXPECT_EQ (litPixels (frame, { 700, 600, 200, 100 }), 0);            // where the child would be
    // Exactly the parent's 100 by 100 pixels are lit, so the child's white band, whose span would
    // reach from frame x 550 to 950, drew nothing outside the parent's box.
    EXPECT_EQ (litPixels (frame, frame.getBounds()), 100 * 100);         // nothing but the parent

    grabber.reset();
    editor->shutDownEditor();
}

//==============================================================================
struct BrokenShader
{
    const char* name;
    const char* vertexSource;
    const char* fragmentSource;
    // Text that both the drawer's last shader error and the single logged report must contain.
    const char* reported;
};

// Lets GoogleTest print a parameter by its name instead of its raw bytes.
void PrintTo (const BrokenShader& shader, std::ostream* os) { *os << shader.name; }

class LineDrawerBrokenShader : public LineDrawerWindow,
                               public ::testing::WithParamInterface<BrokenShader>
{
};

TEST_P (LineDrawerBrokenShader, IsReportedOnceAndNothingIsDrawn)
{
    ZENTARA_REQUIRE_DISPLAY();

    // Created before open so it collects every report made during the test.
    zentara::test::CollectingLogger logger;

    // Set before open, so the first program build already uses the broken source.
    drawer.vertexShaderSource = GetParam().vertexSource;
    drawer.fragmentShaderSource = GetParam().fragmentSource;
    open (1.0f);

    drawer.addLine (stripLine (band (0, 400, 0, 300), juce::Colours::white));
    drawer.commitLines();
    // Waits until the failed build has left an error message on the drawer.
    ASSERT_TRUE (pumpUntil ([&] { return drawer.getLastShaderError().isNotEmpty(); }, 10000));
    EXPECT_TRUE (drawer.getLastShaderError().contains (GetParam().reported)) << drawer.getLastShaderError();
    EXPECT_FALSE (drawer.hasValidProgram());

    const auto frame = grabber->grab();
    ASSERT_TRUE (frame.isValid());
    EXPECT_EQ (litPixels (frame, frame.getBounds()), 0);

    // A context that comes back fails again without a second report.
    editor->setVisible (false);
    // Hiding and showing the editor cycles openGLActive off and on; the one-report check below
    // covers the build attempts after it.
    ASSERT_TRUE (pumpUntil ([&] { return ! drawer.openGLActive.load(); }, 10000));
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return drawer.openGLActive.load(); }, 10000));
    EXPECT_EQ (litPixels (grabber->grab(), frame.getBounds()), 0);

    const auto reports = logger.get();
    EXPECT_EQ (reports.size(), 1) << reports.joinIntoString ("\n");
    EXPECT_TRUE (reports[0].contains (GetParam().reported));
}

// The compile case reads an undeclared identifier in the fragment shader; the link case compiles
// but has no main function, so only linking fails.
const BrokenShader brokenShaders[] = {
    { "Compile", Drawer::defaultVertexShader,
      "#version 150\nout vec4 fragColor;\nvoid main() { fragColor = undeclaredColour; }\n", "fragment shader failed to compile" },
    { "Link", Drawer::defaultVertexShader,
      "#version 150\nout vec4 fragColor;\nvoid notMain() { fragColor = vec4 (1.0); }\n", "failed to link" },
};

// Test names come from each parameter's name field.
INSTANTIATE_TEST_SUITE_P (Shaders, LineDrawerBrokenShader, ::testing::ValuesIn (brokenShaders),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
