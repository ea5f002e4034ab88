/*
 * Tests qrn's parameter attachments, which carry values between a parameter and a control. Control
 * writes made between ticks of a shared timer become one begin/set/end gesture for the host and
 * are snapped to the parameter's steps. Parameter changes, including ones from other threads,
 * reach the control on a tick without being echoed back to the host. The fixture logs each control
 * callback together with the host's event count at that moment, so a test can check the order of
 * gesture and hand-back. The button, label and slider wrappers are checked through the same core
 * attachment via getAttachment().
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "SliderTestHelpers.h"
#include "TestHelpers.h"
#include "TestParameterProcessor.h"

#include <thread>

namespace
{
using zentara::test::HostRecorder;
using zentara::test::pumpMessages;
using zentara::test::pumpUntil;
using zentara::test::TestParameterProcessor;
using Kind = HostRecorder::Kind;

/** A processor, a host watching it and an attachment on one parameter whose
    control side is a recorded callback. */
struct AttachmentFixture : public testing::Test
{
    // Builds an attachment on one parameter whose control side is a recording lambda. Each
    // hand-over stores the value and how many host events existed, so a test can tell whether the
    // callback ran before or after the gesture.
    std::unique_ptr<qrn::APVTSAttachment> attach (const juce::String& id)
    {
        return std::make_unique<qrn::APVTSAttachment> (processor.parameter (id),
                                                       [this] (float v)
                                                       {
                                                           controlValues.push_back (v);
                                                           hostEventsAtCallback.push_back (host.events().size());
                                                       },
                                                       nullptr);
    }

    // Reduces the host log to event kinds, so that a whole sequence can be compared in one
    // expectation.
    std::vector<Kind> hostKinds() const
    {
        std::vector<Kind> kinds;
        for (auto& e : host.events())
            kinds.push_back (e.kind);
        return kinds;
    }

    TestParameterProcessor processor;
    HostRecorder host { processor };
    std::vector<float> controlValues;
    // Parallel to controlValues: entry i is the host event count at the moment of callback i.
    std::vector<size_t> hostEventsAtCallback;
};

TEST_F (AttachmentFixture, FiftyControlChangesBetweenTicksBecomeOneGestureWithTheLastValue)
{
    auto attachment = attach ("gain");
    // Constructing the attachment registers it with the manager that drives the shared tick.
    EXPECT_TRUE (attachment->getManager().contains (attachment.get()));

    // The values run from -49.5 to -25 in steps of 0.5; at i = 50 the value is -50 + 25 = -25, and
    // only this last value should reach the host.
    for (int i = 1; i <= 50; ++i)
        attachment->setValueFromAttached (-50.0f + (float) i * 0.5f);

    // The shared 60 Hz tick hands it over.
    ASSERT_TRUE (pumpUntil ([&] { return host.count (Kind::end) == 1; }, 5000));
    // Extra pumping gives a second gesture or a second hand-back the chance to appear before the
    // counts are checked.
    pumpMessages (80);

    const auto events = host.events();
    ASSERT_EQ (hostKinds(), (std::vector<Kind> { Kind::begin, Kind::set, Kind::end }));
    auto& gain = processor.parameter ("gain");
    EXPECT_EQ (events[1].index, gain.getParameterIndex());
    EXPECT_NEAR (events[1].value, gain.convertTo0to1 (-25.0f), 1.0e-6f);
    EXPECT_NEAR (gain.convertFrom0to1 (gain.getValue()), -25.0f, 1.0e-4f);

    // The control gets the value back in the same tick, after the gesture.
    ASSERT_EQ (controlValues.size(), 1u);
    EXPECT_NEAR (controlValues[0], -25.0f, 1.0e-4f);
    // Begin, set and end were already logged when the control was called, so the hand-back comes
    // after the gesture.
    EXPECT_EQ (hostEventsAtCallback[0], 3u);
}

TEST_F (AttachmentFixture, ValuesAreSnappedAndAnUnchangedOneSendsNothing)
{
    auto attachment = attach ("steps"); // 0 … 10 in steps of 1, at 2

    // 2.3 snaps to 2, the current value, so the tick finds no change: no gesture and no callback.
    attachment->setValueFromAttached (2.3f);
    attachment->handleGlobalTimedAction();
    EXPECT_TRUE (host.events().empty());
    EXPECT_TRUE (controlValues.empty());

    // 2.6 snaps to 3: one gesture, and the control receives 3 in the same tick.
    attachment->setValueFromAttached (2.6f);
    attachment->handleGlobalTimedAction();
    EXPECT_EQ (hostKinds(), (std::vector<Kind> { Kind::begin, Kind::set, Kind::end }));
    EXPECT_EQ (controlValues, (std::vector<float> { 3.0f }));

    // A tick with nothing new sends nothing more; the counts stay at three events and one
    // callback.
    attachment->handleGlobalTimedAction();
    EXPECT_EQ (host.events().size(), 3u);
    EXPECT_EQ (controlValues.size(), 1u);
}

TEST_F (AttachmentFixture, WithinOneTickTheSideThatWroteLastWins)
{
    // controlFirst sets the order of the two writes within one tick; expectedGestures is the
    // number of begin events the host should log.
    struct Case
    {
        const char* name;
        bool controlFirst;
        float expectedParameter;
        int expectedGestures;
    };

    const Case cases[] = {
        { "control, then automation", true, 7.0f, 0 },
        { "automation, then control", false, 4.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from 2 with a fresh attachment and cleared logs, so nothing from the
        // previous case is counted.
        processor.set ("steps", 2.0f);
        auto attachment = attach ("steps");
        host.clear();
        controlValues.clear();

        // Control first: the automation's 7 overrides the pending 4, so there is no gesture and
        // the control receives 7. Automation first: the control's 4 wins, one gesture sets the
        // parameter to 4, and the control gets 4 back.
        if (c.controlFirst)
        {
            attachment->setValueFromAttached (4.0f);
            processor.set ("steps", 7.0f);
        }
        else
        {
            processor.set ("steps", 7.0f);
            attachment->setValueFromAttached (4.0f);
        }

        // Calling the tick directly keeps both writes inside a single tick, whatever the timer
        // does.
        attachment->handleGlobalTimedAction();

        EXPECT_EQ (host.count (Kind::begin), c.expectedGestures);
        EXPECT_EQ (processor.parameter ("steps").convertFrom0to1 (processor.parameter ("steps").getValue()), c.expectedParameter);
        EXPECT_EQ (controlValues, (std::vector<float> { c.expectedParameter }));
    }
}

TEST_F (AttachmentFixture, AutomationFromAnotherThreadReachesTheControlOnTheNextTick)
{
    auto attachment = attach ("gain");
    // Lets the initial hand-over run before the logs are cleared, so only the automated change is
    // counted.
    pumpMessages (40);
    controlValues.clear();
    host.clear();

    // Joining before pumping ensures the write from the other thread has finished before the tick
    // is awaited.
    std::thread automation ([this] { processor.set ("gain", -12.0f); });
    automation.join();

    ASSERT_TRUE (pumpUntil ([&] { return ! controlValues.empty(); }, 5000));
    EXPECT_NEAR (controlValues.back(), -12.0f, 1.0e-4f);
    EXPECT_EQ (host.count (Kind::begin), 0); // nothing is sent back to the host
    // Later ticks without a new change must not call the control again.
    pumpMessages (50);
    EXPECT_EQ (controlValues.size(), 1u);

    // Automation on another thread while the tick runs: the control ends on the
    // last value and the host sees no gesture.
    std::atomic<bool> finished { false };
    // 3000 writes cycle from 0 down to -99 while the message thread keeps ticking, then settle on
    // -33.
    std::thread audioThread ([&]
    {
        for (int i = 0; i < 3000; ++i)
            processor.set ("gain", (float) -(i % 100));

        processor.set ("gain", -33.0f);
        finished = true;
    });

    // The message loop keeps running while the thread writes, so ticks interleave with the
    // changes.
    pumpUntil ([&] { return finished.load(); }, 5000);
    audioThread.join();

    // Intermediate values may or may not reach the control; only the final -33 is required.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (controlValues.back() + 33.0f) < 1.0e-4f; }, 5000));
    EXPECT_EQ (host.count (Kind::begin), 0);
}

TEST_F (AttachmentFixture, AnAttachmentDestroyedBeforeItsTickSendsNothing)
{
    auto attachment = attach ("gain");
    attachment->setValueFromAttached (-3.0f);
    // The pending -3 from the control must be dropped with the attachment rather than sent at a
    // later tick.
    attachment.reset();

    processor.set ("gain", -9.0f); // no listener left
    pumpMessages (60);
    EXPECT_EQ (host.count (Kind::begin), 0);
    EXPECT_TRUE (controlValues.empty());
}

//==============================================================================
TEST_F (AttachmentFixture, ButtonIsOnFromHalfAndDoesNotEchoTheParameter)
{
    struct Case
    {
        float parameterValue;
        bool on;
    };

    // 0.49 is off and 0.5 is on, which places the threshold at exactly half.
    for (const auto& c : { Case { 0.0f, false }, Case { 0.49f, false }, Case { 0.5f, true }, Case { 1.0f, true } })
    {
        SCOPED_TRACE (c.parameterValue);
        // Set before the attachment exists, so its first hand-over carries this value.
        processor.set ("switch", c.parameterValue);
        host.clear();

        juce::ToggleButton button;
        int clicks = 0;
        button.onClick = [&clicks] { ++clicks; };

        qrn::APVTSButtonAttachment attachment (processor.parameter ("switch"), button, nullptr);

        // The tick that hands the parameter's value over clears the pending mark; for the
        // off rows the new button already shows the state, so only the mark tells it ran.
        ASSERT_TRUE (attachment.getAttachment().parameterChangePending.load());
        ASSERT_TRUE (pumpUntil ([&] { return ! attachment.getAttachment().parameterChangePending.load(); }, 10000));

        // An echo would go out at the next tick: one more runs (a second attachment's
        // hand-over shows it) before looking at the host.
        auto probe = attach ("gain");
        // sendInitialUpdate makes the probe pending, so its callback proves that a later tick has
        // run.
        probe->sendInitialUpdate();
        const auto handOvers = controlValues.size();
        ASSERT_TRUE (pumpUntil ([&] { return controlValues.size() > handOvers; }, 10000));

        EXPECT_EQ (button.getToggleState(), c.on);
        EXPECT_EQ (clicks, c.on ? 1 : 0); // the click notification fires…
        EXPECT_EQ (host.count (Kind::begin), 0); // …but nothing goes back
    }
}

TEST_F (AttachmentFixture, ButtonClickIsOneGestureToOnOrOff)
{
    juce::ToggleButton button;
    qrn::APVTSButtonAttachment attachment (processor.parameter ("switch"), button, nullptr);
    // One tick settles the initial hand-over, so the clicks below are the only host traffic.
    attachment.getAttachment().handleGlobalTimedAction();
    host.clear();

    // The synchronous notification reaches the attachment at once; the next tick sends the
    // gesture.
    button.setToggleState (true, juce::sendNotificationSync);
    attachment.getAttachment().handleGlobalTimedAction();
    EXPECT_EQ (hostKinds(), (std::vector<Kind> { Kind::begin, Kind::set, Kind::end }));
    EXPECT_EQ (processor.parameter ("switch").getValue(), 1.0f);

    button.setToggleState (false, juce::sendNotificationSync);
    attachment.getAttachment().handleGlobalTimedAction();
    // Turning the button off adds a second complete gesture, and the parameter ends at 0.
    EXPECT_EQ (host.count (Kind::end), 2);
    EXPECT_EQ (processor.parameter ("switch").getValue(), 0.0f);
}

//==============================================================================
TEST_F (AttachmentFixture, LabelShowsTheSnappedValueAfterTheTick)
{
    processor.set ("steps", 5.0f);
    juce::Label label;
    int textChanges = 0;
    label.onTextChange = [&textChanges] { ++textChanges; };

    qrn::APVTSLabelAttachment attachment (processor.parameter ("steps"), label, nullptr);
    auto& parameter = processor.parameter ("steps");
    // The first tick writes the parameter's formatted text, which fires onTextChange once.
    attachment.getAttachment().handleGlobalTimedAction();
    EXPECT_EQ (label.getText(), parameter.getText (parameter.convertTo0to1 (5.0f), 999));
    EXPECT_EQ (textChanges, 1);

    // Text is parsed and snapped like a float: 2.4 becomes 2, the label is rewritten with the
    // parameter's own text for 2, and one gesture goes out.
    attachment.getAttachment().setValueFromAttached (juce::String ("2.4"));
    attachment.getAttachment().handleGlobalTimedAction();

    EXPECT_EQ (parameter.convertFrom0to1 (parameter.getValue()), 2.0f);
    EXPECT_EQ (label.getText(), parameter.getText (parameter.convertTo0to1 (2.0f), 999));
    EXPECT_EQ (textChanges, 2);
    EXPECT_EQ (host.count (Kind::begin), 1);
}

//==============================================================================
TEST_F (AttachmentFixture, FiftySliderDragsReachTheParameterAsOneGesture)
{
    qrn::SliderUpdater::RateLimitedSlider slider;
    zentara::test::prepareSlider (slider);
    int redraws = 0;
    slider.valueChangedFns.push_back ([&redraws] { ++redraws; });

    qrn::APVTSSliderAttachment attachment (processor.parameter ("gain"), slider, nullptr);
    EXPECT_EQ (redraws, 1); // the functions already in the list ran once
    EXPECT_EQ (slider.getMinimum(), -100.0);
    EXPECT_EQ (slider.getMaximum(), 18.0);

    // Automation first moves the slider to -40, a known starting point for the drag.
    processor.set ("gain", -40.0f);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (slider.getValue() + 40.0) < 1.0e-3; }, 5000));
    host.clear();

    // The mouse-down alone produces one complete gesture; it is cleared so that only the drag is
    // counted.
    slider.mouseDown (zentara::test::dragEvent (slider, 30.0f, 30.0f));
    ASSERT_TRUE (pumpUntil ([&] { return host.count (Kind::end) == 1; }, 5000));
    host.clear();

    // Fifty drag steps of 2 pixels between ticks collapse into one begin/set/end carrying the
    // final slider value.
    for (int i = 1; i <= 50; ++i)
        slider.mouseDrag (zentara::test::dragEvent (slider, 30.0f, 30.0f + (float) i * 2.0f));

    ASSERT_TRUE (pumpUntil ([&] { return host.count (Kind::end) == 1; }, 5000));
    pumpMessages (100);

    EXPECT_EQ (hostKinds(), (std::vector<Kind> { Kind::begin, Kind::set, Kind::end }));
    auto& gain = processor.parameter ("gain");
    EXPECT_NEAR (gain.convertFrom0to1 (gain.getValue()), (float) slider.getValue(), 1.0e-3f);
}

TEST_F (AttachmentFixture, SliderMovedWithTheRightButtonHeldLeavesTheParameter)
{
    qrn::SliderUpdater::RateLimitedSlider slider;
    zentara::test::prepareSlider (slider);
    qrn::APVTSSliderAttachment attachment (processor.parameter ("gain"), slider, nullptr);
    attachment.getAttachment().handleGlobalTimedAction();
    host.clear();

    // Fakes a held right button for the duration of one setValue, and restores the global
    // modifiers right after so later code sees the real state.
    const auto savedModifiers = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::rightButtonModifier;
    slider.setValue (-70.0, juce::sendNotificationSync);
    juce::ModifierKeys::currentModifiers = savedModifiers;

    attachment.getAttachment().handleGlobalTimedAction();
    EXPECT_EQ (host.count (Kind::begin), 0);

    // The right-button move sent nothing, while this ordinary move sends one gesture, showing the
    // attachment still works.
    slider.setValue (-60.0, juce::sendNotificationSync);
    attachment.getAttachment().handleGlobalTimedAction();
    EXPECT_EQ (host.count (Kind::begin), 1);
}
} // namespace
