/*
 * Checks how cached components size their images, mark themselves for painting, and join and leave
 * a window's renderer tree. The first two tests trace the static size and clipping helpers of
 * CachedImagePainter through tables of cases. The middle tests build SolidBox components against a
 * TestMaster and check its window context's rendering-target list, each parent's child-renderer
 * list and the framework's component order. The SoftwarePath fixture opens a real window and
 * counts framework paints against image paints, to show how paint signals turn into repaints on
 * the software path.
 */
#include "RenderingTestSupport.h"

using namespace zentara::test;
using namespace zentara::test::rendering;

namespace
{
TEST (CachedImagePainter, ImageSizeFollowsTheClipRectangleAndTheRenderScale)
{
    // A case's expected size is the clip's width and height divided by the scale only when both
    // forOpenGL and atLogicalSize are set, rounded half to even. For example, 45 x 47 at scale 2
    // gives 22.5 and 23.5, which become 22 and 24. A width or height of zero or below counts as 10
    // before dividing, so 0 x -5 at scale 2 becomes 5 x 5. 150 x 75 at 0.75 gives 200 x 100.
    struct Case { int w, h; float scale; bool forOpenGL, atLogicalSize; juce::Point<int> expected; };
    const Case cases[] = {
        { 80, 80, 2.0f, true,  true,  { 40, 40 } },     // a 40-unit component at render scale 2
        { 80, 80, 2.0f, true,  false, { 80, 80 } },     // full physical size (sharp toggle buttons)
        { 40, 40, 2.0f, false, true,  { 40, 40 } },     // software: never divided
        { 45, 47, 2.0f, true,  true,  { 22, 24 } },     // 22.5 and 23.5: ties to even
        { 0, -5, 2.0f,  true,  true,  { 5, 5 } },       // non-positive sizes count as 10
        { 0, 0, 1.0f,   false, true,  { 10, 10 } },
        { 150, 75, 0.75f, true, true, { 200, 100 } },
    };

    // Every case passes the same clip origin (3, 4), so only the clip's size can decide the
    // result.
    for (auto c : cases)
        EXPECT_EQ (qrn::CachedImagePainter::getWantedImageSize ({ 3, 4, c.w, c.h }, c.scale, c.forOpenGL, c.atLogicalSize), c.expected)
            << c.w << "x" << c.h << " at " << c.scale;
}

TEST (CachedImagePainter, StripsOutsideTheParentClipAreExcludedInImagePixels)
{
    using R = juce::Rectangle<int>;
    // In the expected strips, far marks an edge that is left open on that side.
    constexpr int far = 99999;

    struct Case { R glBounds, parentClip; float k; std::vector<R> expected; };
    // The strips are in image pixels, with rows counted downwards, while glBounds counts upwards.
    // So a box 6 below the clip loses its bottom rows from 20 - 6 = 14, and a box reaching 10
    // above it loses rows 0 to 10. Overhangs are scaled by k and truncated, so 5 * 0.5 = 2.5 gives
    // 2. In the last case the box overhangs the clip's left and bottom by 10 each.
    const std::vector<Case> cases = {
        { { 10, 10, 20, 20 }, { 0, 0, 100, 100 }, 1.0f, {} },                                  // inside
        { { -5, 10, 20, 20 }, { 0, 0, 100, 100 }, 1.0f, { { 0, 0, 5, far } } },                // sticks out left
        { { 90, 10, 20, 20 }, { 0, 0, 100, 100 }, 1.0f, { { 10, 0, far, far } } },             // right
        { { 10, -6, 20, 20 }, { 0, 0, 100, 100 }, 1.0f, { { 0, 14, far, far } } },             // below: the image's bottom
        { { 10, 90, 20, 20 }, { 0, 0, 100, 100 }, 1.0f, { { 0, 0, far, 10 } } },               // above: the image's top
        { { -5, 90, 20, 20 }, { 0, 0, 100, 100 }, 0.5f, { { 0, 0, 2, far }, { 0, 0, far, 5 } } },  // 2.5 truncates to 2
        { { 40, 40, 20, 20 }, { 50, 50, 40, 40 }, 1.0f, { { 0, 0, 10, far }, { 0, 10, far, far } } },
    };

    for (const auto& c : cases)
    {
        const auto strips = qrn::CachedImagePainter::getExclusionStrips (c.glBounds, c.parentClip, c.k);
        // The result holds a fixed array; only its first count entries are strips.
        const std::vector<R> actual (strips.strips.begin(), strips.strips.begin() + strips.count);
        EXPECT_EQ (actual, c.expected) << c.glBounds.toString() << " in " << c.parentClip.toString();
    }
}

TEST (CachedImageComponent, BoundsThatAreEmptyOrUnchangedAreIgnored)
{
    SolidBox box;
    ASSERT_EQ (box.getBounds(), juce::Rectangle<int>());

    // A zero width is ignored entirely: the component keeps empty bounds and the OpenGL bounds
    // keep their 10 x 10 default.
    box.setOpenGLBounds ({ 5, 5, 0, 30 }, true);
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (box.getOpenGLBounds(), juce::Rectangle<int> (0, 0, 10, 10));

    // A sizeless component takes the bounds; the software image follows their size.
    box.setOpenGLBounds ({ 5, 5, 30, 20 }, true);
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (5, 5, 30, 20));
    EXPECT_EQ (box.getOpenGLBounds(), juce::Rectangle<int> (5, 5, 30, 20));
    EXPECT_EQ (box.painter.image.getBounds(), juce::Rectangle<int> (0, 0, 30, 20));

    // Setting the same bounds again must not resize the cached image; cachedResizes counts those
    // resizes.
    const auto resizesBefore = box.cachedResizes;
    box.setOpenGLBounds ({ 5, 5, 30, 20 }, true);
    EXPECT_EQ (box.cachedResizes, resizesBefore);
}

TEST (CachedImageComponent, ASignalMarksBothPathsDirtyAndOnlyARepaintSignalAsksForARepaint)
{
    SolidBox box;
    // Both flags are cleared first, so the asserts below can only pass if the signal sets them.
    box.painter.imageDirty = false;
    box.openGLDirty = false;

    box.signalPaint (false);
    EXPECT_TRUE (box.painter.imageDirty.load());
    EXPECT_TRUE (box.openGLDirty.load());
    EXPECT_FALSE (box.repaintPending.load());

    box.signalPaint (true);
    EXPECT_TRUE (box.repaintPending.load());

    // The tick consumes the request once; with timed painting off it leaves it pending.
    box.timedPaintingEnabled = false;
    // Because timed painting is off, the tick leaves the request pending; it is consumed only by
    // the tick below.
    box.handlePaint();
    EXPECT_TRUE (box.repaintPending.load());
    box.timedPaintingEnabled = true;
    box.handlePaint();
    EXPECT_FALSE (box.repaintPending.load());
}

TEST (CachedImageComponent, AComponentAddedHiddenKeepsItsOpenGLVisibleFlagUntilItsNextVisibilityChange)
{
    TestMaster master;
    SolidBox box;

    // The false leaves the box hidden after it is added, yet it still becomes the master's only
    // rendering target.
    box.addCachedAndMakeVisible (&master, &master, false);
    EXPECT_FALSE (box.isVisible());
    EXPECT_TRUE (box.openGLVisible.load());
    EXPECT_EQ (box.getParentComponent(), &master);
    EXPECT_EQ (master.windowContext.getRenderingTargets(), std::vector<qrn::OpenGLSubRenderer*> { &box });

    box.setVisible (false);
    EXPECT_FALSE (box.openGLVisible.load());
    box.setVisible (true);
    EXPECT_TRUE (box.openGLVisible.load());
}

TEST (CachedImageComponent, CachedChildrenAreAttachedWithTheirParentAndAreNoTargets)
{
    TestMaster master;
    SolidBox parent, child, hiddenChild;

    // The children are registered before their parent is attached. Attaching the parent then hands
    // them the master renderer but does not make them targets. The hidden child's setVisible
    // (false) clears its openGLVisible flag.
    parent.addChildComponent (child);
    parent.addChildOpenGLSubRenderer (&child);
    child.setVisible (true);
    parent.addChildComponent (hiddenChild);
    parent.addChildOpenGLSubRenderer (&hiddenChild);
    hiddenChild.setVisible (false);

    parent.addCachedAndMakeVisible (&master, &master, true);

    EXPECT_EQ (master.windowContext.getRenderingTargets(), std::vector<qrn::OpenGLSubRenderer*> { &parent });
    EXPECT_EQ (child.getMasterRenderer(), &master);
    EXPECT_EQ (hiddenChild.getMasterRenderer(), &master);
    EXPECT_TRUE (child.isVisible());
    EXPECT_FALSE (hiddenChild.isVisible());
    EXPECT_FALSE (hiddenChild.openGLVisible.load());
    EXPECT_EQ (child.getParentComponent(), &parent);
}

TEST (CachedImageComponent, BringingToFrontMovesItToTheEndOfBothListsOnce)
{
    TestMaster master;
    SolidBox first, second, parent, childA, childB;

    for (auto* child : { &childA, &childB })
    {
        parent.addChildComponent (*child);
        parent.addChildOpenGLSubRenderer (child);
    }

    for (auto* box : { &first, &second, &parent })
        box->addCachedAndMakeVisible (&master, &master, true);

    // The call moves a top-level box to the end of the master's target list and component order,
    // and moves a child only within its parent's child-renderer list.
    first.toFrontCached();
    childA.toFrontCached();
    const auto targets = master.windowContext.getRenderingTargets();
    const auto children = parent.getChildRenderers();

    EXPECT_EQ (targets, (std::vector<qrn::OpenGLSubRenderer*> { &second, &parent, &first }));
    EXPECT_EQ (children, (std::vector<qrn::OpenGLSubRenderer*> { &childB, &childA }));
    EXPECT_EQ (master.getChildren().getLast(), static_cast<juce::Component*> (&first));

    // A second call on a box that is already at the front must leave both lists unchanged, without
    // adding duplicates.
    first.toFrontCached();
    childA.toFrontCached();
    EXPECT_EQ (master.windowContext.getRenderingTargets(), targets);
    EXPECT_EQ (parent.getChildRenderers(), children);
}

TEST (CachedImageComponent, ADestroyedComponentLeavesTheRendererTree)
{
    TestMaster master;
    SolidBox parent;
    parent.addCachedAndMakeVisible (&master, &master, true);

    {
        SolidBox child;
        parent.addChildComponent (child);
        parent.addChildOpenGLSubRenderer (&child);

        SolidBox target;
        target.addCachedAndMakeVisible (&master, &master, true);
        // When this scope ends, child and target are destroyed and must remove themselves from
        // their parent's list and from the target list.
        ASSERT_EQ (master.windowContext.getRenderingTargets().size(), 2u);
    }

    EXPECT_TRUE (parent.getChildRenderers().empty());
    EXPECT_EQ (master.windowContext.getRenderingTargets(), std::vector<qrn::OpenGLSubRenderer*> { &parent });
}

//==============================================================================
class SoftwarePath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a display the test is skipped, because it opens a real window.
        ZENTARA_REQUIRE_DISPLAY();

        window.setBounds (100, 100, 200, 200);
        window.addChildComponent (box);
        box.setBounds (10, 10, 50, 50);
        box.setVisible (true);
        window.addToDesktop (0);
        window.setVisible (true);

        // The first paints of a new window, however many the display sends, are over. An
        // expose can wait unhandled in Xlib's queue until the next event comes (the paint
        // this test asks for would bring it out and paint twice): wake the loop for it.
        ASSERT_TRUE (pumpUntil ([this] { return box.frameworkPaints > 0; }, 10000));
        ASSERT_TRUE (pumpUntilSteady ([this] { return box.frameworkPaints + box.imagePaints.load(); }, 150, 10000));
        wakeWindowSystem (window.getWindowHandle());
        ASSERT_TRUE (pumpUntilSteady ([this] { return box.frameworkPaints + box.imagePaints.load(); }, 150, 10000));
        // The counters start from zero, so each test counts only the paints it causes.
        box.frameworkPaints = 0;
        box.imagePaints = 0;
    }

    juce::Component window;
    SolidBox box { juce::Colours::orange };
};

TEST_F (SoftwarePath, FiveSignalsBetweenTwoTicksYieldOneRepaintAndOneRedraw)
{
    for (int i = 0; i < 5; ++i)
        box.signalPaint (true);

    ASSERT_TRUE (pumpUntil ([this] { return box.frameworkPaints > 0; }, 10000));
    // The extra 150 ms gives a second paint time to appear, so a total of exactly one is
    // meaningful.
    pumpMessages (150);
    EXPECT_EQ (box.frameworkPaints, 1);
    EXPECT_EQ (box.imagePaints.load(), 1);
}

TEST_F (SoftwarePath, ASignalWithoutRepaintShowsAtTheNextRepaintForAnotherReason)
{
    // A signal without a repaint request must not paint by itself within 150 ms.
    box.signalPaint (false);
    pumpMessages (150);
    EXPECT_EQ (box.frameworkPaints, 0);

    // A repaint for an unrelated reason picks up the pending signal, which is why exactly one
    // image paint follows.
    box.repaint();
    ASSERT_TRUE (pumpUntil ([this] { return box.frameworkPaints > 0; }, 10000));
    EXPECT_EQ (box.frameworkPaints, 1);
    EXPECT_EQ (box.imagePaints.load(), 1);

    // The point (35, 35) lies inside the box at (10, 10, 50, 50), so it shows the box's orange.
    const auto snapshot = window.createComponentSnapshot (window.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (35, 35), juce::Colours::orange);
}
} // namespace
