#pragma once

#include <atomic>

/**
    A linear ramp of one float, one per channel and per smoothed quantity of a filter.

    Listeners on any thread post new values; the owner's processing code advances the
    ramp one step per call of getNextValue(). A posted value is reached in exactly
    `stepsToTarget` calls, along a straight line from the value in force when the post
    was noticed. A post while a ramp runs restarts the count from where the ramp is.

    Only `requested`, `current` and `target` are shared between threads (atomics); the
    step and the counters belong to the owner's processing and preparing code, which
    never run at the same time. Nothing here locks or allocates.
*/
class AtomicSmoother
{
public:
    /** A new smoother sits idle at 1.0 with ramps of 256 steps. */
    AtomicSmoother() = default;

    /** Puts the smoother idle at a value with ramps of the given length.
        Owner only, while preparing (never while processing).
    */
    void initialise (float value, int numSteps) noexcept;

    /** Posts a new value; the ramp heads for it from the next step on. Any thread. */
    void post (float value) noexcept { requested.store (value); }

    /** Jumps to a value: the ramp is idle there unless a later post differs. Any thread.
        A ramp that was running stops at the owner's next step instead of carrying on
        from the new value.
    */
    void reset (float value) noexcept;

    /** Takes one step and returns the value to use now. Owner's processing thread only. */
    float getNextValue() noexcept;

    /** Takes several steps at once and returns the last value: the same as calling
        getNextValue() numSteps times (at least once). Owner's processing thread only.
    */
    float skip (int numSteps) noexcept;

    /** True while a ramp runs. Owner's processing thread only. */
    bool isSmoothing() const noexcept { return countdown > 0; }

    /** The length of a ramp in steps. */
    int getStepsToTarget() const noexcept { return stepsToTarget; }

private:
    std::atomic<float> requested { 1.0f };
    std::atomic<float> current { 1.0f };
    std::atomic<float> target { 1.0f };
    std::atomic<bool> resetPending { false };
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 256;
};

/** Posts a value to every smoother of an array (one smoother per channel). Any thread. */
template <typename SmootherArray>
void postToAll (SmootherArray& smoothers, float value) noexcept
{
    for (auto* smoother : smoothers)
        smoother->post (value);
}

/** Makes a value the one in force and posts it to every smoother of an array: what a
    filter does when one of its smoothed settings changes. Any thread. */
template <typename SmootherArray>
void storeAndPostToAll (std::atomic<float>& inForce, SmootherArray& smoothers, float value) noexcept
{
    inForce.store (value);
    postToAll (smoothers, value);
}
