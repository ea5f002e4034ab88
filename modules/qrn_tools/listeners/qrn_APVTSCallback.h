#pragma once

namespace qrn
{
/**
    Calls functions with the value (in the parameter's own units) of one
    parameter of a juce::AudioProcessorValueTreeState.

    - immediateFn runs at once, on whatever thread changes the parameter (host
      automation, the audio thread, the message thread): it must be real-time safe.
    - deferredFn runs on the process-wide 60 Hz message-thread tick; any number of
      changes between two ticks reach it as one call with the newest value.

    Either may be empty. The parameter's current value is delivered at
    construction through the same path (immediateFn inside the constructor,
    deferredFn at the first tick). A callback without deferredFn never joins the
    60 Hz list, though it keeps the shared tick alive.

    Construct and destroy on the message thread; the tree must outlive the callback.
    Only atomics are shared with the reporting threads, and the destructor stops
    listening before anything else goes (the tree holds its listener lock while it
    calls listeners, so no call is still running once that step is done).
*/
class APVTSCallback : public juce::AudioProcessorValueTreeState::Listener,
                      public GlobalTimedActionInstance<APVTSCallback, 60, 1>
{
public:
    APVTSCallback (juce::AudioProcessorValueTreeState& state,
                   const juce::String& parameterID,
                   std::function<void (float)> immediateFn,
                   std::function<void (float)> deferredFn = {});

    ~APVTSCallback() override;

    /** The parameter tree's listener call; any thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Deferred delivery, called by the 60 Hz tick: passes a pending value to deferredFn. */
    void handleGlobalTimedAction();

    /** Which functions are set: 0 both, 1 deferred only, 2 immediate only, 3 neither. */
    int getMode() const noexcept { return mode; }

private:
    static int modeFor (bool hasImmediate, bool hasDeferred) noexcept;

    std::function<void (float)> deferredFn;
    std::atomic<float> value { 0.0f };
    std::atomic<bool> pending { false };
    juce::AudioProcessorValueTreeState& state;
    const juce::String parameterID;
    std::function<void (float)> immediateFn;
    const int mode;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (APVTSCallback)
};

/** An owning list of parameter callbacks; destroys them last added first. */
class APVTSCallbacks
{
public:
    APVTSCallbacks() = default;
    ~APVTSCallbacks() = default;

    /** Takes ownership of a callback and returns it. */
    APVTSCallback* add (std::unique_ptr<APVTSCallback> callback)
    {
        return callbacks.add (callback.release());
    }

    /** How many callbacks are owned. */
    int size() const noexcept { return callbacks.size(); }

private:
    juce::OwnedArray<APVTSCallback> callbacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (APVTSCallbacks)
};
} // namespace qrn
