#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own single step of the message loop (Linux); blocking, like a host's loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zentara::test
{
/** Runs the message loop the way a host does (blocking until a message arrives) for
    the given time. Message thread. */
inline void runMessageLoopFor (int milliseconds)
{
    struct StopTimer : juce::Timer
    {
        void timerCallback() override { done = true; stopTimer(); }
        bool done = false;
    } stop;

    stop.startTimer (milliseconds);

    while (! stop.done)
        juce::dispatchNextMessageOnSystemQueue (false);
}
} // namespace zentara::test
