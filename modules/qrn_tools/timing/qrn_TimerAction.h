#pragma once

namespace qrn
{
/**
    A message-thread timer whose callback is a stored function object.

    Owners keep one of these instead of deriving from juce::Timer: the function
    says what a tick does, `start` and `stop` say when. Destroying the object
    stops the timer.
*/
class TimerAction : private juce::Timer
{
public:
    /** Not running, no action, an interval of 1000 ms. */
    TimerAction() = default;

    /** Stores the action and the interval and starts the timer at once. */
    TimerAction (std::function<void()> actionToRun, int intervalMilliseconds);

    ~TimerAction() override;

    /** Stores the interval and starts the timer with it unless it already runs.
        A running timer keeps its period until it is stopped and started again. */
    void start (int intervalMilliseconds);

    /** Stops the timer; nothing happens when it is not running. */
    void stop();

    /** True while the timer runs. */
    bool isRunning() const noexcept;

    /** The interval the timer uses when it is next started. */
    int getIntervalMs() const noexcept { return intervalMs; }

    /** The period the timer runs at, 0 when it is stopped. */
    int getPeriodMs() const noexcept;

    /** Run on every tick, on the message thread; may be replaced at any time
        on the message thread and takes effect at the next tick. */
    std::function<void()> action;

private:
    void timerCallback() override;

    int intervalMs = 1000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimerAction)
};
} // namespace qrn
