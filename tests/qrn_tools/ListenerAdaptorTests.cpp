/*
 * Tests the qrn adaptors that tie callbacks to juce::ValueTree properties, plugin parameters,
 * change broadcasters and labels, mostly by counting calls before and after each adaptor is
 * destroyed. The parameter tests drive a TestParameterProcessor's gain parameter, from the message
 * thread or from other threads, and pump the message loop with pumpUntil or pumpMessages so that
 * deferred calls from the APVTSCallback manager's ticks can arrive. Several tests end with changes
 * that carry no expectation: they rely on the destroyed object no longer being registered with the
 * source.
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"
#include "TestParameterProcessor.h"

#include <thread>

namespace
{
using zentara::test::pumpMessages;
using zentara::test::pumpUntil;
using zentara::test::TestParameterProcessor;

// otherIdt is a second property whose changes the octave callback must ignore.
const juce::Identifier stateIdt { "PluginState" };
const juce::Identifier octaveIdt { "currentOctave" };
const juce::Identifier otherIdt { "fugMode" };

//==============================================================================
TEST (ValueTreeCallback, CallsOnceAtConstructionThenOncePerChangeOfItsProperty)
{
    struct Case
    {
        const char* name;
        bool treeHasProperty;
    };

    // The same checks run with the property set beforehand and without it.
    for (const auto& c : { Case { "present", true }, Case { "missing", false } })
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree tree (stateIdt);

        if (c.treeHasProperty)
            tree.setProperty (octaveIdt, 4, nullptr);

        std::vector<juce::var> calls;
        qrn::ValueTreeCallback<juce::var> callback (tree, octaveIdt, [&calls] (juce::var v) { calls.push_back (v); });

        // The constructor calls the function once with the current value; when the property is
        // missing, that value is a void var.
        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].isVoid(), ! c.treeHasProperty);
        if (c.treeHasProperty)
        {
            EXPECT_EQ ((int) calls[0], 4);
        }

        tree.setProperty (octaveIdt, 5, nullptr);
        // A change of another property adds no call, so the three sets take the count from 1 to 3,
        // not 4.
        tree.setProperty (otherIdt, true, nullptr);
        tree.setProperty (octaveIdt, 6, nullptr);

        ASSERT_EQ (calls.size(), 3u);
        EXPECT_EQ ((int) calls[1], 5);
        EXPECT_EQ ((int) calls[2], 6);
    }
}

TEST (ValueTreeCallback, IgnoresSubTreesOfAnotherTypeAndOutlivesTheCallersTreeObject)
{
    std::vector<juce::var> calls;
    juce::ValueTree child ("midSideTree");
    std::unique_ptr<qrn::ValueTreeCallback<juce::var>> callback;

    {
        juce::ValueTree tree (stateIdt);
        tree.appendChild (child, nullptr);
        // The callback is built inside the scope, and tree goes out of scope right after.
        callback = std::make_unique<qrn::ValueTreeCallback<juce::var>> (tree, octaveIdt, [&calls] (juce::var v) { calls.push_back (v); });
    }

    // The caller's tree object is gone; the callback listens on its own copy.
    child.setProperty (octaveIdt, 1, nullptr);
    // The child is a sub-tree of another type, so setting the same property name on it leaves only
    // the construction call.
    EXPECT_EQ (calls.size(), 1u);

    // ValueTree objects share their data by reference count, so this parent is the same tree the
    // callback holds.
    auto parent = child.getParent(); // alive only through the callback's copy
    ASSERT_TRUE (parent.isValid());
    parent.setProperty (octaveIdt, 7, nullptr);
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ ((int) calls[1], 7);

    // Destroyed: later changes reach nothing (the sanitizer build would see a stale listener).
    callback.reset();
    parent.setProperty (octaveIdt, 8, nullptr);
    EXPECT_EQ (calls.size(), 2u);
}

struct CountingTreeListener : public qrn::ValueTreeListener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    int changes = 0;
};

TEST (ValueTreeListener, ListensOncePerAdditionAndLeavesEveryTreeOnDestruction)
{
    juce::ValueTree first (stateIdt), second ("Other");
    auto listener = std::make_unique<CountingTreeListener>();

    // The second addition to first is kept as well: one change on first counts twice, one change
    // on second counts once.
    listener->addAsListenerToTree (first);
    listener->addAsListenerToTree (first);
    listener->addAsListenerToTree (second);

    first.setProperty (octaveIdt, 1, nullptr);
    EXPECT_EQ (listener->changes, 2);
    second.setProperty (octaveIdt, 1, nullptr);
    EXPECT_EQ (listener->changes, 3);

    // The sets after the reset carry no expectation; any registration left on either tree would
    // call into the destroyed listener.
    listener.reset();
    first.setProperty (octaveIdt, 2, nullptr);
    second.setProperty (octaveIdt, 2, nullptr);
}

//==============================================================================
struct CallbackRecorder
{
    // Immediate calls may come from any thread, so their fields are atomic; deferred calls are
    // checked to run on the message thread and use plain fields.
    std::atomic<int> immediateCalls { 0 };
    std::atomic<float> lastImmediate { -1.0f };
    std::atomic<bool> immediateOffMessageThread { false };
    int deferredCalls = 0;
    float lastDeferred = -1.0f;

    std::function<void (float)> immediate()
    {
        return [this] (float v)
        {
            ++immediateCalls;
            lastImmediate = v;
            // Sticky flag: a single call off the message thread is enough to set it.
            if (! juce::MessageManager::existsAndIsCurrentThread())
                immediateOffMessageThread = true;
        };
    }

    std::function<void (float)> deferred()
    {
        return [this] (float v)
        {
            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
            ++deferredCalls;
            lastDeferred = v;
        };
    }
};

using CallbackManager = qrn::APVTSCallback::Manager;

TEST (APVTSCallback, DeliversEachModeAsTheModeTableSays)
{
    struct Case
    {
        const char* name;
        bool immediate;
        bool deferred;
        int mode;
    };

    // Mode numbers as getMode reports them: 0 with both functions, 1 with only deferred, 2 with
    // only immediate. Only the modes with a deferred function put the callback in the manager.
    const Case cases[] = {
        { "both", true, true, 0 },
        { "deferred only", false, true, 1 },
        { "immediate only", true, false, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestParameterProcessor processor;
        processor.set ("gain", -6.0f);

        CallbackRecorder rec;
        qrn::APVTSCallback callback (processor.parameters, "gain",
                                     c.immediate ? rec.immediate() : nullptr,
                                     c.deferred ? rec.deferred() : nullptr);

        EXPECT_EQ (callback.getMode(), c.mode);
        EXPECT_EQ (callback.getManager().contains (&callback), c.deferred);

        // The current value: immediately inside the constructor, deferred at the first tick.
        EXPECT_EQ (rec.immediateCalls.load(), c.immediate ? 1 : 0);
        if (c.immediate)
        {
            EXPECT_NEAR (rec.lastImmediate.load(), -6.0f, 1.0e-4f);
        }

        if (c.deferred)
        {
            ASSERT_TRUE (pumpUntil ([&] { return rec.deferredCalls == 1; }, 5000));
            EXPECT_NEAR (rec.lastDeferred, -6.0f, 1.0e-4f);
        }

        // Five changes within one tick period: five immediate calls, one deferred
        // call with the last value.
        for (int i = 1; i <= 5; ++i)
            processor.set ("gain", (float) -i);

        // One call at construction plus five changes gives 6, and the last value set was -5.
        EXPECT_EQ (rec.immediateCalls.load(), c.immediate ? 6 : 0);
        if (c.immediate)
        {
            EXPECT_NEAR (rec.lastImmediate.load(), -5.0f, 1.0e-4f);
        }

        // The deferred call comes at the next tick; without a deferred function nothing
        // comes at all (ticks of other callbacks have run past it meanwhile).
        if (c.deferred)
        {
            ASSERT_TRUE (pumpUntil ([&] { return rec.deferredCalls >= 2; }, 10000));
        }
        else
        {
            // A new callback with a deferred function gets its first value at the next
            // tick, so once it has, a tick has run since the changes.
            int probeCalls = 0;
            qrn::APVTSCallback probe (processor.parameters, "gain", nullptr, [&] (float) { ++probeCalls; });
            ASSERT_TRUE (pumpUntil ([&] { return probeCalls > 0; }, 10000));
        }
        // The construction value plus one coalesced call for the five changes gives 2.
        EXPECT_EQ (rec.deferredCalls, c.deferred ? 2 : 0);
        if (c.deferred)
        {
            EXPECT_NEAR (rec.lastDeferred, -5.0f, 1.0e-4f);
        }
    }
}

TEST (APVTSCallback, AutomationOnAnotherThreadCallsImmediatelyThereAndCoalescesForTheTick)
{
    TestParameterProcessor processor;
    CallbackRecorder rec;
    qrn::APVTSCallback callback (processor.parameters, "gain", rec.immediate(), rec.deferred());
    ASSERT_TRUE (pumpUntil ([&] { return rec.deferredCalls == 1; }, 5000));

    // finished lets the message loop keep pumping, and so ticking, while the other thread is still
    // setting values.
    std::atomic<bool> finished { false };
    // 2000 sets cycle through 0 to -89, then a final -42 that both functions must end on.
    std::thread audioThread ([&]
    {
        for (int i = 0; i < 2000; ++i)
            processor.set ("gain", (float) -(i % 90));

        processor.set ("gain", -42.0f);
        finished = true;
    });

    // The message thread keeps ticking while the other thread automates.
    pumpUntil ([&] { return finished.load(); }, 5000);
    audioThread.join();

    EXPECT_TRUE (rec.immediateOffMessageThread.load());
    EXPECT_NEAR (rec.lastImmediate.load(), -42.0f, 1.0e-4f);
    // The deferred side must reach the last value; sixty further pumps with no change must add no
    // deferred call.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (rec.lastDeferred + 42.0f) < 1.0e-4f; }, 5000));
    const auto deferredCalls = rec.deferredCalls;
    pumpMessages (60);
    EXPECT_EQ (rec.deferredCalls, deferredCalls);
}

TEST (APVTSCallback, DestructionWhileAnotherThreadChangesTheParameterIsSafe)
{
    TestParameterProcessor processor;
    std::atomic<bool> stop { false };
    std::atomic<int> changesMade { 0 };

    std::thread automation ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            processor.set ("gain", (float) -(i % 100));
            ++changesMade;
        }
    });

    // Each round's counters outlive the round, so a call after destruction is seen, not
    // just survived.
    constexpr int rounds = 200;
    // One slot per round for each function; atomics because calls come from the automation thread
    // as well as the message thread.
    std::vector<std::atomic<int>> immediateCalls (rounds), deferredCalls (rounds);
    std::vector<int> callsAtDestruction (rounds);

    for (int round = 0; round < rounds; ++round)
    {
        auto& immediate = immediateCalls[(size_t) round];
        auto& deferred = deferredCalls[(size_t) round];
        auto callback = std::make_unique<qrn::APVTSCallback> (processor.parameters, "gain",
                                                              [&immediate] (float) { ++immediate; },
                                                              [&deferred] (float) { ++deferred; });

        // Each callback lives through some automation from the other thread.
        const auto changesBefore = changesMade.load();
        // Waits for three changes from the other thread while this round's callback exists.
        while (changesMade.load() < changesBefore + 3)
            std::this_thread::yield();

        // Every twentieth round also waits for a tick to deliver a deferred call, so some
        // callbacks are destroyed after the manager has already called them.
        if (round % 20 == 0)
        {
            EXPECT_TRUE (pumpUntil ([&deferred] { return deferred.load() > 0; }, 10000)) << "round " << round;
        }

        callback.reset();
        // Taken right after destruction; any later call makes the final total differ from this
        // count.
        callsAtDestruction[(size_t) round] = immediate.load() + deferred.load();
    }

    // More automation, and ticks, after the last destruction.
    const auto changesAfter = changesMade.load();
    while (changesMade.load() < changesAfter + 100)
        std::this_thread::yield();
    pumpMessages (50);

    stop = true;
    automation.join();

    for (int round = 0; round < rounds; ++round)
    {
        const auto total = immediateCalls[(size_t) round].load() + deferredCalls[(size_t) round].load();
        EXPECT_EQ (total, callsAtDestruction[(size_t) round]) << "round " << round << " was called after destruction";
        EXPECT_GE (immediateCalls[(size_t) round].load(), 3) << "round " << round;   // the value at construction, then changes
    }
}

TEST (APVTSCallbacks, DestroysItsCallbacksLastAddedFirstEachOneLeavingTheParameter)
{
    TestParameterProcessor processor;
    std::vector<int> destroyed;
    std::atomic<int> callsAfterDestruction { 0 };
    bool alive = true;

    // Records its id when destroyed; each function holds a shared pointer to one, so it dies with
    // the last copy of that function.
    struct DestructionLog
    {
        DestructionLog (std::vector<int>& l, int i) : log (l), id (i) {}
        ~DestructionLog() { log.push_back (id); }
        std::vector<int>& log;
        int id;
    };

    {
        qrn::APVTSCallbacks callbacks;

        for (int id = 0; id < 3; ++id)
        {
            auto token = std::make_shared<DestructionLog> (destroyed, id);
            // Only the immediate function is given, so each callback calls it during construction
            // while alive is still true, which is not counted.
            callbacks.add (std::make_unique<qrn::APVTSCallback> (processor.parameters, "gain",
                                                                 [token, &alive, &callsAfterDestruction] (float)
                                                                 {
                                                                     if (! alive)
                                                                         ++callsAfterDestruction;
                                                                 }));
        }

        EXPECT_EQ (callbacks.size(), 3);
        EXPECT_TRUE (destroyed.empty());
    }

    alive = false;
    // The order 2, 1, 0 shows the container destroyed its callbacks last added first, along with
    // their functions.
    EXPECT_EQ (destroyed, (std::vector<int> { 2, 1, 0 }));
    processor.set ("gain", -3.0f);
    // A change after the container is gone reaches none of the three functions.
    EXPECT_EQ (callsAfterDestruction.load(), 0);
}

//==============================================================================
struct ChangeCounter : public qrn::ChangeListenerRAII
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

TEST (ChangeListenerRAII, AddedTwiceHearsEachChangeOnceAndDetachesFromEveryBroadcaster)
{
    juce::ChangeBroadcaster first, second;
    auto listener = std::make_unique<ChangeCounter>();

    listener->addAsChangeListenerTo (first);
    // The second addition to first has no effect here: one change message counts once, unlike
    // ValueTreeListener above.
    listener->addAsChangeListenerTo (first);
    listener->addAsChangeListenerTo (second);

    // Synchronous messages reach the listener before the call returns, so the count can be checked
    // right away.
    first.sendSynchronousChangeMessage();
    EXPECT_EQ (listener->changes, 1);
    second.sendSynchronousChangeMessage();
    EXPECT_EQ (listener->changes, 2);

    // The messages after the reset carry no expectation; they would reach the destroyed listener
    // only if it were still registered.
    listener.reset();
    first.sendSynchronousChangeMessage();
    second.sendSynchronousChangeMessage();
}

//==============================================================================
TEST (LabelListenerCallback, ForwardsTextChangesAndSurvivesItsLabel)
{
    auto label = std::make_unique<juce::Label>();
    auto keptLabel = std::make_unique<juce::Label>();
    // Declared after both labels, so at scope end it is destroyed before keptLabel, while label
    // has already been reset by then.
    qrn::LabelListenerCallback adaptor;
    std::vector<juce::Label*> changed;
    adaptor.labelTextChangedFn = [&changed] (juce::Label* l) { changed.push_back (l); };

    adaptor.addAsListenerTo (*label);
    adaptor.addAsListenerTo (*keptLabel);

    // sendNotificationSync delivers each change before setText returns, so the order in changed
    // matches the calls.
    label->setText ("a", juce::sendNotificationSync);
    keptLabel->setText ("b", juce::sendNotificationSync);
    EXPECT_EQ (changed, (std::vector<juce::Label*> { label.get(), keptLabel.get() }));

    // The adaptor is destroyed after one of its labels: it skips that one.
    label.reset();
}
} // namespace
