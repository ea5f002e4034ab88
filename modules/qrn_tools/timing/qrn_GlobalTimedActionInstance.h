#pragma once

namespace qrn
{
template <typename T, int Hz, int variant>
class GlobalTimedActionInstance;

/**
    The process-wide tick of one instance type T at one rate: a single timer of
    (int) (1000 / Hz) ms (60 Hz: 16 ms, 30 Hz: 33 ms) that calls
    T::handleGlobalTimedAction() on every registered T, in registration order,
    on the message thread, while the list's spin lock is held.

    It is created with the first T of the process and destroyed with the last
    (see GlobalTimedActionInstance); its timer runs for its whole life, whether
    or not anything is registered.
*/
template <typename T, int Hz, int variant = 1>
class GlobalTimedActionInstanceManager : public GlobalInstanceManager<GlobalTimedActionInstance<T, Hz, variant>, juce::SpinLock>
{
public:
    /** The tick period in milliseconds. */
    static constexpr int periodMs = (int) (1000 / Hz);

    /** Constructed only through juce::SharedResourcePointer; starts the tick at once. */
    GlobalTimedActionInstanceManager()
    {
        ++liveManagers();
        timerAction.action = [this] { tick(); };
        timerAction.start (periodMs);
    }

    ~GlobalTimedActionInstanceManager() override
    {
        timerAction.stop();
        --liveManagers();
    }

    /** The period the tick runs at, in milliseconds. */
    int getPeriodMs() const noexcept { return timerAction.getPeriodMs(); }

    /** True while the tick runs (from construction to destruction). */
    bool isTicking() const noexcept { return timerAction.isRunning(); }

    /** How many managers of this type exist in the process (0 or 1). */
    static int getNumLiveManagers() noexcept { return liveManagers().load(); }

private:
    void tick()
    {
        this->forEachInstance ([] (GlobalTimedActionInstance<T, Hz, variant>& instance)
        {
            static_cast<T&> (instance).handleGlobalTimedAction();
        });
    }

    static std::atomic<int>& liveManagers() noexcept
    {
        static std::atomic<int> count { 0 };
        return count;
    }

    TimerAction timerAction;

    JUCE_DECLARE_NON_COPYABLE (GlobalTimedActionInstanceManager)
};

/**
    Base of a type T served by the shared tick of GlobalTimedActionInstanceManager<T, Hz>.

    T derives from this base (publicly, not virtually) and provides a public
    `void handleGlobalTimedAction()`, which the tick calls on the message thread
    with the manager's spin lock held: it must not block, and must not create or
    destroy another T.

    Constructing the base takes a share of the manager (creating it, and so
    starting the tick, for the first T of the process) but does not yet join the
    list. T calls registerWithManager() as the last step of its constructor, once
    everything its timed action uses exists, and unregisterFromManager() as the
    first step of its destructor; both on the message thread. So a tick never
    reaches a T that is still being built or already being torn down. The share
    is released with the base, and the last release deletes the manager.
*/
template <typename T, int Hz, int variant = 1>
class GlobalTimedActionInstance : public GloballyManagedInstance<GlobalTimedActionInstance<T, Hz, variant>,
                                                                 GlobalTimedActionInstanceManager<T, Hz, variant>,
                                                                 false>
{
public:
    using Manager = GlobalTimedActionInstanceManager<T, Hz, variant>;

protected:
    GlobalTimedActionInstance() = default;
};
} // namespace qrn
