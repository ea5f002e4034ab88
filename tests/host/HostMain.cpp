#include <unistd.h>
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

extern "C" int zentaraPrepareXDisplay (void);

namespace zentara::test
{
juce::File& testRunFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace zentara::test

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (std::getenv ("DISPLAY") != nullptr)
        zentaraPrepareXDisplay();

    // The hosted plug-in writes its settings files; keep them out of the real folders.
    auto& root = zentara::test::testRunFolder();
    root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("zentara-host-tests-" + juce::String ((int) getpid()));
    // One folder per process: ctest runs many test processes at once, and each removes
    // its folder when it ends. A folder left with this id by an ended run is stale.
    root.deleteRecursively();
    root.createDirectory();
    setenv ("XDG_CONFIG_HOME", root.getChildFile ("user-config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_DIRS", root.getChildFile ("machine-config").getFullPathName().toRawUTF8(), 1);
    // ... nor the user's presets (the default presets folder lies below the data home).
    setenv ("XDG_DATA_HOME", root.getChildFile ("user-data").getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    root.deleteRecursively();
    return result;
}
