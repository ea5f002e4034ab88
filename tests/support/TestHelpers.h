#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zentara::test
{
/** Runs the message loop on the calling (message) thread for about the given time. */
void pumpMessages (int milliseconds);

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds);

/** Waits on the calling thread, without the message loop, until the condition holds
    or the time is up (looking every millisecond); returns the condition. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000);

/** Runs the message loop until every message posted before the call (change messages,
    asynchronous updates, calls) has been delivered, or the time is up. */
bool pumpPostedMessages (int timeoutMilliseconds = 10000);

/** Runs the message loop until count() has stayed the same for quietMilliseconds (after
    a settling burst of repaints or frames, however slow), or the time is up; returns
    whether it came to rest. */
bool pumpUntilSteady (const std::function<int()>& count, int quietMilliseconds, int timeoutMilliseconds);

/** Makes the framework's event loop handle every X event the display sent before the
    call to the window with this native handle, including any left waiting in Xlib's queue
    (see XAtoms.c); they are handled on the next steps of the message loop. */
void wakeWindowSystem (void* nativeWindowHandle);

/** True when an X display is there to open windows on. */
bool hasDisplay();

/** The build folder, for artefacts the tests write (pictures) or load (the VST3 bundle). */
juce::File buildFolder();

/** The source tree the build folder was configured from (for data files the tests read). */
juce::File sourceFolder();

/** A fresh, empty folder below the test run's own temporary folder. */
juce::File makeTemporaryFolder (const juce::String& name);

/** Collects what is written to the framework's logger (from any thread) while it lives;
    the logger before it is put back when it goes. */
class CollectingLogger : public juce::Logger
{
public:
    CollectingLogger() : before (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CollectingLogger() override { juce::Logger::setCurrentLogger (before); }

    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        messages.add (message);
    }

    juce::StringArray get() const
    {
        const juce::ScopedLock sl (lock);
        return messages;
    }

private:
    juce::Logger* const before;
    juce::CriticalSection lock;
    juce::StringArray messages;
};
} // namespace zentara::test

#define ZENTARA_REQUIRE_DISPLAY()                                              \
    do                                                                          \
    {                                                                           \
        if (! zentara::test::hasDisplay())                                      \
            GTEST_SKIP() << "needs an X display (run the tests under xvfb-run)"; \
    } while (false)
