#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"

#include <thread>

namespace
{
using zentara::test::pumpMessages;
using zentara::test::pumpUntil;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

TEST (DelayedActions, ActionRunsAtTheFirstPollAfterItsDelayThenTheSchedulerGoesIdle)
{
    struct Case
    {
        double delaySeconds;
        int longestPollMs;
    };

    // The cover-pane removal and the asynchronous resize.
    const Case cases[] = { { 0.25, 62 }, { 0.001, 10 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.delaySeconds);
        qrn::DelayedActions scheduler;
        EXPECT_FALSE (scheduler.isTimerRunning());
        EXPECT_EQ (scheduler.getMinPeriodMs(), 1000);

        double ranAfterMs = -1.0;
        bool ranOnMessageThread = false;
        const auto added = nowMs();

        scheduler.addAction (c.delaySeconds, [&]
        {
            ranAfterMs = nowMs() - added;
            ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        }, c.longestPollMs);

        EXPECT_TRUE (scheduler.isTimerRunning());
        EXPECT_EQ (scheduler.getTimerPeriodMs(), c.longestPollMs);

        ASSERT_TRUE (pumpUntil ([&] { return ranAfterMs >= 0.0; }, 10000));
        EXPECT_TRUE (ranOnMessageThread);
        EXPECT_GT (ranAfterMs, c.delaySeconds * 1000.0);
        // At most one poll late, plus slack for a loaded (sanitised) machine.
        EXPECT_LT (ranAfterMs, c.delaySeconds * 1000.0 + c.longestPollMs + 500.0);

        EXPECT_FALSE (scheduler.isTimerRunning());
        EXPECT_EQ (scheduler.getNumPending(), 0);
        EXPECT_EQ (scheduler.getMinPeriodMs(), 1000);
    }
}

TEST (DelayedActions, ActionsDueAtTheSameTickRunOnceEachInOrderOfAddition)
{
    qrn::DelayedActions scheduler;
    std::vector<int> log;

    for (int i = 1; i <= 3; ++i)
        scheduler.addAction (0.0, [&log, i] { log.push_back (i); }, 10);

    ASSERT_TRUE (pumpUntil ([&] { return ! log.empty(); }, 5000));
    EXPECT_EQ (log, (std::vector<int> { 1, 2, 3 }));

    pumpMessages (60);
    EXPECT_EQ (log, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE (scheduler.isTimerRunning());
}

TEST (DelayedActions, RunningTimerKeepsItsPeriodAndTheNextStartUsesTheNewActionsPoll)
{
    qrn::DelayedActions scheduler;
    bool early = false, late = false;

    scheduler.addAction (1.0, [&late] { late = true; }, 62);
    scheduler.addAction (0.001, [&early] { early = true; }, 10);

    // The timer was started by the first addition and keeps that period.
    EXPECT_EQ (scheduler.getTimerPeriodMs(), 62);
    EXPECT_EQ (scheduler.getMinPeriodMs(), 10);

    ASSERT_TRUE (pumpUntil ([&] { return early; }, 5000));
    EXPECT_FALSE (late);
    EXPECT_TRUE (scheduler.isTimerRunning());
    EXPECT_EQ (scheduler.getTimerPeriodMs(), 62);
    // Recomputed for the remaining action: its own longest poll (less than half
    // its remaining time), never below 10 ms.
    EXPECT_EQ (scheduler.getMinPeriodMs(), 62);

    ASSERT_TRUE (pumpUntil ([&] { return late; }, 5000));
    EXPECT_FALSE (scheduler.isTimerRunning());

    // Idle again: the next addition starts the timer with its own poll period.
    scheduler.addAction (0.001, [] {}, 10);
    EXPECT_EQ (scheduler.getTimerPeriodMs(), 10);
}

TEST (DelayedActions, ResetAndDestructionDropPendingActionsUnrun)
{
    auto ranCount = std::make_shared<int> (0);
    const auto capture = [&ranCount] { return [ranCount] { ++*ranCount; }; };

    qrn::DelayedActions scheduler;
    scheduler.addAction (0.02, capture(), 10);
    scheduler.addAction (0.02, capture(), 10);
    scheduler.reset();

    EXPECT_FALSE (scheduler.isTimerRunning());
    EXPECT_EQ (scheduler.getNumPending(), 0);
    EXPECT_EQ (scheduler.getMinPeriodMs(), 1000);

    {
        qrn::DelayedActions doomed;
        doomed.addAction (0.02, capture(), 10);
    }

    // The dropped actions' functions were destroyed with them.
    EXPECT_EQ (ranCount.use_count(), 1);
    pumpMessages (80);
    EXPECT_EQ (*ranCount, 0);
}

TEST (DelayedActions, ActionsAddedFromAnotherThreadRunOnTheMessageThread)
{
    qrn::DelayedActions scheduler;
    std::atomic<int> ran { 0 };
    std::atomic<int> offThread { 0 };

    std::thread renderThread ([&]
    {
        for (int i = 0; i < 20; ++i)
        {
            scheduler.addAction (0.001, [&]
            {
                ++ran;
                if (! juce::MessageManager::existsAndIsCurrentThread())
                    ++offThread;
            }, 10);
            juce::Thread::sleep (1);
        }
    });

    // The message thread polls while the other thread keeps adding.
    const auto done = pumpUntil ([&] { return ran.load() == 20; }, 3000);
    renderThread.join();

    EXPECT_TRUE (done || pumpUntil ([&] { return ran.load() == 20; }, 5000));
    EXPECT_EQ (offThread.load(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return ! scheduler.isTimerRunning(); }, 5000));
}

TEST (DelayedActions, AnActionMayResetOrAddToItsOwnSchedulerSafely)
{
    qrn::DelayedActions scheduler;
    std::vector<int> log;

    // Adding from inside a running action: the new one waits for a later poll.
    scheduler.addAction (0.0, [&]
    {
        log.push_back (1);
        scheduler.addAction (0.0, [&log] { log.push_back (2); }, 10);
    }, 10);

    ASSERT_TRUE (pumpUntil ([&] { return log.size() == 2; }, 5000));
    EXPECT_EQ (log, (std::vector<int> { 1, 2 }));

    // Resetting from inside a running action drops the rest unrun.
    log.clear();
    scheduler.addAction (0.0, [&] { log.push_back (3); scheduler.reset(); }, 10);
    scheduler.addAction (0.0, [&log] { log.push_back (4); }, 10);

    ASSERT_TRUE (pumpUntil ([&] { return ! log.empty(); }, 5000));
    pumpMessages (60);
    EXPECT_EQ (log, (std::vector<int> { 3 }));
    EXPECT_FALSE (scheduler.isTimerRunning());
    EXPECT_EQ (scheduler.getNumPending(), 0);
}
} // namespace
