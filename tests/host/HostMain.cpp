#include <unistd.h>
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

#include "TestRunFolder.h"

extern "C" int zentaraPrepareXDisplay (void);

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (std::getenv ("DISPLAY") != nullptr)
        zentaraPrepareXDisplay();

    // The hosted plug-in writes its settings files; keep them out of the real folders.
    zentara::test::setUpTestRunFolder ("zentara-host-tests-");
    auto& root = zentara::test::testRunFolder();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    root.deleteRecursively();
    return result;
}
