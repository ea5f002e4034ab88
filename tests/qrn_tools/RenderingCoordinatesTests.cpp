/*
 * Tests for how qrn::WindowOpenGLContext turns component areas into frame rectangles: an area is
 * taken relative to the target's origin, flipped so y counts up from the target's bottom,
 * multiplied by the frame scale and rounded ties to even. Most static helpers are checked from
 * case tables, while the ClippingBounds fixture shares a target, panel and child hierarchy.
 * Further tests cover how the host's transform on the editor is counted, how scales are compared,
 * when frames are cleared and which display a point falls on.
 */
#include "RenderingTestSupport.h"

namespace
{
TEST (RenderingCoordinates, FrameCoordinatesAreScaledFlippedAndRoundedTiesToEven)
{
    // The area is in the target's parent coordinates and height is the target's height, so
    // flipping gives y' = height - (y - origin.y + h). For example, {60, 40, 20, 10} at origin
    // {50, 30} becomes {10, 10, 20, 10}, and 100 - 20 = 80.
    struct Case { juce::Rectangle<int> area; juce::Point<int> origin; int height; float scale; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { { 0, 0, 100, 100 },   { 0, 0 },     100, 1.0f,  { 0, 0, 100, 100 } },
        { { 0, 0, 100, 100 },   { 0, 0 },     100, 2.0f,  { 0, 0, 200, 200 } },
        { { 0, 0, 100, 10 },    { 0, 0 },     100, 1.0f,  { 0, 90, 100, 10 } },      // top strip: y = 90 s
        { { 0, 0, 100, 10 },    { 0, 0 },     100, 2.0f,  { 0, 180, 200, 20 } },
        { { 60, 40, 20, 10 },   { 50, 30 },   100, 1.0f,  { 10, 80, 20, 10 } },      // relative to the target's origin
        { { 1, 0, 3, 5 },       { 0, 0 },     5,   1.5f,  { 2, 0, 4, 8 } },          // 1.5 -> 2, 4.5 -> 4, 7.5 -> 8
        { { 5, 0, 1, 1 },       { 0, 0 },     1,   0.5f,  { 2, 0, 0, 0 } },          // 2.5 -> 2, 0.5 -> 0
        { { 7, 0, 3, 1 },       { 0, 0 },     1,   0.5f,  { 4, 0, 2, 0 } },          // 3.5 -> 4, 1.5 -> 2
    };

    for (const auto& c : cases)
        EXPECT_EQ (qrn::WindowOpenGLContext::toFrameCoordinates (c.area, c.origin, c.height, c.scale), c.expected)
            << c.area.toString() << " at scale " << c.scale;
}

// The children are added with addChildComponent, so they stay invisible, and these tests need no
// window or display.
class ClippingBounds : public ::testing::Test
{
protected:
    ClippingBounds()
    {
        target.setBounds (0, 0, 100, 100);
        target.addChildComponent (panel);
        panel.addChildComponent (child);
        context.targetComponent = &target;
    }

    juce::Component target, panel, child;
    qrn::WindowOpenGLContext context;
};

TEST_F (ClippingBounds, AComponentCoveringTheTargetAtRenderScaleTwoIsTwiceItsSize)
{
    panel.setBounds (0, 0, 100, 100);
    context.renderScale = 2.0f;

    // An empty area stands for the whole component, so both the panel and the target report their
    // full 100 x 100 area, doubled by the render scale.
    EXPECT_EQ (context.getComponentClippingBoundsRelativeToGLRenderingTarget (&panel, {}), juce::Rectangle<int> (0, 0, 200, 200));
    EXPECT_EQ (context.getComponentClippingBoundsRelativeToGLRenderingTarget (&target, {}), juce::Rectangle<int> (0, 0, 200, 200));
}

TEST_F (ClippingBounds, AStripAtTheTopOfTheTargetSitsAtTheTopOfTheFrame)
{
    panel.setBounds (0, 0, 100, 10);

    for (auto scale : { 1.0f, 2.0f })
    {
        context.renderScale = scale;
        const auto r = context.getComponentClippingBoundsRelativeToGLRenderingTarget (&panel, {});
        // For this strip, 100 - (0 + 10) = 90 before scaling, so at scale 2 it lands at 180.
        EXPECT_EQ (r.getY(), (int) (90 * scale));
        EXPECT_EQ (r.getHeight(), (int) (10 * scale));
    }
}

TEST_F (ClippingBounds, TransformsOfTheComponentAndItsParentsApply)
{
    // Content scaled by 0.5 like a zoomed editor; the child is given as its bounds in the parent.
    panel.setBounds (0, 0, 200, 200);
    panel.setTransform (juce::AffineTransform::scale (0.5f));
    child.setBounds (40, 20, 40, 40);

    const auto r = context.getComponentClippingBoundsRelativeToGLRenderingTarget (&child, child.getBounds());
    // Through the panel's 0.5 scale, the child at {40, 20, 40, 40} becomes {20, 10, 20, 20} in the
    // target, and flipping against the target's height of 100 gives y = 70.
    EXPECT_EQ (r, juce::Rectangle<int> (20, 100 - 10 - 20, 20, 20));
}

// The host's scale is a transform of the whole editor inside the host's window. Where the
// framework's rendering scale already holds that transform (Windows: it measures the
// framebuffer against the editor's untransformed size) it must not count twice. Both
// systems' figures are fed here; both must give the same frame.
TEST (RenderingCoordinates, TheHostsScaleOnTheEditorCountsOnceWhateverTheFrameworkMeasures)
{
    // When includesTransform is set, the rendering scale is divided by the transform (3.0 / 1.5 =
    // 2.0). A transform of 0 leaves the rendering scale unchanged.
    struct Case { float rendering, transform; bool includesTransform; float expected; };
    const Case cases[] = {
        { 1.0f, 1.5f, false, 1.0f },    // Linux, macOS: the display's scale only
        { 1.5f, 1.5f, true,  1.0f },    // Windows at a 100 % display
        { 2.0f, 1.5f, false, 2.0f },
        { 3.0f, 1.5f, true,  2.0f },    // Windows at a 200 % display
        { 1.25f, 1.0f, true, 1.25f },   // no host scale
        { 1.5f, 0.0f, true,  1.5f },    // nothing measured yet
    };

    for (auto c : cases)
        EXPECT_FLOAT_EQ (qrn::WindowOpenGLContext::toFrameScale (c.rendering, c.transform, c.includesTransform), c.expected)
            << c.rendering << " with " << c.transform;

    juce::Component hostWindow, editor, content, box;
    // The host window is 1575 x 1125, which is the editor's 1050 x 750 at scale 1.5. The content's
    // 0.75 scale maps 1400 x 1000 back onto the editor's 1050 x 750.
    hostWindow.setBounds (0, 0, 1575, 1125);
    hostWindow.addChildComponent (editor);
    editor.setBounds (0, 0, 1050, 750);
    editor.setTransform (juce::AffineTransform::scale (1.5f));
    editor.addChildComponent (content);
    content.setBounds (0, 0, 1400, 1000);
    content.setTransform (juce::AffineTransform::scale (0.75f));
    content.addChildComponent (box);
    box.setBounds (354, 4, 342, 492);

    qrn::WindowOpenGLContext context;
    context.targetComponent = &editor;
    // Only the editor's own 1.5 is measured as the target's transform scale; the content's 0.75 is
    // not part of it.
    EXPECT_FLOAT_EQ (context.measureTargetTransformScale(), 1.5f);

    for (auto displayScale : { 1.0f, 2.0f })
    {
        std::vector<juce::Rectangle<int>> frames;

        for (auto windows : { false, true })
        {
            context.renderScaleIncludesTargetTransform = windows;
            // On Windows the rendering scale already includes the editor's 1.5, and after the
            // update the frame scale must come out as the display's scale in both modes.
            context.renderScale = windows ? displayScale * 1.5f : displayScale;
            context.updateTargetTransformScale();
            EXPECT_FLOAT_EQ (context.getFrameScale(), displayScale);

            frames.push_back (context.getComponentClippingBoundsRelativeToGLRenderingTarget (&box, box.getBounds()));
            // The target's own clipping bounds include its transform, so they cover the host
            // window's area rather than the editor's untransformed size.
            EXPECT_EQ (context.getComponentClippingBoundsRelativeToGLRenderingTarget (&editor, {}),
                       (juce::Rectangle<float> (0.0f, 0.0f, 1575.0f, 1125.0f) * displayScale).toNearestInt());
        }

        EXPECT_EQ (frames[0], frames[1]) << "display scale " << displayScale;

        // Box at 354 … 696 by 4 … 496 in the content: 398.25 … 783 by 4.5 … 558 in the window.
        const auto expected = (juce::Rectangle<float> (398.0f, 1125.0f - 558.0f, 385.0f, 554.0f) * displayScale).toNearestInt();
        EXPECT_EQ (frames[0], expected) << "display scale " << displayScale;
    }
}

TEST (RenderingCoordinates, ScalesCountAsEqualWithinAFloatEpsilon)
{
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case { float a, b; bool equal; };
    const Case cases[] = {
        { 1.0f, 1.0f, true },
        { 1.0f, 1.0f + 1.0e-7f, true },
        { 1.0f, 1.0f + 1.0e-6f, false },
        { 0.75f, std::nextafter (0.75f, 1.0f), true },
        { 0.75f, 0.7500002f, false },
        { 0.0f, 1.0e-39f, true },
        { inf, inf, true },
        { inf, 1.0f, false },
        { 1.25f, 1.5f, false },
    };

    for (auto c : cases)
        EXPECT_EQ (qrn::WindowOpenGLContext::scalesAreEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST (RenderingCoordinates, FramesAreClearedOnLinuxAndOnMacOSExceptVersion11)
{
    using OS = juce::SystemStats;

    struct Case { OS::OperatingSystemType type; const char* name; bool clear; };
    const Case cases[] = {
        { OS::MacOS_11,  "Mac OSX 11.2.3", false },
        { OS::MacOSX_10_15, "Mac OSX 10.15.7", true },
        { OS::MacOS_12,  "Mac OSX 12.1", true },
        { OS::Windows10, "Windows 10", false },
        { OS::Linux,     "Linux", true },
    };

    for (auto c : cases)
        EXPECT_EQ (qrn::WindowOpenGLContext::shouldClearBeforeRender (c.type, c.name), c.clear) << c.name;
}

TEST (RenderingCoordinates, TheDisplayUnderAPointOrElseTheNearestIsFound)
{
    juce::Array<juce::Displays::Display> displays;
    juce::Displays::Display left, right;
    left.totalArea = { 0, 0, 100, 100 };
    left.scale = 1.0;
    right.totalArea = { 200, 0, 100, 100 };
    right.scale = 2.0;
    displays.add (left, right);

    EXPECT_EQ (qrn::WindowOpenGLContext::findDisplayFor (displays, { 10, 10 })->scale, 1.0);
    EXPECT_EQ (qrn::WindowOpenGLContext::findDisplayFor (displays, { 250, 10 })->scale, 2.0);
    EXPECT_EQ (qrn::WindowOpenGLContext::findDisplayFor (displays, { 260, 500 })->scale, 2.0);
    // The point (150, 50) lies 50 from the left display's edge and 50 from the right one's, so the
    // tie falls to the later display in the array. An empty array gives nullptr.
    EXPECT_EQ (qrn::WindowOpenGLContext::findDisplayFor (displays, { 150, 50 })->scale, 2.0);   // a tie: the later wins
    EXPECT_EQ (qrn::WindowOpenGLContext::findDisplayFor ({}, { 0, 0 }), nullptr);
}
} // namespace
