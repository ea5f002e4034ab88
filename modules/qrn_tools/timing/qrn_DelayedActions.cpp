namespace qrn
{
namespace
{
constexpr int idlePeriodMs = 1000;
constexpr int shortestPeriodMs = 10;
} // namespace

DelayedActions::DelayedActions()
{
    timerAction.action = [this] { tick(); };
    dueActions.reserve (20);
}

DelayedActions::~DelayedActions()
{
    const juce::ScopedLock sl (lock);
    timerAction.stop();
}

void DelayedActions::addAction (double delaySeconds, std::function<void()> function, int longestPollMs)
{
    const juce::ScopedLock sl (lock);

    minPeriodMs = juce::jmin (minPeriodMs, longestPollMs);

    auto* action = actions.add (new Action());
    action->startTimeMs = juce::Time::getMillisecondCounterHiRes();
    action->delaySeconds = delaySeconds;
    action->function = std::move (function);
    action->maxPeriodMs = longestPollMs;

    // A running timer keeps its period; the value is used at its next start.
    timerAction.start (minPeriodMs);
}

void DelayedActions::reset()
{
    const juce::ScopedLock sl (lock);
    resetLocked();
}

void DelayedActions::resetLocked()
{
    timerAction.stop();
    actions.clear (true);
    minPeriodMs = idlePeriodMs;
    ++generation;
}

int DelayedActions::getNumPending() const
{
    const juce::ScopedLock sl (lock);
    return actions.size();
}

bool DelayedActions::isTimerRunning() const
{
    const juce::ScopedLock sl (lock);
    return timerAction.isRunning();
}

int DelayedActions::getTimerPeriodMs() const
{
    const juce::ScopedLock sl (lock);
    return timerAction.getPeriodMs();
}

int DelayedActions::getMinPeriodMs() const
{
    const juce::ScopedLock sl (lock);
    return minPeriodMs;
}

void DelayedActions::tick()
{
    const juce::ScopedLock sl (lock);
    const auto startGeneration = generation;

    // Only the actions present now are examined; one added by a function below
    // waits for the next poll.
    const auto numToExamine = actions.size();

    for (int i = 0; i < numToExamine && i < actions.size(); ++i)
    {
        auto* action = actions.getUnchecked (i);
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if ((now - action->startTimeMs) * 0.001 > action->delaySeconds)
        {
            action->startTimeMs = now;
            dueActions.push_back (action);

            // Moved out (no allocation) so that the function stays alive while it
            // runs, whatever it does to this scheduler.
            auto function = std::move (action->function);

            if (function != nullptr)
                function();

            if (generation != startGeneration)
            {
                // The function reset this scheduler: everything listed is gone.
                dueActions.clear();
                return;
            }
        }
    }

    if (dueActions.empty())
        return;

    for (auto it = dueActions.rbegin(); it != dueActions.rend(); ++it)
        actions.removeObject (*it, true);

    dueActions.clear();

    if (actions.isEmpty())
    {
        resetLocked();
        return;
    }

    minPeriodMs = std::numeric_limits<int>::max();

    for (auto* action : actions)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto remainingMs = (int) ((action->delaySeconds - (now - action->startTimeMs) * 0.001) * 1000.0);
        const auto halfRemainingMs = (int) ((float) remainingMs * 0.5f);
        auto period = juce::jmin (halfRemainingMs, action->maxPeriodMs, minPeriodMs);

        if (period < 11)
            period = shortestPeriodMs;

        minPeriodMs = period;
    }

    // The timer is running (this is its tick), so this only stores the interval
    // for its next start.
    timerAction.start (minPeriodMs);
}
} // namespace qrn
