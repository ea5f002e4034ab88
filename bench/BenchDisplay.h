#pragma once

#include <juce_events/juce_events.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>

extern "C"
{
struct _XDisplay;
int XInitThreads (void);
_XDisplay* XOpenDisplay (const char*);
int zentaraPrepareXDisplay (void);
}

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zentara::bench
{
/** Readies the X display for windows with OpenGL, once per process, as the test
    program does: Xlib thread support before any connection, one connection held
    open, the software GL driver kept loaded. False without a display. */
inline bool prepareDisplay()
{
    static const bool ready = []
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return false;

        XInitThreads();

        if (XOpenDisplay (nullptr) == nullptr)
            return false;

        dlopen ("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        return zentaraPrepareXDisplay() != 0;
    }();

    return ready;
}

/** Dispatches messages until the condition holds or the time is up; returns the condition. */
inline bool pumpUntil (const std::function<bool()>& condition, double timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
            if (condition())
                return true;

        if (condition())
            return true;

        juce::Thread::sleep (1);
    }

    return condition();
}
} // namespace zentara::bench
