#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"

#include <chrono>
#include <thread>

namespace
{
/** An owner of heavy work as the threaded manager expects it: registers when
    complete, leaves first when destroyed, and records where and how often its
    update runs. */
struct Worker : public qrn::GlobalThreadedActionInstance<Worker>
{
    explicit Worker (int workMsToUse = 0, bool requestAgainToUse = false)
        : workMs (workMsToUse), requestAgain (requestAgainToUse)
    {
        registerWithManager();
    }

    ~Worker() override
    {
        unregisterFromManager();
        // Leaving the list waited for any pass that was running this worker.
        if (runningWhenLeft != nullptr)
            *runningWhenLeft = running.load();
    }

    void threadedUpdate()
    {
        running = true;
        ++started;
        threadName = juce::Thread::getCurrentThread() != nullptr ? juce::Thread::getCurrentThread()->getThreadName() : juce::String();
        threadId = juce::Thread::getCurrentThreadId();

        if (onUpdate != nullptr)
            onUpdate (*this);

        // Real work in small steps, as a path builder would do.
        const auto end = juce::Time::getMillisecondCounterHiRes() + workMs;
        while (juce::Time::getMillisecondCounterHiRes() < end)
            std::this_thread::sleep_for (std::chrono::microseconds (200));

        if (requestAgain)
            needsUpdate = true;

        ++finished;

        if (externalFinished != nullptr)
            ++*externalFinished;
        running = false;
    }

    std::atomic<bool> needsUpdate { false };
    const int workMs;
    const bool requestAgain;
    std::atomic<int> started { 0 }, finished { 0 };
    std::atomic<bool> running { false };
    bool* runningWhenLeft = nullptr;
    std::atomic<int>* externalFinished = nullptr;
    juce::String threadName;
    std::atomic<juce::Thread::ThreadID> threadId { nullptr };
    std::function<void (Worker&)> onUpdate;
};

using Manager = qrn::GlobalThreadedActionInstanceManager<Worker>;

/** Waits until the manager's thread has run at least `count` further passes. */
bool waitForPasses (Manager& manager, int count)
{
    const auto target = manager.passCount.load() + count;
    return zentara::test::waitUntil ([&] { return manager.passCount.load() >= target; });
}

TEST (ThreadedActionManager, RunsRequestedUpdatesOnItsOwnThreadOnly)
{
    Worker asked, neverAsked;
    auto& manager = asked.getManager();
    ASSERT_EQ (&manager, &neverAsked.getManager());
    EXPECT_FALSE (manager.isThreadRunning()); // owners start it, not the manager

    asked.needsUpdate = true;
    manager.startThread();

    ASSERT_TRUE (zentara::test::waitUntil ([&] { return asked.finished.load() == 1; }));
    ASSERT_TRUE (waitForPasses (manager, 3));

    EXPECT_EQ (asked.started.load(), 1);
    EXPECT_EQ (asked.threadName, "GlobalManagedThread");
    EXPECT_NE (asked.threadId.load(), juce::Thread::getCurrentThreadId());
    EXPECT_EQ (neverAsked.started.load(), 0);
}

TEST (ThreadedActionManager, RequestsBetweenPassesGiveOneUpdateAndARequestDuringAPassOneMore)
{
    Worker worker;
    auto& manager = worker.getManager();
    manager.startThread();
    ASSERT_TRUE (waitForPasses (manager, 1));

    {
        // Holding the pass lock keeps passes from starting while both requests are made.
        const juce::ScopedLock noPass (manager.passLock);
        worker.needsUpdate = true;
        worker.needsUpdate = true;
    }

    ASSERT_TRUE (zentara::test::waitUntil ([&] { return worker.finished.load() == 1; }));
    ASSERT_TRUE (waitForPasses (manager, 3));
    EXPECT_EQ (worker.started.load(), 1);

    // A request that arrives while the update runs leads to exactly one more.
    worker.onUpdate = [] (Worker& w)
    {
        if (w.started.load() == 2)
            w.needsUpdate = true;
    };
    worker.needsUpdate = true;

    ASSERT_TRUE (zentara::test::waitUntil ([&] { return worker.finished.load() == 3; }));
    ASSERT_TRUE (waitForPasses (manager, 3));
    EXPECT_EQ (worker.started.load(), 3);
}

TEST (ThreadedActionManager, WithNothingRegisteredTheThreadKeepsWakingAndASecondStartChangesNothing)
{
    juce::SharedResourcePointer<Manager> manager;
    ASSERT_EQ (manager->getNumInstances(), 0u);

    manager->startThread();
    ASSERT_TRUE (waitForPasses (*manager, 5));
    const auto threadId = manager->getThreadId();

    manager->startThread();
    EXPECT_EQ (manager->getThreadId(), threadId);
    EXPECT_TRUE (waitForPasses (*manager, 5));
}

TEST (ThreadedActionManager, TheLastOwnerTakesTheManagerAndANewOneStartsAfresh)
{
    auto first = std::make_unique<Worker>();
    first->getManager().startThread();
    ASSERT_TRUE (waitForPasses (first->getManager(), 1));
    first.reset();

    Worker second;
    EXPECT_FALSE (second.getManager().isThreadRunning());
    EXPECT_EQ (second.getManager().passCount.load(), 0);
}

TEST (ThreadedActionManager, StopsWithinThreeHundredMillisecondsWhileUpdatesAreMidRun)
{
    // Four owners that keep asking, each update 25 ms of work: a pass is always
    // under way when they and the manager go.
    std::atomic<int> finished { 0 };
    std::vector<std::unique_ptr<Worker>> workers;

    for (int i = 0; i < 4; ++i)
    {
        workers.push_back (std::make_unique<Worker> (25, true));
        workers.back()->externalFinished = &finished;
        workers.back()->needsUpdate = true;
    }

    auto share = std::make_unique<juce::SharedResourcePointer<Manager>>(); // the last share, released below
    (*share)->startThread();
    ASSERT_TRUE (zentara::test::waitUntil ([&] { return workers[2]->running.load(); }));

    int leftWhileRunning = 0;
    const auto start = std::chrono::steady_clock::now();

    for (auto& w : workers)
    {
        bool runningWhenLeft = false;
        w->runningWhenLeft = &runningWhenLeft;
        w.reset();
        leftWhileRunning += runningWhenLeft ? 1 : 0;
    }

    share.reset(); // the manager goes: its thread is told, woken and waited for

    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    EXPECT_LT (elapsed.count(), 300);

    // No owner left while its update ran, and every update ran to its end.
    EXPECT_EQ (leftWhileRunning, 0);
    EXPECT_GE (finished.load(), 1);
}

TEST (ThreadedActionManager, EveryUpdateThatBeganRunsToItsEndWhenOwnerAndManagerGo)
{
    std::atomic<int> started { 0 }, finished { 0 };

    for (int round = 0; round < 5; ++round)
    {
        auto worker = std::make_unique<Worker> (20, true);
        worker->onUpdate = [&started] (Worker&) { ++started; };
        worker->externalFinished = &finished;
        worker->needsUpdate = true;
        worker->getManager().startThread();

        ASSERT_TRUE (zentara::test::waitUntil ([&] { return worker->running.load(); }));
        worker.reset(); // leaves the list, then releases the last share: the manager stops
    }

    EXPECT_GE (started.load(), 5);
    EXPECT_EQ (started.load(), finished.load());
}
} // namespace
