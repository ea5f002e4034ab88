/*
 * Routes each change of one tree parameter by the mode fixed at construction: straight to
 * immediateFn, into an atomic value with a pending flag that the 60 Hz tick hands to deferredFn,
 * to both, or nowhere.
 */
namespace qrn
{
// Example: modeFor (true, false) fails the first two tests and returns 2, the immediate-only mode.
int APVTSCallback::modeFor (bool hasImmediate, bool hasDeferred) noexcept
{
    if (hasImmediate && hasDeferred)
        return 0;

    if (hasDeferred)
        return 1;

    return hasImmediate ? 2 : 3;
}

// The mode initialiser reads immediateFn and deferredFn, which works only because both are
// declared before mode.
APVTSCallback::APVTSCallback (juce::AudioProcessorValueTreeState& stateToUse,
                              const juce::String& parameterIDToFollow,
                              std::function<void (float)> immediate,
                              std::function<void (float)> deferred)
    : deferredFn (std::move (deferred)),
      state (stateToUse),
      parameterID (parameterIDToFollow),
      immediateFn (std::move (immediate)),
      mode (modeFor (immediateFn != nullptr, deferredFn != nullptr))
{
    // The parameter must exist in the tree; a callback for a missing one stays inert.
    auto* rawValue = state.getRawParameterValue (parameterID);
    jassert (rawValue != nullptr);

    if (rawValue == nullptr)
        return;

    state.addParameterListener (parameterID, this);
    listening = true;

    parameterChanged (parameterID, rawValue->load());

    // Joins the 60 Hz list only now that everything the tick uses exists.
    if (deferredFn != nullptr)
        registerWithManager();
}

APVTSCallback::~APVTSCallback()
{
    if (listening)
        state.removeParameterListener (parameterID, this);

    unregisterFromManager();
}

void APVTSCallback::parameterChanged (const juce::String&, float newValue)
{
    switch (mode)
    {
        case 0:
            immediateFn (newValue);
            // The value is stored before pending is set, so a tick that sees the flag also finds
            // this value.
            value.exchange (newValue);
            pending.exchange (true);
            break;

        case 1:
            value.exchange (newValue);
            pending.exchange (true);
            break;

        case 2:
            immediateFn (newValue);
            break;

        default:
            break;
    }
}

void APVTSCallback::handleGlobalTimedAction()
{
    // The flag is cleared before the value is read, so a change landing in between sets it again
    // and is delivered on the next tick.
    if (pending.exchange (false))
        deferredFn (value.load());
}
} // namespace qrn
