#pragma once

namespace qrn
{
/**
    Runs functions once, on the message thread, a given time after they were added.

    One TimerAction polls the pending actions; it runs only while something is
    pending, at the shortest longest-poll period among the actions added while
    it was stopped (never below 10 ms). An action runs at the first poll after
    more than its delay has passed. Time is taken from the monotonic
    high-resolution counter, so a change of the system clock cannot hold an
    action back or fire it early.

    addAction and reset may be called from any thread. A function may use other
    schedulers (in a fixed order, to avoid lock-order inversions). Should it add
    to or reset its own scheduler, that is handled safely: an action it adds is
    examined from the next poll on, and a reset drops everything still pending.
*/
class DelayedActions
{
public:
    /** One pending action. */
    struct Action
    {
        /** When the action was added: milliseconds of juce::Time::getMillisecondCounterHiRes(). */
        double startTimeMs = 0.0;
        /** How long after startTimeMs the action becomes due. */
        double delaySeconds = 0.0;
        /** What the action does; an empty function is dropped without effect when due. */
        std::function<void()> function;
        /** The longest poll period, in milliseconds, that the action tolerates. */
        int maxPeriodMs = 0;
    };

    DelayedActions();

    /** Deletes pending actions without running them; the timer stops first. */
    ~DelayedActions();

    /** Schedules function to run once, delaySeconds from now, on the message thread,
        polled at most every longestPollMs (the first action of an idle scheduler
        sets the poll period). Any thread. */
    void addAction (double delaySeconds, std::function<void()> function, int longestPollMs);

    /** Stops the timer and deletes every pending action unrun. Any thread. */
    void reset();

    /** How many actions are pending. */
    int getNumPending() const;

    /** True while the poll timer runs. */
    bool isTimerRunning() const;

    /** The period the poll timer runs at (0 when stopped). */
    int getTimerPeriodMs() const;

    /** The poll period asked for; 1000 when idle. */
    int getMinPeriodMs() const;

private:
    void tick();
    void resetLocked();

    juce::OwnedArray<Action> actions;
    TimerAction timerAction;
    int minPeriodMs = 1000;
    juce::CriticalSection lock;
    std::vector<Action*> dueActions;
    uint32_t generation = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayedActions)
};
} // namespace qrn
