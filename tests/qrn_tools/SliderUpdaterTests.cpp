/*
 * Exercises two pieces: FIFOContainer, a fixed ring from which popLast takes only the newest item,
 * and RateLimitedSlider, whose mouse drags are queued and later applied by a shared SliderUpdater
 * instead of moving the slider at once. The ring tests cover its capacity, wrap-around, per-slot
 * initialiser, closed state and a producer and consumer on two threads. The slider tests compare
 * each RateLimitedSlider with a plain juce::Slider given only the final drag, pumping the message
 * loop until the queue drains. The last test checks that one updater is shared by all live sliders
 * and goes away with the last.
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "SliderTestHelpers.h"
#include "TestHelpers.h"

#include <thread>

namespace
{
using zentara::test::dragEvent;
using zentara::test::prepareSlider;
using zentara::test::pumpMessages;
using zentara::test::pumpUntil;
using RateLimitedSlider = qrn::SliderUpdater::RateLimitedSlider;

//==============================================================================
TEST (FIFOContainer, HoldsOneItemFewerThanItsCapacity)
{
    for (int capacity : { 2, 5, 400 })
    {
        SCOPED_TRACE (capacity);
        qrn::FIFOContainer<int> fifo (capacity);

        // A ring of capacity n stores n - 1 items; with capacity 5, the adds of 0 to 3 succeed and
        // 999 is refused.
        for (int i = 0; i < capacity - 1; ++i)
            ASSERT_TRUE (fifo.add (i));

        EXPECT_FALSE (fifo.add (999));
        EXPECT_EQ (fifo.getNumReady(), capacity - 1);

        // popLast takes the newest and drops the rest; the ring is empty after it.
        int out = -1;
        // The newest item is capacity - 2, so capacity 5 yields 3.
        ASSERT_TRUE (fifo.popLast (out));
        EXPECT_EQ (out, capacity - 2);
        EXPECT_EQ (fifo.getNumReady(), 0);

        // Setting out to 42 first shows that a failed pop leaves its argument untouched.
        out = 42;
        EXPECT_FALSE (fifo.popLast (out));
        EXPECT_EQ (out, 42);
    }
}

TEST (FIFOContainer, PopLastSwapsTheNewestAcrossTheWrapAndTheInitialiserRunsOncePerSlot)
{
    std::vector<int> initialised;
    int next = 100;
    // The initialiser runs for the four slots at construction, so they receive 100 to 103 in
    // order.
    qrn::FIFOContainer<int> fifo (4, [&] (int& slot) { slot = next; initialised.push_back (next++); });
    EXPECT_EQ (initialised, (std::vector<int> { 100, 101, 102, 103 }));

    // Walk the indices round the ring several times.
    for (int round = 0; round < 6; ++round)
    {
        // Each round adds two and pops, so six rounds move the indices twelve places and cross the
        // end of the four-slot ring more than once.
        ASSERT_TRUE (fifo.add (round * 10 + 1));
        ASSERT_TRUE (fifo.add (round * 10 + 2));

        int out = -round;
        ASSERT_TRUE (fifo.popLast (out));
        EXPECT_EQ (out, round * 10 + 2);
    }

    // The argument's old content goes into the newest slot; the ring stays usable.
    std::unique_ptr<int> held = std::make_unique<int> (7);
    qrn::FIFOContainer<std::unique_ptr<int>> owning (3);
    ASSERT_TRUE (owning.add (std::make_unique<int> (1)));
    ASSERT_TRUE (owning.add (std::make_unique<int> (2)));
    // popLast swaps, so a move-only type works: held gets the pointer to 2, and its old pointer to
    // 7 goes into the ring.
    ASSERT_TRUE (owning.popLast (held));
    EXPECT_EQ (*held, 2);
}

TEST (FIFOContainer, ClosedRingNeitherAddsNorPops)
{
    qrn::FIFOContainer<int> fifo (4);
    ASSERT_TRUE (fifo.add (1));
    // Closing refuses adds and pops but keeps the stored item, which the pop after reopening
    // returns.
    fifo.setClosed (true);

    int out = 0;
    EXPECT_FALSE (fifo.add (2));
    EXPECT_FALSE (fifo.popLast (out));
    EXPECT_EQ (out, 0);

    fifo.setClosed (false);
    EXPECT_TRUE (fifo.popLast (out));
    EXPECT_EQ (out, 1);
}

TEST (FIFOContainer, ProducerAndConsumerOnTwoThreadsSeeOnlyNewerItems)
{
    qrn::FIFOContainer<int> fifo (16);
    constexpr int last = 20000;
    std::atomic<bool> done { false };

    // On a full ring the producer yields and retries, so every value from 1 to 20000 goes in, in
    // order.
    std::thread producer ([&]
    {
        for (int i = 1; i <= last; ++i)
            while (! fifo.add (i))
                std::this_thread::yield();

        done = true;
    });

    int previous = 0;
    int out = 0;

    // The loop goes on after done while items remain, so the final value 20000 is always popped.
    while (! done.load() || fifo.getNumReady() > 0)
    {
        if (fifo.popLast (out))
        {
            // popLast may skip items but must never return one that is older than or equal to the
            // last.
            ASSERT_GT (out, previous);
            previous = out;
        }
    }

    producer.join();
    EXPECT_EQ (previous, last);
}

//==============================================================================
struct SliderFixture : public testing::Test
{
    SliderFixture()
    {
        prepareSlider (slider);
        prepareSlider (reference);
        slider.valueChangedFns.push_back ([this] { ++changes; });
    }

    RateLimitedSlider slider;
    juce::Slider reference;
    int changes = 0;
};

TEST_F (SliderFixture, FiftyDragsBetweenTicksMoveTheSliderOnceToTheLast)
{
    // Both sliders get the same press, so the reference, given only the final drag, ends where the
    // queued drags should.
    slider.mouseDown (dragEvent (slider, 20.0f, 20.0f));
    reference.mouseDown (dragEvent (reference, 20.0f, 20.0f));
    const auto changesAfterDown = changes;

    for (int i = 1; i <= 50; ++i)
        slider.mouseDrag (dragEvent (slider, 20.0f, 20.0f + (float) i * 3.0f));

    // Drags only queue, and nothing moves before the updater ticks.
    EXPECT_EQ (changes, changesAfterDown); // nothing applied yet
    EXPECT_EQ (slider.getNumQueuedDrags(), 50);

    ASSERT_TRUE (pumpUntil ([&] { return slider.getNumQueuedDrags() == 0; }, 5000));
    // Fifty drags give one change, to the last position: 20 + 50 × 3 = 170.
    EXPECT_EQ (changes, changesAfterDown + 1);

    reference.mouseDrag (dragEvent (reference, 20.0f, 20.0f + 50.0f * 3.0f));
    EXPECT_DOUBLE_EQ (slider.getValue(), reference.getValue());

    // Further pumping must not apply anything more.
    pumpMessages (100);
    EXPECT_EQ (changes, changesAfterDown + 1);
}

TEST_F (SliderFixture, AFullRingKeepsTheFirst399DragsAndDropsTheRest)
{
    slider.mouseDown (dragEvent (slider, 10.0f, 10.0f));
    reference.mouseDown (dragEvent (reference, 10.0f, 10.0f));

    for (int i = 1; i <= 450; ++i)
        slider.mouseDrag (dragEvent (slider, 10.0f, 10.0f + (float) i * 0.4f));

    // Drags 400 to 450 are dropped, so the slider ends at drag 399: 10 + 399 × 0.4 = 169.6.
    EXPECT_EQ (slider.getNumQueuedDrags(), RateLimitedSlider::queueCapacity - 1);
    ASSERT_TRUE (pumpUntil ([&] { return slider.getNumQueuedDrags() == 0; }, 5000));

    reference.mouseDrag (dragEvent (reference, 10.0f, 10.0f + 399.0f * 0.4f));
    EXPECT_DOUBLE_EQ (slider.getValue(), reference.getValue());
}

TEST_F (SliderFixture, RightButtonDragsAndDisabledSlidersDoNotMove)
{
    slider.mouseDown (dragEvent (slider, 50.0f, 50.0f));
    const auto startValue = slider.getValue();
    const auto changesAfterDown = changes;

    // A right-button drag is not queued at all.
    slider.mouseDrag (dragEvent (slider, 50.0f, 150.0f, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (slider.getNumQueuedDrags(), 0);

    // Inside a disabled parent, queued drags are consumed and discarded.
    juce::Component parent;
    parent.addChildComponent (slider);
    parent.setEnabled (false);

    slider.mouseDrag (dragEvent (slider, 50.0f, 150.0f));
    // Disabled through its parent, the slider still queues the drag, but the tick discards it.
    EXPECT_EQ (slider.getNumQueuedDrags(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return slider.getNumQueuedDrags() == 0; }, 5000));

    EXPECT_EQ (slider.getValue(), startValue);
    EXPECT_EQ (changes, changesAfterDown);
    parent.removeChildComponent (&slider);
}

TEST (SliderUpdater, IsCreatedByTheFirstSliderAndDestroyedWithTheLast)
{
    // Needs every slider from earlier tests to be destroyed already.
    ASSERT_EQ (qrn::SliderUpdater::getNumLiveUpdaters(), 0);

    auto first = std::make_unique<RateLimitedSlider>();
    EXPECT_EQ (qrn::SliderUpdater::getNumLiveUpdaters(), 1);
    EXPECT_TRUE (first->getSliderUpdater().isTicking());
    EXPECT_EQ (first->getSliderUpdater().getPeriodMs(), 33);
    EXPECT_EQ (first->findColour (juce::Slider::rotarySliderFillColourId), juce::Colours::grey);

    auto second = std::make_unique<RateLimitedSlider>();
    // Both sliders share a single updater instance.
    EXPECT_EQ (&first->getSliderUpdater(), &second->getSliderUpdater());
    EXPECT_EQ (second->getSliderUpdater().getNumSliders(), 2);

    first.reset();
    EXPECT_EQ (second->getSliderUpdater().getNumSliders(), 1);
    second.reset();
    EXPECT_EQ (qrn::SliderUpdater::getNumLiveUpdaters(), 0);

    // A new slider starts a fresh updater that applies its drags.
    RateLimitedSlider third;
    prepareSlider (third);
    EXPECT_EQ (qrn::SliderUpdater::getNumLiveUpdaters(), 1);
    EXPECT_EQ (third.getSliderUpdater().getNumSliders(), 1);

    // The new updater must apply a drag from 10 to 120 within 5 seconds.
    third.mouseDown (dragEvent (third, 10.0f, 10.0f));
    third.mouseDrag (dragEvent (third, 10.0f, 120.0f));
    const auto before = third.getValue();
    EXPECT_TRUE (pumpUntil ([&] { return third.getValue() != before; }, 5000));
}
} // namespace
