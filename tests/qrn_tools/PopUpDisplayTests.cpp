/*
 * Exercises the pop-up value box: the placement arithmetic of
 * PopUpDisplayManager::computeBoxBounds and, with a live manager, how mouse events over controls
 * show, place, resize and hide the shared PopUpDisplay. The fixture wires three children into a
 * 400 x 300 content that also parents the display: a control that opts in with showPopUp and a
 * display pointer, one that only holds text, and a plain component. Pointer positions go into the
 * manager's queue and are applied later by a position tick on the message thread. Tests therefore
 * pump messages until the queue reads empty before checking bounds. Other tests cover holders that
 * outlive their display or die while served, the box defaults, and keyboard focus staying put
 * while the pointer hovers.
 */
#include "RenderingTestSupport.h"

using namespace zentara::test;
using namespace zentara::test::rendering;

namespace
{
TEST (PopUpPlacement, JustificationOffsetAndConstraintPlaceTheBox)
{
    using R = juce::Rectangle<int>;
    using J = juce::Justification;

    // Builds a style with only justification and offset set; leaving both empty keeps the box
    // where it already is, as the fourth case shows.
    const auto style = [] (std::optional<int> justification, std::optional<juce::Point<int>> offset)
    {
        qrn::PopUpStyle s;
        s.justification = justification;
        s.offset = offset;
        return s;
    };

    // area, when present, is the rectangle the box must stay inside; expected is the full
    // resulting bounds, including any narrowing.
    struct Case { const char* name; juce::Point<int> pointer; R box; qrn::PopUpStyle style; std::optional<R> area; R expected; };
    // Worked rows: right/bottom gives 100 - 8 - 40 = 52 and 50 - 8 - 20 = 22; centred gives 100 -
    // 41/2 = 80 and 50 - 21/2 = 40; near the right edge 390 + 8 + 40 overshoots 400, so x becomes
    // 400 - 40 = 360; near the bottom y becomes 300 - 20 = 280; a 500-wide box is cut to 400 at x
    // 0.
    const Case cases[] = {
        { "default: top-left at the pointer plus 8", { 100, 50 }, { 0, 0, 40, 20 }, style (J::left | J::top, juce::Point<int> (8, 8)), {}, { 108, 58, 40, 20 } },
        { "right and bottom",                        { 100, 50 }, { 0, 0, 40, 20 }, style (J::right | J::bottom, juce::Point<int> (8, 8)), {}, { 52, 22, 40, 20 } },
        { "centred ignores the offset",              { 100, 50 }, { 0, 0, 41, 21 }, style (J::horizontallyCentred | J::verticallyCentred, juce::Point<int> (8, 8)), {}, { 80, 40, 41, 21 } },
        { "no offset keeps the position",            { 100, 50 }, { 7, 9, 40, 20 }, style ({}, {}), {}, { 7, 9, 40, 20 } },
        { "pushed left near the right edge",         { 390, 50 }, { 0, 0, 40, 20 }, style (J::left | J::top, juce::Point<int> (8, 8)), R (0, 0, 400, 300), { 360, 58, 40, 20 } },
        { "pushed up near the bottom",               { 100, 295 }, { 0, 0, 40, 20 }, style (J::left | J::top, juce::Point<int> (8, 8)), R (0, 0, 400, 300), { 108, 280, 40, 20 } },
        { "wider than the area: narrowed",           { 10, 10 }, { 0, 0, 500, 20 }, style (J::left | J::top, juce::Point<int> (8, 8)), R (0, 0, 400, 300), { 0, 18, 400, 20 } },
    };

    // The case name is streamed into the failure so the broken row is identified.
    for (const auto& c : cases)
        EXPECT_EQ (qrn::PopUpDisplayManager::computeBoxBounds (c.pointer, c.box, c.style, c.area), c.expected) << c.name;
}

/** An editor-like content with one served control, one unserved control and a plain component. */
class PopUpManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZENTARA_REQUIRE_DISPLAY();

        content.setBounds (0, 0, 400, 300);
        // The display is owned by the manager but parented by the content through
        // addChildComponent, so it starts hidden.
        manager = std::make_unique<qrn::PopUpDisplayManager> (content);
        content.addChildComponent (*manager->display);

        // The casts give the initializer list a single element type, juce::Component*.
        for (auto* c : { static_cast<juce::Component*> (&served), static_cast<juce::Component*> (&silent), &plain })
            content.addAndMakeVisible (c);

        served.setBounds (10, 10, 100, 100);
        silent.setBounds (150, 10, 100, 100);
        plain.setBounds (10, 150, 100, 100);

        // Only served both opts in and points at the display; silent has text but no showPopUp,
        // which is why entering it hides the box.
        served.showPopUp = true;
        served.popUpDisplay = manager->display.get();
        served.setPopUpText ("12.0 dB");
        silent.setPopUpText ("never shown");
    }

    qrn::PopUpDisplay& display() { return *manager->display; }

    /** The position tick has taken every queued pointer position (and placed the box). */
    bool positionsTaken() const { return manager->positions.getNumReady() == 0; }

    // Synthetic events go straight to the manager, with positions in the local coordinates of c.
    void enter (juce::Component& c, juce::Point<float> at)    { manager->mouseEnter (makeMouseEvent (c, at)); }
    void move (juce::Component& c, juce::Point<float> at)     { manager->mouseMove (makeMouseEvent (c, at)); }

    juce::Component content;
    std::unique_ptr<qrn::PopUpDisplayManager> manager;
    SolidBox served, silent;
    juce::Component plain;
};

TEST_F (PopUpManagerTest, EnteringAServedControlShowsTheBoxNextToThePointerSizedToItsText)
{
    enter (served, { 20.0f, 30.0f });
    // Entering only queues the pointer, so nothing is visible before messages run.
    EXPECT_FALSE (display().isVisible());

    // Shown, and placed by the position tick that took the queued pointer.
    ASSERT_TRUE (pumpUntil ([this] { return display().isVisible() && positionsTaken(); }, 10000));

    const auto font = display().label.getFont();
    EXPECT_EQ (display().label.getText(), juce::String ("12.0 dB"));
    // Worked: served sits at (10, 10) and the pointer is at (20, 30) inside it, so the top-left is
    // (38, 48) with the offset 8; width and height are the text width and the font height, each
    // plus 8.
    EXPECT_EQ (display().getBounds(), juce::Rectangle<int> (10 + 20 + 8, 10 + 30 + 8,
                                                            (int) (font.getStringWidthFloat ("12.0 dB") + 8.0f),
                                                            (int) (font.getHeight() + 8.0f)));
    EXPECT_EQ (display().label.getBounds(), display().getLocalBounds());
    EXPECT_EQ (manager->getCurrentHolder(), &served);
}

TEST_F (PopUpManagerTest, ControlsWithoutPopUpAndPlainComponentsHideTheBox)
{
    enter (served, { 20.0f, 30.0f });
    ASSERT_TRUE (pumpUntil ([this] { return display().isVisible(); }, 10000));

    // Exiting is not a hide signal; only entering another component changes the box.
    manager->mouseExit (makeMouseEvent (served, { 20.0f, 30.0f }));
    pumpMessages (80);
    EXPECT_TRUE (display().isVisible());   // leaving alone changes nothing

    enter (silent, { 5.0f, 5.0f });
    // Entering a control without showPopUp hides the box at once without waiting for a tick, and
    // the later pumping does not bring it back.
    EXPECT_FALSE (display().isVisible());
    pumpMessages (120);
    EXPECT_FALSE (display().isVisible());

    enter (served, { 20.0f, 30.0f });
    ASSERT_TRUE (pumpUntil ([this] { return display().isVisible(); }, 10000));
    enter (plain, { 5.0f, 5.0f });
    EXPECT_FALSE (display().isVisible());
    // A plain component clears the display's holder as well as hiding it.
    EXPECT_EQ (display().getCurrentHolder(), nullptr);
}

TEST_F (PopUpManagerTest, ManyMovesBetweenTwoTicksCauseOneRepositionToTheLast)
{
    enter (served, { 20.0f, 30.0f });
    ASSERT_TRUE (pumpUntil ([this] { return display().isVisible() && positionsTaken(); }, 10000));

    struct MoveCounter : juce::ComponentListener
    {
        // Counts only position changes of the display; resizes are ignored.
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool) override { moves += wasMoved ? 1 : 0; }
        int moves = 0;
    } counter;

    display().addComponentListener (&counter);

    // Twenty moves are queued before any tick can run; the last x is 20 + 20 = 40.
    for (int i = 1; i <= 20; ++i)
        move (served, { 20.0f + (float) i, 30.0f });

    // The tick that takes the queue moves the box once; later ticks find nothing queued.
    ASSERT_TRUE (pumpUntil ([this] { return positionsTaken(); }, 10000));
    display().removeComponentListener (&counter);

    EXPECT_EQ (counter.moves, 1);
    // 10 + 40 + 8 = 58 across, while y stays at 10 + 30 + 8 = 48.
    EXPECT_EQ (display().getPosition(), juce::Point<int> (10 + 40 + 8, 10 + 30 + 8));
}

TEST_F (PopUpManagerTest, DraggingMovesTheBoxOnlyWhenTheStyleAsksForIt)
{
    enter (served, { 20.0f, 30.0f });
    ASSERT_TRUE (pumpUntil ([this] { return display().isVisible() && positionsTaken(); }, 10000));
    const auto before = display().getPosition();

    // Not queued at all, so no tick can move the box.
    manager->mouseDrag (makeMouseEvent (served, { 60.0f, 60.0f }, true));
    // The queue is empty right after the drag, which shows the drag was never queued.
    EXPECT_TRUE (positionsTaken());
    EXPECT_EQ (display().getPosition(), before);

    served.popUpStyle.moveWithDrag = true;
    // After moveWithDrag is set, entering again and dragging to (60, 60) places the box at 10 + 60
    // + 8 = 78 on both axes.
    enter (served, { 20.0f, 30.0f });
    manager->mouseDrag (makeMouseEvent (served, { 60.0f, 60.0f }, true));
    ASSERT_TRUE (pumpUntil ([this] { return positionsTaken(); }, 10000));
    EXPECT_EQ (display().getPosition(), juce::Point<int> (10 + 60 + 8, 10 + 60 + 8));
}

TEST_F (PopUpManagerTest, ANewTextOfTheServedControlShowsAtOnce)
{
    enter (served, { 20.0f, 30.0f });
    ASSERT_TRUE (pumpUntil ([this] { return display().isVisible(); }, 10000));
    const auto narrowWidth = display().getWidth();

    // A text change on the served control relabels and widens the box synchronously, with no tick.
    served.setPopUpText ("-12.25 dB at 440 Hz");
    EXPECT_EQ (display().label.getText(), juce::String ("-12.25 dB at 440 Hz"));
    EXPECT_GT (display().getWidth(), narrowWidth);

    // An empty text hides the box.
    served.setPopUpText ({});
    EXPECT_FALSE (display().isVisible());

    // Another control's text changes nothing visible.
    silent.setPopUpText ("other");
    EXPECT_EQ (display().label.getText(), juce::String());
}

TEST_F (PopUpManagerTest, AHolderDestroyedWhileServedLeavesNoPointerBehind)
{
    auto shortLived = std::make_unique<SolidBox>();
    content.addAndMakeVisible (*shortLived);
    shortLived->setBounds (300, 200, 50, 50);
    shortLived->showPopUp = true;
    shortLived->setPopUpText ("short");
    // The painter captures a raw pointer to its owner, so the display must stop calling it once
    // the holder is gone.
    shortLived->backgroundFn = [owner = shortLived.get()] (juce::Graphics& g, juce::Rectangle<int> area)
    {
        g.setColour (owner->colour);
        g.fillRect (area);
    };

    enter (*shortLived, { 5.0f, 5.0f });
    ASSERT_EQ (manager->getCurrentHolder(), shortLived.get());
    ASSERT_EQ (display().getCurrentHolder(), shortLived.get());

    // Destroying the holder by itself must clear both the manager's and the display's current
    // holder.
    shortLived.reset();

    EXPECT_EQ (manager->getCurrentHolder(), nullptr);
    EXPECT_EQ (display().getCurrentHolder(), nullptr);

    // Ticks and repaints go on without touching the freed holder or its painter.
    move (content, { 320.0f, 210.0f });
    pumpMessages (150);
    // Forcing visibility and calling cachedImagePaint directly runs the paint path even though the
    // box was hidden.
    display().setVisible (true);
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    juce::Graphics g (image);
    display().cachedImagePaint (g, {});
}

TEST (PopUpHolder, AHolderThatOutlivesTheEditorsDisplayReadsNull)
{
    // Like the processor-owned analyser, whose holder points at a closed editor's display.
    SolidBox analyser;
    analyser.showPopUp = true;

    {
        juce::Component content;
        // The manager and its display live only inside this block, while the holder outlives both.
        qrn::PopUpDisplayManager manager (content);
        analyser.popUpDisplay = manager.display.get();
        ASSERT_NE (analyser.popUpDisplay.getComponent(), nullptr);
    }

    // The display pointer reads null after the block, and setting text afterwards must still work.
    EXPECT_EQ (analyser.popUpDisplay.getComponent(), nullptr);
    analyser.setPopUpText ("still fine");
    EXPECT_EQ (analyser.getPopUpText(), juce::String ("still fine"));
}

TEST (PopUpHolder, AHolderWithoutDisplayAcceptsTexts)
{
    SolidBox box;
    // Without any display the holder just keeps the latest text.
    box.setPopUpText ("a");
    box.setPopUpText ("b");
    EXPECT_EQ (box.getPopUpText(), juce::String ("b"));
}

TEST (PopUpDisplay, BoxAndLabelTakeNoClicksAndTheDefaultBackgroundIsWhiteWithABlackOutline)
{
    qrn::PopUpDisplay display;
    EXPECT_FALSE (display.isVisible());
    // The box is 100 wide before any text has sized it.
    EXPECT_EQ (display.getBounds().getWidth(), 100);
    EXPECT_EQ (display.label.getName(), juce::String ("PopUpDisplayLabel"));

    // Both flags start at the opposite of the expected values, so the getter must overwrite each
    // of them.
    bool clicks = true, childClicks = false;
    display.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_TRUE (childClicks);
    display.label.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    display.cachedImagePaint (g, {});
    // The corner pixel is the black outline and the middle pixel is the white fill.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (50, 10), juce::Colours::white);
}
} // namespace

namespace
{
// Typing into a text field while the pointer crosses the controls must not lose the edit.
TEST (PopUpManagerFocus, HoveringControlsLeavesTheKeyboardFocusWhereItIs)
{
    ZENTARA_REQUIRE_DISPLAY();

    // The window is wider than the content so the text field at x 420 sits outside the content the
    // manager watches.
    juce::Component window, content;
    window.setBounds (100, 100, 600, 300);
    content.setBounds (0, 0, 400, 300);
    window.addAndMakeVisible (content);

    qrn::PopUpDisplayManager manager (content);
    content.addChildComponent (*manager.display);

    SolidBox first, second;
    juce::TextButton button ("takes focus");
    for (auto* box : { &first, &second })
    {
        content.addAndMakeVisible (*box);
        box->showPopUp = true;
        box->popUpDisplay = manager.display.get();
        box->setPopUpText ("1.0 dB");
    }
    first.setBounds (10, 10, 100, 100);
    second.setBounds (120, 10, 100, 100);
    content.addAndMakeVisible (button);
    button.setBounds (10, 200, 80, 24);

    juce::TextEditor field;
    window.addAndMakeVisible (field);
    field.setBounds (420, 10, 150, 24);

    // A real desktop window is needed before the field can hold keyboard focus.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    field.grabKeyboardFocus();
    // Run alone on its display (the test script's quiet group), the window gets the focus.
    ASSERT_TRUE (pumpUntil ([&] { return field.hasKeyboardFocus (true); }, 10000)) << "the display gave the window no keyboard focus";

    // Text is typed before hovering, so losing focus or the edit would show in the checks below.
    field.insertTextAtCaret ("12.5");

    // Crossing one control, then the next while the box shows.
    manager.mouseEnter (makeMouseEvent (first, { 20.0f, 20.0f }));
    ASSERT_TRUE (pumpUntil ([&] { return manager.display->isVisible(); }, 10000));
    manager.mouseExit (makeMouseEvent (first, { 99.0f, 20.0f }));
    // The second enter arrives while the box is showing, which is when bringing it to the front
    // could take focus.
    manager.mouseEnter (makeMouseEvent (second, { 1.0f, 20.0f }));

    EXPECT_TRUE (field.hasKeyboardFocus (true));
    // Right after the enter the display is the content's last child, the frontmost one, with focus
    // still in the field.
    EXPECT_EQ (content.getChildren().getLast(), manager.display.get());   // still brought to the front
    ASSERT_TRUE (pumpUntil ([&] { return manager.display->isVisible(); }, 10000));
    EXPECT_TRUE (field.hasKeyboardFocus (true));
    EXPECT_EQ (field.getText(), juce::String ("12.5"));

    window.removeFromDesktop();
}
} // namespace
