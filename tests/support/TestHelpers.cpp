#include "TestHelpers.h"
#include "TestRunFolder.h"

namespace juce
{
// The framework's own single step of the message loop (Linux); the plug-in is
// built without modal loops, so tests step the loop through this.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

extern "C" int zentaraWakeWindow (unsigned long window);

namespace zentara::test
{
void pumpMessages (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();

        juce::Thread::sleep (1);
    }

    return true;
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    for (;;)
    {
        // The time is looked at after every dispatch too: while events keep coming (a
        // window's repaints, overdue timers on a slow build or a loaded machine), a limit
        // looked at only once nothing is pending would never be reached.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
            if (condition())
                return true;

            if (juce::Time::getMillisecondCounterHiRes() >= end)
                return false;
        }

        if (condition())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        juce::Thread::sleep (1);
    }
}

bool pumpPostedMessages (int timeoutMilliseconds)
{
    // The queue delivers in order: a message posted now comes after all earlier ones.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    return pumpUntil ([&] { return delivered->load(); }, timeoutMilliseconds);
}

bool pumpUntilSteady (const std::function<int()>& count, int quietMilliseconds, int timeoutMilliseconds)
{
    auto last = count();
    auto lastChange = juce::Time::getMillisecondCounterHiRes();

    return pumpUntil ([&]
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (const auto current = count(); current != last)
        {
            last = current;
            lastChange = now;
        }

        return now - lastChange >= quietMilliseconds;
    }, timeoutMilliseconds);
}

void wakeWindowSystem (void* nativeWindowHandle)
{
    zentaraWakeWindow ((unsigned long) (juce::pointer_sized_uint) nativeWindowHandle);
}

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

juce::File buildFolder()
{
    auto dir = juce::SystemStats::getEnvironmentVariable ("ZENTARA_TEST_BUILD_DIR", {});
    if (dir.isNotEmpty())
        return juce::File (dir);
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
}

juce::File sourceFolder()
{
    // Read from the build's cache rather than compiled in, so compiled tests stay
    // the same whichever folder the checkout lies in.
    juce::StringArray lines;
    buildFolder().getChildFile ("CMakeCache.txt").readLines (lines);

    for (const auto& line : lines)
        if (line.startsWith ("CMAKE_HOME_DIRECTORY:"))
            return juce::File (line.fromFirstOccurrenceOf ("=", false, false).trim());

    return {};
}

juce::File makeTemporaryFolder (const juce::String& name)
{
    auto folder = testRunFolder().getNonexistentChildFile (name, {}, false);
    folder.createDirectory();
    return folder;
}
} // namespace zentara::test
