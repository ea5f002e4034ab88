/*
 * Tests APVTSValueBox, a label bound to one parameter of the test processor's tree. It shows the
 * parameter's text only after an attachment tick and sends a typed value to the parameter as one
 * host gesture. While its inline editor is open it holds parameter changes back. In draggable mode
 * it hands mouse drags and the wheel to a drag slider whose queued drags are applied later by its
 * updater. Each test gets a fresh processor, tree pointer and host recorder from the fixture, and
 * the helpers type into the editor and wait for it to close.
 */
#include "ControlsTestSupport.h"

using namespace zentara::test;
using namespace zentara::test::controls;
using Kind = HostRecorder::Kind;

namespace
{
// Builds a synthetic mouse event on the component so the box's mouse handlers can be called
// directly, with no real window or pointer.
juce::MouseEvent boxEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                           juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // One timestamp serves as event time and mouse-down time; the last argument marks the event as
    // dragged whenever position differs from downAt, so a call with position equal to downAt reads
    // as a plain press.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, downAt, now, 1, position != downAt);
}

struct ValueBoxTest : public ::testing::Test
{
    /** Opens the inline editor and types text into it without committing it. */
    juce::TextEditor& type (qrn::APVTSValueBox& box, const juce::String& text)
    {
        box.showEditor();
        auto* editor = box.getCurrentTextEditor();
        EXPECT_NE (editor, nullptr);
        // The text is set without a change notification, so nothing reaches the box until a key
        // commits or cancels the editor.
        editor->setText (text, false);
        return *editor;
    }

    /** Presses a key in the inline editor and waits until it has closed. */
    bool press (qrn::APVTSValueBox& box, juce::TextEditor& editor, int key)
    {
        // The editor hands the key on as a message of its own, so the editor closes only once
        // messages are pumped; this returns false after 5000 ms so callers can ASSERT on it.
        editor.keyPressed (juce::KeyPress (key));
        return pumpUntil ([&] { return ! box.isBeingEdited(); }, 5000);
    }

    // Declared before tree and host because members initialise in order: tree points into
    // processor.parameters and host is built from processor.
    ControlsTestProcessor processor;
    juce::AudioProcessorValueTreeState* tree = &processor.parameters;
    HostRecorder host { processor };
};

TEST_F (ValueBoxTest, StartsEmptyThenShowsTheParametersTextAfterTheTick)
{
    processor.set ("gain", -6.5f);
    // The parameter is set before the box exists, yet the box starts empty, so construction does
    // not read the parameter's text; the first tick fills it.
    qrn::APVTSValueBox box (tree, "gain");

    EXPECT_EQ (box.getName(), "value box: gain");
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_TRUE (box.isEditableOnSingleClick());
    EXPECT_FALSE (box.isEditableOnDoubleClick());
    // Losing focus keeps the typed text, so clicking away commits rather than cancels.
    EXPECT_FALSE (box.doesLossOfFocusDiscardChanges());

    runAttachmentTick();
    EXPECT_EQ (box.getText(), "-6.5 dB");
}

TEST_F (ValueBoxTest, ATypedBareNumberReachesTheParameterAndComesBackFormatted)
{
    qrn::APVTSValueBox box (tree, "gain");
    runAttachmentTick();
    host.clear();

    auto& editor = type (box, "-12");
    ASSERT_TRUE (press (box, editor, juce::KeyPress::returnKey));

    // The shared tick may already have run while the editor closed.
    runAttachmentTick();
    // One begin and one end are counted, so a commit is a single complete gesture.
    EXPECT_NEAR (processor.get ("gain"), -12.0f, 1.0e-3f);
    EXPECT_EQ (box.getText(), "-12.0 dB");
    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_EQ (host.count (Kind::end), 1);
}

TEST_F (ValueBoxTest, TextThatIsTheCurrentValueSendsNoGestureAndStaysUntilTheParameterMoves)
{
    qrn::APVTSValueBox box (tree, "steps");   // 0 … 10 in steps of 1, at 2
    runAttachmentTick();
    EXPECT_EQ (box.getText(), "2");
    host.clear();

    // In steps of 1, 2.4 lands on 2, the current value: no gesture is sent, and the box keeps
    // showing the typed text. Two ticks confirm nothing arrives late; only a real move of the
    // parameter to 7 replaces the text.
    auto& editor = type (box, "2.4");
    ASSERT_TRUE (press (box, editor, juce::KeyPress::returnKey));
    runAttachmentTick();
    runAttachmentTick();

    EXPECT_TRUE (host.events().empty());
    EXPECT_EQ (box.getText(), "2.4");

    processor.set ("steps", 7.0f);
    runAttachmentTick();
    EXPECT_EQ (box.getText(), "7");
}

TEST_F (ValueBoxTest, TextSetFromTheParameterIsNeverSentBack)
{
    qrn::APVTSValueBox box (tree, "gain");
    int textChanges = 0;
    // The original handler is copied and still called, so the box behaves as before while the
    // wrapper counts text changes.
    const auto handler = box.onTextChange;
    box.onTextChange = [&] { ++textChanges; handler(); };

    for (auto value : { 3.0f, -40.0f, 18.0f })
    {
        processor.set ("gain", value);
        host.clear();
        runAttachmentTick();
        runAttachmentTick();
        EXPECT_EQ (box.getText(), ControlsTestProcessor::decibelText (value, 0));
        EXPECT_TRUE (host.events().empty());
    }

    // One text change per distinct value, and no host events for any of them: text that came from
    // the parameter is not sent back.
    EXPECT_EQ (textChanges, 3);
}

TEST_F (ValueBoxTest, AParameterChangeWhileTheUserTypesWaitsForTheEditorToClose)
{
    qrn::APVTSValueBox box (tree, "gain");
    runAttachmentTick();

    // Automation arrives while the user types: the typing stays.
    auto& editor = type (box, "-30");
    processor.set ("gain", 6.0f);
    runAttachmentTick();
    ASSERT_TRUE (box.isBeingEdited());
    EXPECT_EQ (editor.getText(), "-30");
    // The label's own text stays at the value from before the edit; the 6.0 is held back.
    EXPECT_EQ (box.getText(), "0.0 dB");

    // Cancelled: the held value shows once the editor has closed.
    ASSERT_TRUE (press (box, editor, juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([&] { return box.getText() == "6.0 dB"; }, 5000));
    EXPECT_FLOAT_EQ (processor.get ("gain"), 6.0f);

    // Committed: the user's value replaces the held one.
    auto& second = type (box, "-30");
    processor.set ("gain", 9.0f);
    runAttachmentTick();
    // The host is cleared after the 9.0 arrives, so only the commit's gesture is counted.
    host.clear();
    ASSERT_TRUE (press (box, second, juce::KeyPress::returnKey));
    runAttachmentTick();
    pumpMessages (50);

    EXPECT_NEAR (processor.get ("gain"), -30.0f, 1.0e-3f);
    EXPECT_EQ (box.getText(), "-30.0 dB");
    EXPECT_EQ (host.count (Kind::begin), 1);
}

TEST_F (ValueBoxTest, DraggableModeEditsOnDoubleClickAndDragsAtTheUpdatersRate)
{
    qrn::APVTSValueBox box (tree, "gain");
    box.setBounds (0, 0, 64, 24);
    box.setIsDraggableParamBox (true);
    runAttachmentTick();

    // Draggable mode makes a drag slider that is not a child component, moves editing to double
    // click and gives both the box and its passThrough the up-down cursor.
    ASSERT_NE (box.dragSlider, nullptr);
    EXPECT_FALSE (box.isEditableOnSingleClick());
    EXPECT_TRUE (box.isEditableOnDoubleClick());
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_EQ (box.passThrough.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_EQ (box.dragSlider->getParentComponent(), nullptr);

    // Moves of the slider away from the parameter's value: drags the updater applies. The
    // parameter's own value coming back to the slider (its echo, on a later tick that a
    // slow machine may run in the same pass) is not a drag.
    int sliderMoves = 0;
    // Inserted at the front so it sees each slider value before the slider's other functions run.
    box.dragSlider->valueChangedFns.insert (box.dragSlider->valueChangedFns.begin(), [&]
    {
        if (std::abs (box.dragSlider->getValue() - (double) processor.get ("gain")) > 1.0e-4)
            ++sliderMoves;
    });

    const juce::Point<float> down { 30.0f, 12.0f };
    box.mouseDown (boxEvent (box, down, down));
    const auto movesAfterDown = sliderMoves;
    host.clear();

    for (int i = 1; i <= 20; ++i)
        box.mouseDrag (boxEvent (box, down.translated (0.0f, -5.0f * (float) i), down));

    EXPECT_EQ (box.dragSlider->getNumQueuedDrags(), 20);
    EXPECT_EQ (sliderMoves, movesAfterDown);

    // The slider updater applies the newest drag only, then the attachment sends one gesture.
    ASSERT_TRUE (pumpUntil ([&] { return box.dragSlider->getNumQueuedDrags() == 0; }, 5000));
    // Exactly one more slider move: the updater applies only the newest of the twenty queued
    // drags.
    EXPECT_EQ (sliderMoves, movesAfterDown + 1);
    ASSERT_TRUE (pumpUntil ([&] { return host.count (Kind::end) == 1; }, 5000));
    // Starting from 0 dB, an upward drag must leave the gain above 0.
    EXPECT_GT (processor.get ("gain"), 0.0f);

    runAttachmentTick();
    EXPECT_EQ (box.getText(), ControlsTestProcessor::decibelText (processor.get ("gain"), 0));
}

TEST_F (ValueBoxTest, ReboundDraggableBoxKeepsItsModeOnTheNewParameter)
{
    qrn::APVTSValueBox box (tree, "gain");
    box.setIsDraggableParamBox (true);

    // Rebinding keeps draggable mode and rebinds the drag slider too, so it takes the new
    // parameter's range (maximum 10 for q).
    box.setParameter ("q");
    ASSERT_NE (box.dragSlider, nullptr);
    EXPECT_TRUE (box.isDraggable);
    EXPECT_EQ (box.dragSlider->parameterID, "q");
    EXPECT_DOUBLE_EQ (box.dragSlider->getMaximum(), 10.0);

    runAttachmentTick();
    EXPECT_EQ (box.getText(), "1.00");

    box.setIsDraggableParamBox (false);
    // Leaving draggable mode destroys the drag slider and restores single-click editing and the
    // normal cursor.
    EXPECT_EQ (box.dragSlider, nullptr);
    EXPECT_TRUE (box.isEditableOnSingleClick());
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (ValueBoxTest, TheWheelScrollsTheParentUnlessTheBoxIsDraggable)
{
    struct WheelParent : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    };

    WheelParent parent;
    qrn::APVTSValueBox box (tree, "gain");
    parent.addChildComponent (box);
    runAttachmentTick();

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    const juce::Point<float> at { 5.0f, 5.0f };

    // A box that is not draggable passes the wheel to its parent.
    box.mouseWheelMove (boxEvent (box, at, at, {}), wheel);
    EXPECT_EQ (parent.wheels, 1);

    box.setIsDraggableParamBox (true);
    const auto before = box.dragSlider->getValue();
    box.mouseWheelMove (boxEvent (box, at, at, {}), wheel);
    EXPECT_EQ (parent.wheels, 1);
    // In draggable mode the wheel stays with the box and a positive deltaY raises the drag
    // slider's value.
    EXPECT_GT (box.dragSlider->getValue(), before);
}

TEST_F (ValueBoxTest, AnIDTheTreeDoesNotHoldLeavesTheBoxUnboundAndInert)
{
    qrn::APVTSValueBox box (tree, "noSuchParameter");
    EXPECT_FALSE (box.isBound());

    box.setIsDraggableParamBox (true);
    // Without a parameter, the draggable request makes no drag slider yet.
    EXPECT_EQ (box.dragSlider, nullptr);

    auto& editor = type (box, "5");
    ASSERT_TRUE (press (box, editor, juce::KeyPress::returnKey));
    runAttachmentTick();
    EXPECT_TRUE (host.events().empty());
    // Typed text on an unbound box stays as typed and sends nothing to the host.
    EXPECT_EQ (box.getText(), "5");

    box.setParameter ("gain");
    EXPECT_TRUE (box.isBound());
    ASSERT_NE (box.dragSlider, nullptr);   // the draggable mode waited for a parameter
    runAttachmentTick();
    EXPECT_EQ (box.getText(), "0.0 dB");
}
} // namespace
