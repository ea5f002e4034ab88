#include "AtomicSmoother.h"

void AtomicSmoother::initialise (float value, int numSteps) noexcept
{
    requested.store (value);
    current.store (value);
    target.store (value);
    resetPending.store (false);
    step = 0.0f;
    countdown = 0;
    stepsToTarget = numSteps;
}

void AtomicSmoother::reset (float value) noexcept
{
    requested.store (value);
    current.store (value);
    target.store (value);

    // The countdown belongs to the owner's thread: it learns of the reset here.
    resetPending.store (true);
}

float AtomicSmoother::getNextValue() noexcept
{
    if (resetPending.load() && resetPending.exchange (false))
        countdown = 0;

    const auto newRequest = requested.load();

    // A NaN on either side counts as a new request, so a NaN is never stuck behind.
    if (newRequest != target.load())
    {
        target.store (newRequest);
        countdown = stepsToTarget;

        if (countdown < 1)
            current.store (newRequest);
        else
            step = (newRequest - current.load()) / (float) countdown;
    }

    if (countdown > 0)
    {
        --countdown;
        const auto value = current.load() + step;
        current.store (value);
        return value;
    }

    return target.load();
}

float AtomicSmoother::skip (int numSteps) noexcept
{
    auto value = getNextValue();

    for (int i = 1; i < numSteps; ++i)
    {
        // Once idle, the remaining calls would all return the target: one call stands
        // for them. A post arriving just now then starts its ramp a few steps later.
        if (countdown == 0)
            return getNextValue();

        value = getNextValue();
    }

    return value;
}
