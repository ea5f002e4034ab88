/*
 * Exercises three facilities: a TimerAction that calls an assignable action on a period, a timed
 * manager shared per instance type and rate that ticks registered instances, and a live-instance
 * counter on PluginWithDebugger. The timer and manager tests pump the message loop with the
 * helpers so that ticks can be delivered, and they wait with generous time limits. Probe registers
 * only at the end of its constructor and unregisters first in its destructor. Any tick that
 * reaches a probe while it is incomplete is counted in a static shared by all probes of one rate.
 * The manager tests cover lifetime, period rounding, tick order, and instances leaving during a
 * tick.
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"

#include <thread>

namespace
{
using zentara::test::pumpMessages;
using zentara::test::pumpUntil;

//==============================================================================
TEST (TimerAction, DefaultConstructedIsIdleWithAOneSecondInterval)
{
    // A default timer is stopped, and its period reads 0 while its stored interval is 1000.
    qrn::TimerAction timer;

    EXPECT_FALSE (timer.isRunning());
    EXPECT_EQ (timer.getIntervalMs(), 1000);
    EXPECT_EQ (timer.getPeriodMs(), 0);
}

TEST (TimerAction, ConstructedWithAnActionTicksUntilDestroyed)
{
    int ticks = 0;
    // Constructing with an action and 5 ms starts it at once, without a separate start call.
    auto timer = std::make_unique<qrn::TimerAction> ([&ticks] { ++ticks; }, 5);

    EXPECT_TRUE (timer->isRunning());
    EXPECT_EQ (timer->getPeriodMs(), 5);
    ASSERT_TRUE (pumpUntil ([&] { return ticks >= 3; }, 5000));

    // After destruction, pumping further messages must add no ticks, so no pending tick reaches
    // the destroyed timer.
    timer.reset();
    const auto ticksAtDestruction = ticks;
    pumpMessages (40);
    EXPECT_EQ (ticks, ticksAtDestruction);
}

TEST (TimerAction, StartWhileRunningKeepsThePeriodUntilTheNextStop)
{
    int ticks = 0;
    qrn::TimerAction timer;
    timer.action = [&ticks] { ++ticks; };

    // The second start while running only records interval 10; the running period stays 50 until a
    // stop.
    timer.start (50);
    timer.start (10);
    EXPECT_EQ (timer.getPeriodMs(), 50);
    EXPECT_EQ (timer.getIntervalMs(), 10);

    timer.stop();
    EXPECT_FALSE (timer.isRunning());
    timer.stop(); // no effect when stopped

    // Restarting with the stored interval makes 10 the running period.
    timer.start (timer.getIntervalMs());
    EXPECT_EQ (timer.getPeriodMs(), 10);
    EXPECT_TRUE (pumpUntil ([&] { return ticks >= 2; }, 5000));
}

TEST (TimerAction, ActionReplacedWhileRunningTakesEffectAtTheNextTick)
{
    int first = 0, second = 0;
    qrn::TimerAction timer ([&first] { ++first; }, 5);

    ASSERT_TRUE (pumpUntil ([&] { return first > 0; }, 5000));
    // Swapping the action on the message thread between ticks is expected to stop the first
    // counter, which must stay at its value from the swap.
    timer.action = [&second] { ++second; };
    const auto firstAtSwap = first;

    ASSERT_TRUE (pumpUntil ([&] { return second > 0; }, 5000));
    EXPECT_EQ (first, firstAtSwap);
}

//==============================================================================
/** A timed instance that joins its manager only once it is complete, as every
    timed type must. It counts its ticks and checks that none reaches it while
    it is not fully built. */
template <int Hz>
struct Probe : public qrn::GlobalTimedActionInstance<Probe<Hz>, Hz, 1>
{
    /** With tickedBeside, the constructor runs the message loop, while incomplete, until
        that registered probe has been ticked three times. */
    explicit Probe (std::vector<int>* logToUse = nullptr, int idToUse = 0, const Probe* tickedBeside = nullptr)
        : log (logToUse), id (idToUse)
    {
        // A constructor that runs the message loop before it is complete must
        // still not be ticked.
        if (tickedBeside != nullptr)
            pumpWhileTicking (*tickedBeside);

        // Complete is set before registering, so any tick arriving after registration finds it
        // true.
        complete = true;
        this->registerWithManager();
    }

    ~Probe() override
    {
        // Unregistering comes before clearing the flag, mirroring the constructor's order.
        this->unregisterFromManager();
        complete = false;

        if (tickedBesideOnDestruction != nullptr)
            pumpWhileTicking (*tickedBesideOnDestruction);
    }

    /** Runs the message loop until other has been ticked three more times (10 s at most). */
    static void pumpWhileTicking (const Probe& other)
    {
        // Takes the other probe's count first and waits for three more ticks, up to 10 s.
        const auto before = other.ticks;
        EXPECT_TRUE (pumpUntil ([&] { return other.ticks >= before + 3; }, 10000));
    }

    void handleGlobalTimedAction()
    {
        // A tick while incomplete is counted in the shared static, which the tests expect to stay
        // 0.
        if (! complete)
            ++incompleteTicks();

        ++ticks;

        if (log != nullptr)
            log->push_back (id);

        if (onTick != nullptr)
            onTick();
    }

    // A function-local static lives in each template instance, so Probe60 and Probe30 keep
    // separate counts.
    static int& incompleteTicks()
    {
        static int count = 0;
        return count;
    }

    std::vector<int>* log = nullptr;
    int id = 0;
    int ticks = 0;
    // Set after construction so that the destructor also pumps, with this probe already
    // unregistered.
    const Probe* tickedBesideOnDestruction = nullptr;
    bool complete = false;
    std::function<void()> onTick;
};

using Probe60 = Probe<60>;
using Probe30 = Probe<30>;
using Manager60 = qrn::GlobalTimedActionInstanceManager<Probe60, 60, 1>;
using Manager30 = qrn::GlobalTimedActionInstanceManager<Probe30, 30, 1>;

TEST (GlobalTimedActionManager, FirstInstanceCreatesTheManagerAndTheLastDestroysIt)
{
    // Assumes no earlier test left a live Manager60.
    ASSERT_EQ (Manager60::getNumLiveManagers(), 0);

    auto a = std::make_unique<Probe60>();
    EXPECT_EQ (Manager60::getNumLiveManagers(), 1);
    EXPECT_TRUE (a->getManager().isTicking());
    EXPECT_EQ (a->getManager().getNumInstances(), 1u);

    // A second instance shares the manager; destroying the first leaves it ticking.
    auto b = std::make_unique<Probe60>();
    EXPECT_EQ (&a->getManager(), &b->getManager());
    EXPECT_EQ (Manager60::getNumLiveManagers(), 1);
    EXPECT_EQ (b->getManager().getNumInstances(), 2u);

    a.reset();
    EXPECT_EQ (Manager60::getNumLiveManagers(), 1);
    EXPECT_EQ (b->getManager().getNumInstances(), 1u);
    const auto ticksBefore = b->ticks;
    // Requires at least two further ticks, showing the shared tick keeps running after the first
    // instance is gone.
    EXPECT_TRUE (pumpUntil ([&] { return b->ticks > ticksBefore + 1; }, 5000));

    b.reset();
    EXPECT_EQ (Manager60::getNumLiveManagers(), 0);

    // A later instance gets a fresh manager with a running tick.
    Probe60 c;
    EXPECT_EQ (Manager60::getNumLiveManagers(), 1);
    EXPECT_EQ (c.getManager().getNumInstances(), 1u);
    EXPECT_TRUE (c.getManager().isTicking());
    EXPECT_TRUE (pumpUntil ([&] { return c.ticks > 0; }, 5000));
}

TEST (GlobalTimedActionManager, PeriodIsTheIntegerPartOfAThousandOverTheRate)
{
    Probe60 at60;
    Probe30 at30;

    // 1000 / 60 = 16.67 truncates to 16 and 1000 / 30 = 33.33 to 33; both the instance value and
    // the static constant are checked.
    const std::pair<int, int> periods[] = {
        { at60.getManager().getPeriodMs(), 16 },
        { at30.getManager().getPeriodMs(), 33 },
        { Manager60::periodMs, 16 },
        { Manager30::periodMs, 33 },
    };

    for (auto [actual, expected] : periods)
        EXPECT_EQ (actual, expected);
}

TEST (GlobalTimedActionManager, EachTickServesEveryInstanceOnceInRegistrationOrder)
{
    std::vector<int> log;
    Probe60 a (&log, 1), b (&log, 2), c (&log, 3);

    // More ticks may arrive before the check, so only the first six log entries are compared.
    ASSERT_TRUE (pumpUntil ([&] { return log.size() >= 6; }, 5000));
    log.resize (6);
    EXPECT_EQ (log, (std::vector<int> { 1, 2, 3, 1, 2, 3 }));
}

TEST (GlobalTimedActionManager, NoTickReachesAnInstanceBeingBuiltOrTornDown)
{
    Probe60::incompleteTicks() = 0;

    // Registered first, this probe keeps being ticked while the other one pumps during its
    // construction.
    Probe60 running;

    {
        // Both run the message loop (and so the shared tick) for several periods
        // while incomplete.
        Probe60 slowToBuild (nullptr, 0, &running);
        // Assigned only after construction, so the destructor also pumps for three ticks of the
        // running probe.
        slowToBuild.tickedBesideOnDestruction = &running;
        EXPECT_TRUE (pumpUntil ([&] { return slowToBuild.ticks > 0; }, 10000));
    }

    // At least 6: three ticks during the slow construction and three during the slow destruction.
    EXPECT_GE (running.ticks, 6);
    EXPECT_EQ (Probe60::incompleteTicks(), 0);
}

TEST (GlobalTimedActionManager, AnInstanceUnregisteredEarlyStillReleasesTheManager)
{
    {
        Probe60 keeps;
        Probe60 leaves;
        // After the early call the test expects isRegistered to stay true, while the manager
        // already counts one instance and this probe gets no ticks.
        leaves.unregisterFromManager();

        EXPECT_TRUE (leaves.isRegistered());
        EXPECT_EQ (keeps.getManager().getNumInstances(), 1u);
        pumpMessages (40);
        EXPECT_EQ (leaves.ticks, 0);
    }

    // Destroying both, including the one that already unregistered, must still leave no live
    // manager.
    EXPECT_EQ (Manager60::getNumLiveManagers(), 0);
}

TEST (GlobalTimedActionManager, AnInstanceDestroyedByAnotherInstancesTickIsSkippedSafely)
{
    // Not something a timed action may do; if one does, the tick must neither
    // hang on its own lock nor skip or repeat the others.
    std::vector<int> log;
    auto first = std::make_unique<Probe60> (&log, 1);
    auto victim = std::make_unique<Probe60> (&log, 2);
    auto last = std::make_unique<Probe60> (&log, 3);

    // Traced tick: 1 logs and then destroys 2, 2 is skipped, 3 logs, giving 1, 3, then 1, 3 on the
    // next tick.
    first->onTick = [&victim] { victim.reset(); };

    ASSERT_TRUE (pumpUntil ([&] { return victim == nullptr && log.size() >= 4; }, 5000));
    log.resize (4);
    EXPECT_EQ (log, (std::vector<int> { 1, 3, 1, 3 }));
    EXPECT_EQ (first->getManager().getNumInstances(), 2u);
}

//==============================================================================
TEST (PluginWithDebugger, CountsLiveInstancesAndRecordsTheCountBeforeEach)
{
    // Other instances may already exist, so counts are measured relative to this start value; each
    // instanceIndex equals the count before its construction.
    const auto before = qrn::PluginWithDebugger::numberOfPlugs.load();

    {
        qrn::PluginWithDebugger first;
        EXPECT_EQ (first.instanceIndex, before);
        EXPECT_EQ (qrn::PluginWithDebugger::numberOfPlugs.load(), before + 1);

        qrn::PluginWithDebugger second;
        EXPECT_EQ (second.instanceIndex, before + 1);
        EXPECT_EQ (qrn::PluginWithDebugger::numberOfPlugs.load(), before + 2);
    }

    EXPECT_EQ (qrn::PluginWithDebugger::numberOfPlugs.load(), before);
}

TEST (PluginWithDebugger, InstancesBuiltAndDestroyedOnHostThreadsLeaveTheCountUnchanged)
{
    const auto before = qrn::PluginWithDebugger::numberOfPlugs.load();
    std::vector<std::thread> threads;

    // Four threads each build and destroy 500 instances concurrently; the count returns to its
    // start only if every increment and decrement is atomic.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([]
        {
            for (int i = 0; i < 500; ++i)
            {
                qrn::PluginWithDebugger instance;
                EXPECT_GE (qrn::PluginWithDebugger::numberOfPlugs.load(), 1);
            }
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (qrn::PluginWithDebugger::numberOfPlugs.load(), before);
}
} // namespace
