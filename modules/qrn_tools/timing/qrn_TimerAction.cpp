namespace qrn
{
TimerAction::TimerAction (std::function<void()> actionToRun, int intervalMilliseconds)
    : action (std::move (actionToRun))
{
    start (intervalMilliseconds);
}

TimerAction::~TimerAction()
{
    // Stopped here, before juce::Timer's destructor, so that an owner destroyed
    // off the message thread leaves no running timer behind.
    stopTimer();
}

void TimerAction::start (int intervalMilliseconds)
{
    // A timer without an action has nothing to run.
    jassert (action != nullptr);

    intervalMs = intervalMilliseconds;

    if (! isTimerRunning())
        startTimer (intervalMs);
}

void TimerAction::stop()
{
    stopTimer();
}

bool TimerAction::isRunning() const noexcept
{
    return isTimerRunning();
}

int TimerAction::getPeriodMs() const noexcept
{
    return getTimerInterval();
}

void TimerAction::timerCallback()
{
    // An empty action would throw out of the message loop and take the host with it.
    if (action != nullptr)
        action();
    else
        jassertfalse;
}
} // namespace qrn
