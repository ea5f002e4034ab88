#pragma once

namespace qrn
{
template <typename T, int variant, int reserved>
class GlobalThreadedActionInstance;

/**
    The threaded sibling of the timed-action managers: one per instance type T
    in the process, with one background thread "GlobalManagedThread" that wakes
    about every 10 ms and, for each registered T that asked for it (its atomic
    `needsUpdate` was set), runs T::threadedUpdate() there.

    A pass holds the list's spin lock while it calls the instances, so an
    instance that removes itself (message thread) waits until a running pass is
    done with it. The thread is started by the instances' owners (startThread,
    which does nothing while it runs), never by the manager.

    Stopping: the destructor raises the exit flag, wakes the thread and waits
    for it to leave its pass. The thread looks at the flag before every instance
    and after every wait, so it leaves within the time of one instance's update;
    it is never killed (a thread killed inside a pass would leave the list's spin
    lock held for ever).

    The pass timing uses a monotonic clock, so a wall clock stepping back
    cannot stop the passes.

    @tparam variant   kept for the type's name; unused.
    @tparam reserved  kept for the type's name; unused.
*/
template <typename T, int variant = 1, int reserved = 0>
class GlobalThreadedActionInstanceManager : public GlobalInstanceManager<GlobalThreadedActionInstance<T, variant, reserved>, juce::SpinLock>,
                                            public juce::Thread
{
public:
    using Instance = GlobalThreadedActionInstance<T, variant, reserved>;

    /** Constructed through juce::SharedResourcePointer; the thread is not started. */
    GlobalThreadedActionInstanceManager()
        : juce::Thread ("GlobalManagedThread"),
          lastPassMs (monotonicMs())
    {
    }

    ~GlobalThreadedActionInstanceManager() override
    {
        signalThreadShouldExit();
        notify();
        waitForThreadToExit (-1);
    }

    /** Removes the instance from the list (waiting for a running pass to finish
        with it); the others keep their order. */
    void remove (Instance* instance) { this->removeInstance (instance); }

    /** The time the thread waits between two passes. */
    const int waitMs = 10;

    /** Held by the thread for a whole pass and the wait after it. */
    juce::CriticalSection passLock;

    /** Time of the last pass, in milliseconds of a monotonic clock. */
    std::atomic<juce::int64> lastPassMs;

    /** A pass runs only when more than this many seconds went by since the last. */
    double minPassInterval = 0.0;

    /** Passes run so far (for owners that want to wait for one). */
    std::atomic<juce::int64> passCount { 0 };

    /** Milliseconds of a clock that never steps back. */
    static juce::int64 monotonicMs() noexcept
    {
        using namespace std::chrono;
        return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            const juce::ScopedLock pass (passLock);
            const auto now = monotonicMs();

            if ((double) (now - lastPassMs.load()) * 0.001 > minPassInterval)
            {
                lastPassMs.store (now);
                bool leaving = false;

                this->forEachInstance ([this, &leaving] (Instance& instance)
                {
                    if (leaving || threadShouldExit())
                    {
                        leaving = true;
                        return;
                    }

                    static_cast<T&> (instance).handleGlobalThreadedAction();
                });

                if (leaving)
                    return;

                ++passCount;
            }

            wait (waitMs);
        }
    }

    JUCE_DECLARE_NON_COPYABLE (GlobalThreadedActionInstanceManager)
};

//==============================================================================
/**
    Base of a type T whose heavy work runs on the shared thread of
    GlobalThreadedActionInstanceManager<T>.

    T provides a public `std::atomic<bool> needsUpdate` (set by anyone who wants
    a pass) and a public `void threadedUpdate()` (the work, run on the manager's
    thread). A pass calls handleGlobalThreadedAction() on every registered T,
    which runs threadedUpdate() only when an exchange of needsUpdate with false
    returned true: two requests between passes give one update, a request made
    during a pass gives one more.

    The base takes a share of the manager for the object's whole life but does
    not register: T calls registerWithManager() when it is complete and
    unregisterFromManager() as the first step of its destructor (message thread).
*/
template <typename T, int variant = 1, int reserved = 0>
class GlobalThreadedActionInstance : public GloballyManagedInstance<GlobalThreadedActionInstance<T, variant, reserved>,
                                                                    GlobalThreadedActionInstanceManager<T, variant, reserved>,
                                                                    false>
{
public:
    using Manager = GlobalThreadedActionInstanceManager<T, variant, reserved>;

    /** Called by the manager's thread on every pass. */
    void handleGlobalThreadedAction()
    {
        auto& self = static_cast<T&> (*this);

        if (self.needsUpdate.exchange (false))
            self.threadedUpdate();
    }

protected:
    GlobalThreadedActionInstance() = default;
};
} // namespace qrn
