/*
 * Runs every test with the per-user and machine-wide settings folders redirected into a
 * per-process temporary folder, inside a GUI initialiser, then removes that folder and returns the
 * test result.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"
#include "TestRunFolder.h"

extern "C" int zentaraPrepareXDisplay (void);

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (zentara::test::hasDisplay())
        zentaraPrepareXDisplay();

    // Tests never touch the real settings folders of this user or machine.
    const auto folders = zentara::test::setUpTestRunFolder ("zentara-tests-");
    auto& root = zentara::test::testRunFolder();
    qrn::QRNApplicationProperties::setLocationOverride (qrn::QRNApplicationProperties::Locations { folders.user, folders.machine });

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    // This runs after the initialiser's block has closed, so the folder is removed only once the
    // tests and the framework have finished with it.
    root.deleteRecursively();
    return result;
}
