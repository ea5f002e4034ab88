#include <unistd.h>
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"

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

    if (zentara::test::hasDisplay())
        zentaraPrepareXDisplay();

    // Tests never touch the real settings folders of this user or machine.
    auto& root = zentara::test::testRunFolder();
    root = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("zentara-tests-" + juce::String ((int) getpid()));
    // One folder per process: ctest runs many test processes at once, and each removes
    // its folder when it ends. A folder left with this id by an ended run is stale.
    root.deleteRecursively();
    root.createDirectory();
    const auto userFolder = root.getChildFile ("user-config");
    const auto machineFolder = root.getChildFile ("machine-config");
    setenv ("XDG_CONFIG_HOME", userFolder.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_DIRS", machineFolder.getFullPathName().toRawUTF8(), 1);
    // ... nor the user's presets (the default presets folder lies below the data home).
    setenv ("XDG_DATA_HOME", root.getChildFile ("user-data").getFullPathName().toRawUTF8(), 1);
    qrn::QRNApplicationProperties::setLocationOverride (qrn::QRNApplicationProperties::Locations { userFolder, machineFolder });

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    root.deleteRecursively();
    return result;
}
