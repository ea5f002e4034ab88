/*
 * Tests DummyBlockedJUCEComponent, which keeps a widget out of OpenGL drawing while it stays
 * painted and clickable. Attaching it to a TestMaster puts a MouseEventPassThrough overlay above
 * it in the master and a CachedImageDummyComponent inside it. The dummy paints the widget's
 * cachedImagePaint and is the widget's only child renderer. The overlay forwards mouse events to
 * its target and follows the widget's visibility, enablement, position and click interception.
 * ClickTarget records what reaches it, and BlockedWidget paints purple so snapshots show where its
 * drawing landed.
 */
#include "RenderingTestSupport.h"

using namespace zentara::test;
using namespace zentara::test::rendering;

namespace
{
/** A widget that counts what the overlay hands it. */
class ClickTarget : public juce::Component
{
public:
    // Counts and last position let a test compare what the overlay forwarded with what it
    // received.
    void mouseDown (const juce::MouseEvent& e) override  { ++downs; lastPosition = e.position; }
    void mouseUp (const juce::MouseEvent&) override      { ++ups; }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override { lastWheel = wheel.deltaY; }
    void resized() override                               { ++resizes; }

    int downs = 0, ups = 0, resizes = 0;
    float lastWheel = 0.0f;
    juce::Point<float> lastPosition;
};

class BlockedWidget : public qrn::DummyBlockedJUCEComponent<ClickTarget>
{
public:
    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override
    {
        // A solid purple fill lets pixel checks tell the widget's drawing apart from the
        // transparent master.
        g.setColour (juce::Colours::purple);
        g.fillRect (area);
    }
};

class BlockedWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Bounds are set before attaching, so the overlay starts with the same rectangle as the
        // widget.
        widget.setBounds (20, 30, 60, 40);
        widget.addCachedAndMakeVisible (&master, &master, true);
    }

    // Declared before widget, so widget and its overlay are destroyed first, while the master
    // still exists.
    TestMaster master;
    BlockedWidget widget;
};

TEST_F (BlockedWidgetTest, AttachingPutsTheOverlayAboveTheWidgetWhichStaysPaintedByTheFrameworkWithoutAContext)
{
    EXPECT_TRUE (widget.openGLBlocked.load());
    EXPECT_TRUE (widget.openGLVisible.load());

    // No context draws it: the framework paints it, and the dummy inside it.
    EXPECT_FALSE (widget.openGLActive.load());
    EXPECT_TRUE (widget.isVisible());
    const auto picture = master.createComponentSnapshot (master.getLocalBounds());
    // The widget covers x 20 to 80 and y 30 to 70, so (50, 50) is inside it and (10, 10) is bare
    // master.
    EXPECT_EQ (picture.getPixelAt (50, 50), juce::Colours::purple);
    EXPECT_EQ (picture.getPixelAt (10, 10), juce::Colour (0x00000000));

    EXPECT_EQ (widget.mouseBlock.getParentComponent(), &master);
    // A higher child index is in front, so the overlay gets the mouse before the widget does.
    EXPECT_GT (master.getIndexOfChildComponent (&widget.mouseBlock), master.getIndexOfChildComponent (&widget));
    EXPECT_TRUE (widget.mouseBlock.isVisible());
    EXPECT_EQ (widget.mouseBlock.getBounds(), widget.getBounds());

    EXPECT_EQ (widget.dummy.getParentComponent(), &widget);
    EXPECT_EQ (widget.dummy.getBounds(), juce::Rectangle<int> (0, 0, 60, 40));
    EXPECT_EQ (widget.getChildRenderers(), std::vector<qrn::OpenGLSubRenderer*> { &widget.dummy });
    EXPECT_EQ (widget.dummy.getMasterRenderer(), &master);

    // Only the widget is a rendering target; the render tree draws the dummy as its child.
    EXPECT_EQ (master.windowContext.getRenderingTargets(), std::vector<qrn::OpenGLSubRenderer*> { &widget });
}

TEST_F (BlockedWidgetTest, TheOverlayHandsEveryEventToTheWidget)
{
    ZENTARA_REQUIRE_DISPLAY();

    const auto down = makeMouseEvent (widget.mouseBlock, { 12.0f, 7.0f }, true);
    // The overlay and widget share bounds, so the widget must receive the same local position,
    // (12, 7).
    widget.mouseBlock.mouseDown (down);
    widget.mouseBlock.mouseUp (down);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    widget.mouseBlock.mouseWheelMove (down, wheel);

    EXPECT_EQ (widget.downs, 1);
    EXPECT_EQ (widget.ups, 1);
    EXPECT_EQ (widget.lastPosition, juce::Point<float> (12.0f, 7.0f));
    EXPECT_FLOAT_EQ (widget.lastWheel, 0.5f);
}

TEST (BlockedWidgetOverlay, AnOverlayWhoseTargetIsGoneIgnoresEvents)
{
    ZENTARA_REQUIRE_DISPLAY();

    auto target = std::make_unique<ClickTarget>();
    qrn::MouseEventPassThrough overlay (*target);
    // The target is destroyed before any event; afterwards getTarget reports null and the press
    // reaches nothing.
    target.reset();

    overlay.mouseDown (makeMouseEvent (overlay, { 1.0f, 1.0f }, true));
    EXPECT_EQ (overlay.getTarget(), nullptr);
}

TEST_F (BlockedWidgetTest, OverlayAndDummyFollowVisibilityEnablementAndPosition)
{
    widget.setVisible (false);
    EXPECT_FALSE (widget.mouseBlock.isVisible());
    EXPECT_FALSE (widget.dummy.isVisible());
    EXPECT_FALSE (widget.openGLVisible.load());

    widget.setVisible (true);
    EXPECT_TRUE (widget.mouseBlock.isVisible());
    EXPECT_TRUE (widget.dummy.isVisible());

    widget.setEnabled (false);
    EXPECT_FALSE (widget.mouseBlock.isEnabled());
    widget.setEnabled (true);
    EXPECT_TRUE (widget.mouseBlock.isEnabled());

    // The flag is cleared first so that only the move can set it again.
    widget.dummy.openGLDirty = false;
    widget.setTopLeftPosition (50, 60);
    EXPECT_EQ (widget.mouseBlock.getBounds(), juce::Rectangle<int> (50, 60, 60, 40));
    EXPECT_TRUE (widget.dummy.openGLDirty.load());

    // Turning off the widget's click interception must turn it off on the overlay too.
    widget.setInterceptsMouseClicksCached (false, false);
    bool clicks = true, childClicks = true;
    widget.mouseBlock.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
}

TEST_F (BlockedWidgetTest, TheDummyPaintsTheWidgetsDrawingAndEverySignalRepaintsIt)
{
    widget.dummy.openGLDirty = false;
    // Every paint signal marks the dummy dirty, and the dummy draws the widget's purple into an
    // ordinary image.
    widget.signalPaint (false);
    EXPECT_TRUE (widget.dummy.openGLDirty.load());

    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    widget.dummy.cachedImagePaint (g, { 0, 0, 10, 10 });
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::purple);
}

TEST (BlockedWidgetNames, OverlayAndDummyAreNamedAfterTheirTargets)
{
    ClickTarget owner;
    owner.setName ("Gain");

    qrn::CachedImageDummyComponent dummy (owner);
    qrn::MouseEventPassThrough overlay (owner);
    EXPECT_EQ (dummy.getName(), juce::String ("DummyComponent for: Gain"));
    EXPECT_EQ (overlay.getName(), juce::String ("MouseBlock for: Gain"));

    // The dummy keeps its name; the overlay picks up the new one when shown or resized.
    owner.setName ("Q");
    overlay.setVisible (true);
    EXPECT_EQ (dummy.getName(), juce::String ("DummyComponent for: Gain"));
    EXPECT_EQ (overlay.getName(), juce::String ("MouseBlock for: Q"));

    BlockedWidget widget;
    widget.setName ("Knob");
    // The dummy takes its name when it is built, before setName, so the suffix stays empty.
    EXPECT_EQ (widget.dummy.getName(), juce::String ("DummyComponent for: "));

    // A blocked widget built on the rate-limited slider.
    qrn::DummyBlockedJUCEComponent<qrn::SliderUpdater::RateLimitedSlider> slider;
    EXPECT_TRUE (slider.openGLBlocked.load());
    EXPECT_EQ (slider.dummy.getName(), juce::String ("DummyComponent for: "));
}

TEST (BlockedWidgetOverlay, ResizingAVisibleOverlayResizesAHiddenTarget)
{
    juce::Component parent;
    parent.setBounds (0, 0, 200, 200);
    ClickTarget target;
    parent.addChildComponent (target);
    qrn::MouseEventPassThrough overlay (target);
    parent.addAndMakeVisible (overlay);

    // isShowing() needs a parent chain on screen; without one the overlay leaves the target alone.
    overlay.setBounds (10, 10, 30, 30);
    // The parent is not on the desktop, so the overlay is not showing and the target keeps empty
    // bounds.
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int>());

    if (! hasDisplay())
        return;

    parent.addToDesktop (0);
    parent.setVisible (true);
    target.resizes = 0;
    overlay.setBounds (20, 20, 40, 40);

    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (20, 20, 40, 40));
    // Once the parent chain is on screen, one setBounds on the overlay gives the target the same
    // rectangle, and the test expects two resized calls from it.
    EXPECT_EQ (target.resizes, 2);
}
} // namespace
