/*
 * Tests qrn::DraggableControl inside an editor whose 200 x 100 pad holds a 20 x 20 handle, with
 * each axis bound to a parameter through an APVTSAttachment. The fixture builds mouse events the
 * way the framework would, in pad coordinates shifted to wherever the control currently sits, and
 * feeds them straight to the control's handlers. After each drag it pumps the message loop until
 * both attachments have handed their values over in both directions, so assertions see the
 * parameters and the moved handle after the full round trip. The cases cover value mapping,
 * locking, modifier-constrained drags, press callbacks, hit testing, empty areas, missing
 * attachments, the wheel, painting and repaints while the handle sticks out.
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"
#include "TestParameterProcessor.h"

namespace
{
using zentara::test::pumpUntil;
using zentara::test::TestParameterProcessor;

/** A draggable control that counts its redraw requests. */
struct CountingControl : public qrn::DraggableControl
{
    // Only the count matters: tests compare it before and after a call, never against an absolute
    // number.
    void paintSignaled() override { ++paintRequests; }
    int paintRequests = 0;
};

/** An editor on the library's base holding a 200 x 100 pad with a control in
    it, x bound to "switch" (0 … 1), y to "gain" (-100 … 18). */
class PadEditor : public qrn::Editor
{
public:
    // The pad is added and set as the drag area, and both axes are bound, before
    // addCachedAndMakeVisible and initialiseEditor run, so the control already has its area,
    // handle size and attachments when the editor first lays out.
    explicit PadEditor (TestParameterProcessor& p) : qrn::Editor (p), processor (p)
    {
        content.addAndMakeVisible (pad);
        control.dragArea = &pad;
        control.handleWidth = 20;
        control.handleHeight = 20;
        bindAxis (*control.xAxis, "switch");
        bindAxis (*control.yAxis, "gain");
        control.addCachedAndMakeVisible (&pad, this, true);
        initialiseEditor (400, 300, 1.0f);
    }

    ~PadEditor() override { shutDownEditor(); }

    // Everything the tests do happens in pad coordinates, with the pad placed at (100, 100) of the
    // content; refresh then recomputes the handle's bounds for the new pad size.
    void editorResized() override
    {
        pad.setBounds (100, 100, 200, 100);
        control.refresh();
    }

    /** The attachment's callback moves the handle when the parameter moves. */
    void bindAxis (qrn::DraggableControl::DragAxis& axis, const juce::String& id)
    {
        // The result is not checked for null, so the id must name a parameter of
        // TestParameterProcessor.
        auto* parameter = processor.parameters.getParameter (id);
        axis.range = parameter->getNormalisableRange();
        // getValue is already normalised, so the axis starts at the parameter's current 0 … 1
        // position without going through the range.
        axis.value = parameter->getValue();
        // The callback receives the parameter in its own units, not normalised, which is why it
        // converts through the axis range before moving the handle.
        axis.attachment = std::make_unique<qrn::APVTSAttachment> (*parameter, [this, &axis] (float v)
        {
            // For gain (-100 … 18) a value of 0 dB becomes 100 / 118, about 0.847.
            axis.value = axis.range.convertTo0to1 (v);
            control.updatePosition();
        }, nullptr);
    }

    TestParameterProcessor& processor;
    juce::Component pad;
    CountingControl control;
};

struct DraggableControlTest : public ::testing::Test
{
    void SetUp() override
    {
        if (! zentara::test::hasDisplay())
            GTEST_SKIP() << "needs an X display (run the tests under xvfb-run)";

        editor = std::make_unique<PadEditor> (processor);
        // The constructor's layout may run before the control is fully placed, so the handle is
        // positioned again before any test reads its bounds.
        control().refresh();
    }

    CountingControl& control() { return editor->control; }

    /** A mouse event at a point of the pad, given to the control as the
        framework would: relative to the control where it is now. */
    juce::MouseEvent event (juce::Point<float> inPad, juce::ModifierKeys mods = {}, int clicks = 1, bool dragged = false,
                            juce::Point<float> downInPad = {})
    {
        auto& c = control();
        // The control moves with its handle, so the offset is read at each call; for a control at
        // (-10, 5), a pad point (0, 15) becomes (10, 10) in the control.
        const auto offset = c.getPosition().toFloat();
        // Adding one more millisecond per event gives every event a distinct, increasing
        // timestamp.
        const auto now = juce::Time::getCurrentTime() + juce::RelativeTime::milliseconds (++eventCount);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), inPad - offset, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, downInPad - offset, now, clicks, dragged);
    }

    void press (juce::Point<float> inPad, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        // Kept so that later drags report the same mouse-down position, converted with the
        // control's position at the time of each drag.
        downPoint = inPad;
        control().mouseDown (event (inPad, mods, clicks));
    }

    void drag (juce::Point<float> inPad, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        control().mouseDrag (event (inPad, mods, 1, true, downPoint));
        // The parameters take the values on the next 60 Hz tick, and the
        // attachments' callbacks move the handle.
        runAttachmentTick();
    }

    /** Runs the message loop until both attachments have handed their values
        over in both directions (the 60 Hz tick). */
    void runAttachmentTick()
    {
        // An axis without an attachment counts as settled, so the wait also ends for tests that
        // removed the attachments.
        auto settled = [] (qrn::DraggableControl::DragAxis& axis)
        {
            return axis.attachment == nullptr
                || (! axis.attachment->attachedChangePending.load() && ! axis.attachment->parameterChangePending.load());
        };

        // A failed ASSERT inside this helper only returns from the helper; the calling test
        // carries on after recording the failure.
        ASSERT_TRUE (pumpUntil ([&] { return settled (*control().xAxis) && settled (*control().yAxis); }, 10000));
    }

    // Reads the raw value in the parameter's own units, such as dB for gain, unlike the axes'
    // normalised values.
    float parameter (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    TestParameterProcessor processor;
    std::unique_ptr<PadEditor> editor;
    juce::Point<float> downPoint;
    int eventCount = 0;
};

TEST_F (DraggableControlTest, TheHandleSitsAtTheValuesInTheAreasCoordinates)
{
    // switch 0 (left edge), gain 0 (118 of 118 from the bottom … 100/118 up).
    const auto gainPosition = processor.parameters.getParameter ("gain")->getValue();
    // Switch starts at 0, so the handle's x is the pad's left edge, and y counts down from the
    // top: 1 minus the normalised gain, times the 100 pixel height.
    EXPECT_FLOAT_EQ (control().getAxisPosition (true), 0.0f);
    EXPECT_FLOAT_EQ (control().getAxisPosition (false), (1.0f - gainPosition) * 100.0f);

    const auto centreY = (1.0f - gainPosition) * 100.0f;
    // The 20 x 20 handle is centred on the position: with gain at 0 dB, centreY is about 15.25, so
    // the bounds are (-10, 5, 20, 20).
    EXPECT_EQ (control().getBounds(), juce::Rectangle<int> (-10, (int) (centreY - 10.0f), 20, 20));
}

struct DragCase
{
    const char* name;
    juce::Point<float> target; // in the pad
    float expectedX, expectedY;
};

// Expected values are normalised with y pointing up, so a target 25 pixels down maps to 1 - 25 /
// 100 = 0.75; the last case lies outside the pad and clamps to (0, 0).
const DragCase dragCases[] = {
    { "the centre", { 100.0f, 50.0f }, 0.5f, 0.5f },
    { "a quarter in, a quarter down", { 50.0f, 25.0f }, 0.25f, 0.75f },
    { "the top right corner", { 200.0f, 0.0f }, 1.0f, 1.0f },
    { "beyond the bottom left", { -40.0f, 180.0f }, 0.0f, 0.0f },
};

TEST_F (DraggableControlTest, DraggingMapsThePositionInTheAreaToBothParameters)
{
    for (const auto& c : dragCases)
    {
        SCOPED_TRACE (c.name);

        // Grab the handle at its centre, then move step by step: the handle (and
        // with it the component) follows, and each event is relative to it.
        control().mouseEnter (event ({ 0.0f, 0.0f }));
        // Pressing exactly on the handle's centre makes the grab offset zero, so the handle's
        // centre ends up exactly on the target.
        const juce::Point<float> centre (control().getAxisPosition (true), control().getAxisPosition (false));
        press (centre);
        EXPECT_NEAR (control().grabOffset.getDistanceFromOrigin(), 0.0f, 1.0e-3f);

        int drags = 0;
        control().onDrag = [&drags] { ++drags; };

        // Four steps of a quarter each; every drag waits for the attachments, so the control has
        // moved before the next event's offset is taken.
        for (int step = 1; step <= 4; ++step)
            drag (centre + (c.target - centre) * ((float) step / 4.0f));

        control().mouseUp (event (c.target));
        EXPECT_EQ (drags, 4);
        EXPECT_NEAR (control().xAxis->value.load(), c.expectedX, 1.0e-4f);
        EXPECT_NEAR (control().yAxis->value.load(), c.expectedY, 1.0e-4f);
        EXPECT_NEAR (parameter ("switch"), c.expectedX, 1.0e-4f);
        // The raw gain is the normalised y spread over the 118 dB range: the centre case gives
        // -100 + 59 = -41 dB.
        EXPECT_NEAR (parameter ("gain"), -100.0f + 118.0f * c.expectedY, 1.0e-2f);

        // The handle followed to the values, centred on the target (within the area).
        const auto expectedCentre = juce::Point<float> (200.0f * c.expectedX, 100.0f * (1.0f - c.expectedY));
        EXPECT_NEAR (control().getBounds().getCentreX(), expectedCentre.x, 1.0f);
        EXPECT_NEAR (control().getBounds().getCentreY(), expectedCentre.y, 1.0f);
        EXPECT_EQ (control().getPopUpText(), processor.parameters.getParameter ("switch")->getCurrentValueAsText() + " "
                                                 + processor.parameters.getParameter ("gain")->getCurrentValueAsText());
        control().mouseExit (event ({ 0.0f, 0.0f }));
    }
}

TEST_F (DraggableControlTest, ALockedAxisStaysAndBothLockedIgnoreEverything)
{
    control().updatesMouseCursor = true;
    control().xAxis->locked = true;
    control().mouseEnter (event ({}));
    // With x locked only y can move, which the cursor shows as an up-down resize cursor.
    EXPECT_FALSE (control().xAxis->active);
    EXPECT_TRUE (control().yAxis->active);
    EXPECT_EQ (control().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    const auto xBefore = control().xAxis->value.load();
    const juce::Point<float> centre (control().getAxisPosition (true), control().getAxisPosition (false));
    press (centre);
    drag ({ 150.0f, 20.0f });
    EXPECT_EQ (control().xAxis->value.load(), xBefore);
    // Only y follows the drag to y = 20: 1 - 20 / 100 = 0.8.
    EXPECT_NEAR (control().yAxis->value.load(), 0.8f, 1.0e-3f);
    control().mouseUp (event ({}));
    control().mouseExit (event ({}));

    // Both locked: normal cursor, no press callback, no drag, no wheel.
    control().yAxis->locked = true;
    control().wheelSlider = std::make_unique<qrn::APVTSComponent<qrn::SliderUpdater::RateLimitedSlider>> (&processor.parameters, "gain");
    // The slider is rate limited, so the test waits until it has taken the parameter's current
    // value before comparing wheel results.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (control().wheelSlider->getValue() - parameter ("gain")) < 1.0e-3; }, 10000));
    control().mouseEnter (event ({}));
    EXPECT_EQ (control().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    int presses = 0;
    control().onLeftMouseDown = [&presses] (bool) { ++presses; };
    const auto yBefore = control().yAxis->value.load();
    const auto wheelBefore = control().wheelSlider->getValue();
    press ({ 10.0f, 10.0f });
    drag ({ 190.0f, 90.0f });
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    control().mouseWheelMove (event ({}), wheel);

    EXPECT_EQ (presses, 0);
    EXPECT_EQ (control().yAxis->value.load(), yBefore);
    EXPECT_EQ (control().wheelSlider->getValue(), wheelBefore);
}

TEST_F (DraggableControlTest, ModifierDragsFollowOneAxisChosenAfterFivePixels)
{
    control().mouseEnter (event ({}));
    const juce::Point<float> start (control().getAxisPosition (true), control().getAxisPosition (false));
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    auto x = [this] { return control().xAxis->value.load(); };
    auto y = [this] { return control().yAxis->value.load(); };

    // The first modified event sets the origin; a fresh control starts vertical,
    // so until 5 pixels have been travelled x stays at the origin's.
    press (start);
    // The first shifted event sets the origin; x already followed to it, (start.x + 3) / 200.
    drag (start + juce::Point<float> (3.0f, 2.0f), shift);
    const auto xOrigin = x(), yOrigin = y();
    EXPECT_NEAR (xOrigin, (start.x + 3.0f) / 200.0f, 1.0e-3f);

    // The origin is 3 pixels across and 3 down away, about 4.24 pixels, below the 5 pixel
    // threshold, so the fresh control stays vertical: y follows by 3 / 100 while x stays.
    drag (start + juce::Point<float> (6.0f, 5.0f), shift); // 4.2 pixels from the origin
    EXPECT_FALSE (control().directionChosen);
    EXPECT_NEAR (x(), xOrigin, 1.0e-4f);
    EXPECT_NEAR (y(), yOrigin - 3.0f / 100.0f, 1.0e-3f);

    // Past 5 pixels, mostly sideways: horizontal, and y goes back to the origin's.
    drag (start + juce::Point<float> (40.0f, 4.0f), shift);
    EXPECT_TRUE (control().directionChosen);
    EXPECT_TRUE (control().constrainHorizontal);
    EXPECT_NEAR (x(), (start.x + 40.0f) / 200.0f, 1.0e-3f);
    EXPECT_NEAR (y(), yOrigin, 1.0e-4f);

    // Without the modifier both axes follow again.
    drag (start + juce::Point<float> (30.0f, 20.0f));
    EXPECT_FALSE (control().constrainStarted);
    EXPECT_NEAR (y(), 1.0f - (start.y + 20.0f) / 100.0f, 1.0e-3f);
    control().mouseUp (event ({}));

    // The next gesture keeps the horizontal axis until it has chosen anew.
    const juce::Point<float> again (control().getAxisPosition (true), control().getAxisPosition (false));
    press (again);
    drag (again + juce::Point<float> (1.0f, 1.0f), shift);
    const auto y2 = y();
    // The second gesture is only 3 across and 4 down from its start, under the threshold, so the
    // horizontal constraint left from before still holds: x follows, y stays.
    drag (again + juce::Point<float> (3.0f, 4.0f), shift);
    EXPECT_FALSE (control().directionChosen);
    EXPECT_NEAR (y(), y2, 1.0e-4f);
    EXPECT_NEAR (x(), (again.x + 3.0f) / 200.0f, 1.0e-3f);
    control().mouseUp (event ({}));
}

TEST_F (DraggableControlTest, PressCallbacksGoByButtonAndEvenClickCountsAreDoubleClicks)
{
    std::vector<juce::String> calls;
    control().onLeftMouseDown = [&] (bool enabled) { calls.push_back ("left " + juce::String ((int) enabled)); };
    control().onRightMouseDown = [&] (bool enabled, const juce::MouseEvent&) { calls.push_back ("right " + juce::String ((int) enabled)); };
    control().onDoubleClick = [&] (bool enabled) { calls.push_back ("double " + juce::String ((int) enabled)); };
    control().mouseEnter (event ({}));

    // One left click gives only the left callback.
    press ({ 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 1);
    // A click count of 2 gives the left callback followed by the double-click one.
    press ({ 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2);
    // A right press with count 4 gives the right callback, then a double click, since the count is
    // even.
    press ({ 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier, 4);
    // Count 3 is odd, so only the left callback.
    press ({ 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 3);

    const std::vector<juce::String> expected { "left 1", "left 1", "double 1", "right 1", "double 1", "left 1" };
    EXPECT_EQ (calls, expected);

    // A disabled control still reports, with enabled false, and does not drag.
    editor->pad.setEnabled (false);
    calls.clear();
    const auto before = control().xAxis->value.load();
    press ({ 5.0f, 5.0f });
    drag ({ 150.0f, 50.0f });
    EXPECT_EQ (calls, std::vector<juce::String> { "left 0" });
    EXPECT_EQ (control().xAxis->value.load(), before);
}

TEST_F (DraggableControlTest, HitTestFollowsTheHandleWhereverTheComponentSits)
{
    // Without OpenGL the handle and the component share the same bounds, so hit tests in component
    // coordinates cover 0 … 19 on each side.
    const auto handle = control().getOpenGLBounds();
    ASSERT_EQ (handle, control().getBounds()); // software: the component is the handle

    // Points relative to the component, as the framework gives them.
    EXPECT_TRUE (control().hitTest (0, 0));
    EXPECT_TRUE (control().hitTest (19, 19));
    EXPECT_FALSE (control().hitTest (20, 10));
    EXPECT_FALSE (control().hitTest (-1, 10));

    // And through the framework: the pad finds the control under the handle only.
    const auto centre = handle.getCentre();
    EXPECT_EQ (editor->pad.getComponentAt (centre), &control());
    // 30 pixels below the centre lies outside the 20 pixel handle, so the pad finds something
    // other than the control there.
    EXPECT_NE (editor->pad.getComponentAt (centre + juce::Point<int> (0, 30)), &control());
}

TEST_F (DraggableControlTest, AnEmptyOrMissingAreaMovesNothingAndDividesByNothing)
{
    for (const auto withArea : { true, false })
    {
        SCOPED_TRACE (withArea ? "empty area" : "no area");
        // Shrinking the pad to 0 x 0, or removing the area altogether, leaves no extent to map a
        // drag onto.
        editor->pad.setSize (0, 0);
        control().dragArea = withArea ? &editor->pad : nullptr;

        control().mouseEnter (event ({}));
        const auto x = control().xAxis->value.load(), y = control().yAxis->value.load();
        press ({ 0.0f, 0.0f });
        drag ({ 30.0f, 30.0f });
        control().mouseUp (event ({}));

        EXPECT_EQ (control().xAxis->value.load(), x);
        EXPECT_EQ (control().yAxis->value.load(), y);
        // The position is computed from the area's size, which is zero here, so this checks it
        // still comes out as a number.
        EXPECT_FALSE (std::isnan (control().getAxisPosition (true)));
        control().refresh();
        control().mouseExit (event ({}));
    }
}

TEST_F (DraggableControlTest, WithoutAttachmentsTheHandleSitsInTheCentreAndIgnoresDrags)
{
    control().xAxis->attachment.reset();
    control().yAxis->attachment.reset();
    // Without attachments the handle sits at the pad's centre (100, 50), whatever the axes' values
    // are.
    EXPECT_FLOAT_EQ (control().getAxisPosition (true), 100.0f);
    EXPECT_FLOAT_EQ (control().getAxisPosition (false), 50.0f);

    control().xAxis->setNormalisedValue (0.9f);
    // setNormalisedValue does not change the value of an axis that has no attachment.
    EXPECT_NE (control().xAxis->value.load(), 0.9f);

    control().refresh();
    // Centred on (100, 50) with a 20 x 20 handle, the bounds start at (90, 40).
    EXPECT_EQ (control().getBounds(), juce::Rectangle<int> (90, 40, 20, 20));
    EXPECT_EQ (control().getPopUpText(), "");
}

TEST_F (DraggableControlTest, TheWheelMovesTheSliderVerticallyByTheSensitivity)
{
    control().wheelSlider = std::make_unique<qrn::APVTSComponent<qrn::SliderUpdater::RateLimitedSlider>> (&processor.parameters, "gain");
    auto& slider = *control().wheelSlider;
    control().mouseEnter (event ({}));

    auto wheelBy = [&] (float dx, float dy, float sensitivity)
    {
        control().wheelSensitivity = sensitivity;
        // Each call resets the slider to 0 without notification, so every wheel move starts from
        // the same value and the results can be compared.
        slider.setValue (0.0, juce::dontSendNotification);
        control().mouseWheelMove (event ({}), juce::MouseWheelDetails { dx, dy, false, false, false });
        return slider.getValue();
    };

    const auto full = wheelBy (0.0f, 0.1f, 1.0f);
    const auto half = wheelBy (0.0f, 0.1f, 0.5f);
    EXPECT_GT (full, 0.0);
    // Half the sensitivity moves the slider about half as far, to within a thousandth of the 118
    // dB range.
    EXPECT_NEAR (half, full * 0.5, 1.0e-3 * 118.0);
    EXPECT_EQ (wheelBy (0.3f, 0.0f, 1.0f), 0.0); // sideways wheels do nothing

    wheelBy (0.0f, 0.1f, 1.0f);
    // The pop-up shows the parameter's text for the slider's value, asked for with a maximum
    // length of 999.
    EXPECT_EQ (control().getPopUpText(), slider.parameter->getText (slider.parameter->convertTo0to1 ((float) slider.getValue()), 999));
}

TEST_F (DraggableControlTest, PaintingHandsTheFunctionTheHandlesGeometryAndWaitsForAHandleSizedArea)
{
    struct Call
    {
        juce::Rectangle<int> bounds;
        juce::Point<int> centre;
        bool x, y, enabled;
        float style;
    };
    std::vector<Call> calls;
    control().styleValue = 0.25f;
    // The function's arguments come in the order bounds, centre, x, y, style, enabled, while Call
    // stores enabled before style, hence the order in the braces.
    control().paintFunction = [&calls] (juce::Graphics&, juce::Rectangle<int> b, juce::Point<int> c, bool x, bool y, float s, bool e)
    { calls.push_back ({ b, c, x, y, e, s }); };
    control().mouseEnter (event ({}));

    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);

    // Taller than three handles: nothing drawn, another paint asked for.
    const auto requests = control().paintRequests;
    // 61 pixels is taller than three 20 pixel handles, so the control draws nothing and asks for
    // another paint.
    control().cachedImagePaint (g, { 0, 0, 20, 61 });
    EXPECT_TRUE (calls.empty());
    EXPECT_GT (control().paintRequests, requests);

    // Clearing the last paint area makes the next call count as a first paint again.
    control().lastPaintArea = {};
    control().cachedImagePaint (g, { 0, 0, 21, 20 });
    ASSERT_EQ (calls.size(), 1u);
    // For a 21 x 20 area the function gets bounds of 20 x 19 and a centre of (10, 10).
    EXPECT_EQ (calls[0].bounds, juce::Rectangle<int> (0, 0, 20, 19));
    EXPECT_EQ (calls[0].centre, juce::Point<int> (10, 10));
    EXPECT_TRUE (calls[0].x && calls[0].y && calls[0].enabled);
    EXPECT_EQ (calls[0].style, 0.25f);

    // The first paint schedules one refresh, a millisecond later.
    EXPECT_EQ (control().lastPaintArea, juce::Rectangle<int> (0, 0, 21, 20));
    EXPECT_TRUE (pumpUntil ([&] { return control().delayedActions.getNumPending() == 0; }, 5000));
    // Once the scheduled refresh has run, another paint schedules nothing, and it draws a second
    // time.
    control().cachedImagePaint (g, { 0, 0, 20, 20 });
    EXPECT_EQ (control().delayedActions.getNumPending(), 0);

    control().paintingDisabled = true;
    // With painting disabled the function is not called, so the count stays at 2.
    control().cachedImagePaint (g, { 0, 0, 20, 20 });
    EXPECT_EQ (calls.size(), 2u);
}

TEST_F (DraggableControlTest, AHandleStickingOutAsksForARepaintEachUpdateAndOnceOnReturning)
{
    auto& c = control();
    // At x = 1 the handle is centred on the pad's right edge, so 10 of its 20 pixels lie outside
    // the area.
    c.xAxis->value = 1.0f; // the handle's right half lies outside
    c.updatePosition();
    auto before = c.paintRequests;
    c.updatePosition();
    // Each update while the handle sticks out asks for exactly one repaint.
    EXPECT_EQ (c.paintRequests, before + 1);
    EXPECT_TRUE (c.outsideArea);

    c.xAxis->value = 0.5f;
    before = c.paintRequests;
    // Moving back inside asks for a repaint once, and the next update asks for none.
    c.updatePosition(); // back inside: once more…
    EXPECT_GT (c.paintRequests, before);
    before = c.paintRequests;
    c.updatePosition(); // …then not again
    EXPECT_EQ (c.paintRequests, before);
    EXPECT_FALSE (c.outsideArea);
}
} // namespace
