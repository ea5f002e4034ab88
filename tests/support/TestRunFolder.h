#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

namespace zentara::test
{
/** This test process's own folder below the temporary folder (empty before set-up). */
inline juce::File& testRunFolder()
{
    static juce::File folder;
    return folder;
}

/** The two folders the settings files live in while tests run. */
struct TestSettingsFolders
{
    juce::File user, machine;
};

/**
    Makes this test process's own folder and points the per-user and machine-wide settings
    folders and the data home (where the default presets folder lies) into it, so tests
    never touch the real folders of this user or machine. One folder per process: ctest
    runs many test processes at once, and each removes its folder when it ends; a folder
    left with this id by an ended run is stale.
*/
inline TestSettingsFolders setUpTestRunFolder (const juce::String& prefix)
{
    auto& root = testRunFolder();
    root = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile (prefix + juce::String ((int) getpid()));
    root.deleteRecursively();
    root.createDirectory();

    const TestSettingsFolders folders { root.getChildFile ("user-config"), root.getChildFile ("machine-config") };
    setenv ("XDG_CONFIG_HOME", folders.user.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_DIRS", folders.machine.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", root.getChildFile ("user-data").getFullPathName().toRawUTF8(), 1);
    return folders;
}
} // namespace zentara::test
