#include "ControlsTestSupport.h"

#include <stdexcept>
#include <thread>

using namespace zentara::test;
using namespace zentara::test::controls;
using Kind = HostRecorder::Kind;

namespace
{
static_assert (! std::is_copy_constructible_v<qrn::APVTSComponent<qrn::FilmStrip::Slider>>,
               "bound components are held by unique ownership, never copied");
static_assert (! std::is_copy_constructible_v<qrn::APVTSComponent<qrn::ToggleImageButtonCached>>);

struct BoundControls : public ::testing::Test
{
    float plain (const juce::String& id) { return processor.get (id); }

    ControlsTestProcessor processor { 2 };
    juce::AudioProcessorValueTreeState* tree = &processor.parameters;
    HostRecorder host { processor };
};

TEST_F (BoundControls, AReboundKnobFollowsTheNewParameterAtTheNextTickAndDrivesOnlyIt)
{
    processor.set ("gain", -20.0f);
    processor.set ("p0", 6.0f);

    qrn::APVTSComponent<qrn::FilmStrip::Slider> knob (tree, "gain");
    runAttachmentTick();
    EXPECT_NEAR (knob.getValue(), -20.0, 1.0e-4);
    EXPECT_EQ (knob.getName(), "gain");
    EXPECT_EQ (knob.painter.getName(), "gain Film Strip");

    knob.setParameter ("p0");
    EXPECT_NEAR (knob.getValue(), -20.0, 1.0e-4);   // not before the tick
    runAttachmentTick();
    EXPECT_NEAR (knob.getValue(), 6.0, 1.0e-4);
    EXPECT_EQ (knob.parameterID, "p0");
    EXPECT_EQ (knob.parameter, tree->getParameter ("p0"));

    host.clear();
    knob.setValue (-3.0, juce::sendNotificationSync);   // what a drag ends in
    runAttachmentTick();

    EXPECT_NEAR (plain ("p0"), -3.0f, 1.0e-3f);
    EXPECT_NEAR (plain ("gain"), -20.0f, 1.0e-4f);
    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_EQ (host.events()[1].index, tree->getParameter ("p0")->getParameterIndex());
}

TEST_F (BoundControls, AReboundKnobsValueChangedListIsItsOwnThenTheAttachmentsThenThePopUpText)
{
    qrn::APVTSComponent<qrn::FilmStrip::Slider> knob (tree, "gain");
    knob.setImage (makeStrip (10, 10, 128), 128);

    for (auto id : { "p0", "p1", "gain" })
        knob.setParameter (id);

    // Never a function of a destroyed attachment (the sanitizer build would catch a call).
    ASSERT_EQ (knob.valueChangedFns.size(), 3u);

    // The parameter moves: one tick runs the list with the new value. The frame follows
    // (own function), nothing is sent back (the attachment's), and the pop-up text reads
    // the parameter (last).
    knob.showPopUp = true;
    host.clear();
    processor.set ("gain", 18.0f);
    runAttachmentTick();
    EXPECT_EQ (knob.painter.frame.load(), 127);
    EXPECT_EQ (knob.getPopUpText(), "18.0 dB");
    EXPECT_EQ (host.count (Kind::begin), 0);

    // A drag: the frame moves at once; the pop-up text reads the parameter before the
    // attachment has sent the new value, and catches up with the tick's echo.
    knob.setValue (-100.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.painter.frame.load(), 0);
    EXPECT_EQ (knob.getPopUpText(), "18.0 dB");
    runAttachmentTick();
    EXPECT_EQ (knob.getPopUpText(), "-100.0 dB");
    EXPECT_EQ (host.count (Kind::begin), 1);

    qrn::APVTSComponent<qrn::SliderUpdater::RateLimitedSlider> slider (tree, "gain");
    slider.setParameter ("p1");
    EXPECT_EQ (slider.valueChangedFns.size(), 1u);
}

TEST_F (BoundControls, AKnobWithItsPopUpOffKeepsTheTextItGotWhenBound)
{
    processor.set ("q", 2.5f);
    qrn::APVTSComponent<qrn::FilmStrip::Slider> knob (tree, "q");
    EXPECT_EQ (knob.getPopUpText(), "2.50");
    EXPECT_FALSE (knob.useDefaultStyle);

    processor.set ("q", 4.0f);
    runAttachmentTick();
    EXPECT_EQ (knob.getPopUpText(), "2.50");
}

TEST_F (BoundControls, AfterTheDefaultStyleTheBindingGivesTheParametersRange)
{
    qrn::APVTSComponent<qrn::SliderUpdater::RateLimitedSlider> slider (tree, "gain", true);

    EXPECT_TRUE (slider.useDefaultStyle);
    EXPECT_DOUBLE_EQ (slider.getMinimum(), -100.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 18.0);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (slider.getTextBoxWidth(), 60);
    EXPECT_EQ (slider.getTextBoxHeight(), 24);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    // The style alone leaves a plain range with the slider's own ends.
    juce::Slider plain;
    plain.setRange (3.0, 7.0, 0.5);
    qrn::APVTSHelp::initDefaultStyle (&plain);
    EXPECT_DOUBLE_EQ (plain.getMinimum(), 3.0);
    EXPECT_DOUBLE_EQ (plain.getMaximum(), 7.0);
    EXPECT_DOUBLE_EQ (plain.getInterval(), 0.0);
}

TEST (ParamTextBox, TheSliderShowsOnlyItsEditableValueText)
{
    juce::Slider slider;
    qrn::setSliderToParamTextBox (slider, true);

    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxWidth(), 50);
    EXPECT_EQ (slider.findColour (juce::Slider::textBoxBackgroundColourId), juce::Colour (0x00ffffff));
    EXPECT_EQ (slider.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (slider.findColour (juce::Slider::trackColourId), juce::Colour (0x00ffffff));
    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), juce::Colour (0x00ffffff));
}

TEST_F (BoundControls, AToggleButtonShowsThePointingHandWhateverTheFlagAndFollowsItsParameter)
{
    for (auto flag : { false, true })
    {
        qrn::APVTSComponent<qrn::ToggleImageButtonCached> button (tree, "enable", flag);
        EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor)) << flag;
        EXPECT_EQ (button.getName(), "enable");
        EXPECT_EQ (button.useDefaultStyle, flag);

        processor.set ("enable", 0.5f);
        runAttachmentTick();
        EXPECT_TRUE (button.getToggleState());

        host.clear();
        button.setToggleState (false, juce::sendNotificationSync);   // what a click does
        runAttachmentTick();
        EXPECT_FLOAT_EQ (plain ("enable"), 0.0f);
        EXPECT_EQ (host.count (Kind::begin), 1);

        button.setParameter ("dynamic");
        processor.set ("dynamic", 1.0f);
        runAttachmentTick();
        EXPECT_TRUE (button.getToggleState());
        EXPECT_FLOAT_EQ (plain ("enable"), 0.0f);
        processor.set ("dynamic", 0.0f);
    }
}

TEST_F (BoundControls, AnIDTheTreeDoesNotHoldLeavesTheControlUnboundAndInert)
{
    // Release semantics: the debug assertion only logs here.
    qrn::APVTSComponent<qrn::FilmStrip::Slider> knob (tree, "noSuchParameter");
    qrn::APVTSComponent<qrn::ToggleImageButtonCached> button (tree, "noSuchParameter");
    qrn::APVTSComponent<qrn::SliderUpdater::RateLimitedSlider> slider (tree, "noSuchParameter", true);
    qrn::APVTSComponent<qrn::FilmStrip::Slider> treeless (nullptr, "gain");

    for (auto* bound : { &knob, &treeless })
    {
        EXPECT_FALSE (bound->isBound());
        EXPECT_EQ (bound->parameter, nullptr);
        EXPECT_EQ (bound->valueChangedFns.size(), 2u);   // the frame follower and the pop-up text function
    }

    EXPECT_FALSE (button.isBound());
    EXPECT_FALSE (slider.isBound());

    knob.showPopUp = true;
    knob.setValue (knob.getMaximum(), juce::sendNotificationSync);
    slider.setValue (1.0, juce::sendNotificationSync);
    button.setToggleState (true, juce::sendNotificationSync);
    runAttachmentTick();
    EXPECT_TRUE (host.events().empty());
    EXPECT_EQ (knob.getPopUpText(), "");

    // Binding to an existing ID brings it to life; losing it again keeps the last pop-up text.
    knob.setParameter ("gain");
    EXPECT_TRUE (knob.isBound());
    EXPECT_EQ (knob.getPopUpText(), "0.0 dB");
    knob.setParameter ("gone");
    knob.setValue (knob.getMinimum(), juce::sendNotificationSync);
    EXPECT_EQ (knob.getPopUpText(), "0.0 dB");
}
//==============================================================================
/** A bound slider shown as its editable value text (the form of the editor's tuning box). */
struct TypedSliderText : public BoundControls
{
    void SetUp() override
    {
        qrn::setSliderToParamTextBox (slider);
        slider.setBounds (0, 0, 84, 30);
        runAttachmentTick();
    }

    juce::Label& textBox()
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;
        throw std::runtime_error ("the slider has no text box");
    }

    /** Opens the text box's editor and types text into it without committing it. */
    juce::TextEditor& type (const juce::String& text)
    {
        textBox().showEditor();
        auto* editor = textBox().getCurrentTextEditor();
        EXPECT_NE (editor, nullptr);
        editor->setText (text, false);
        return *editor;
    }

    qrn::APVTSComponent<qrn::SliderUpdater::RateLimitedSlider> slider { tree, "gain" };
};

TEST_F (TypedSliderText, AValueArrivingWhileTheUserTypesWaitsAndTheUsersCommitWins)
{
    struct Case { const char* name; int key; const char* typed; float result; };
    const Case table[] = {
        { "cancelled: the value that arrived shows", juce::KeyPress::escapeKey, "-30", 6.0f },
        { "committed: the typed value wins", juce::KeyPress::returnKey, "-30", -30.0f },
        // The value the slider showed before, typed again: still the user's choice.
        { "committed, as shown before: the typed value wins", juce::KeyPress::returnKey, "0", 0.0f },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);
        processor.set ("gain", 0.0f);
        runAttachmentTick();
        ASSERT_EQ (slider.getValue(), 0.0);

        auto& editor = type (c.typed);

        // Automation from another thread, handed over by the next tick.
        std::thread ([this] { processor.set ("gain", 6.0f); }).join();
        runAttachmentTick();

        ASSERT_TRUE (textBox().isBeingEdited());
        EXPECT_EQ (editor.getText(), juce::String (c.typed));
        EXPECT_EQ (slider.getValue(), 0.0);

        // The editor hands the key on as a message of its own.
        editor.keyPressed (juce::KeyPress (c.key));
        ASSERT_TRUE (pumpUntil ([&] { return ! textBox().isBeingEdited(); }, 10000));

        const auto expectedText = ControlsTestProcessor::decibelText (c.result, 0);
        EXPECT_TRUE (pumpUntil ([&]
        {
            runAttachmentTick();
            return juce::approximatelyEqual (plain ("gain"), c.result) && juce::approximatelyEqual (slider.getValue(), (double) c.result)
                   && textBox().getText() == expectedText;
        }, 10000)) << "parameter " << plain ("gain") << ", slider " << slider.getValue() << ", text " << textBox().getText();
    }
}

TEST_F (TypedSliderText, ATextBoxRebuiltAfterAHoldKeepsTheRule)
{
    for (auto value : { 3.0f, -12.0f })
    {
        SCOPED_TRACE (value);
        auto& editor = type (juce::String (value));
        processor.set ("gain", value + 1.0f);
        runAttachmentTick();
        EXPECT_TRUE (textBox().isBeingEdited());

        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (pumpUntil ([&] { runAttachmentTick(); return juce::approximatelyEqual (plain ("gain"), value); }, 10000));

        // The slider rebuilds its text box whenever its look changes; the one watched goes.
        slider.lookAndFeelChanged();
    }
}

} // namespace
