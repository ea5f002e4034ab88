/*
 * Checks what a freshly built processor tells a host before any audio runs: its name and flags, a
 * single program that cannot be renamed, one enabled stereo input and output bus, its parameter
 * count, and the state tags it records in the machine-wide settings.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"

namespace
{
TEST (ProcessorHostFacing, AnswersWhatAHostAsksBeforeProcessing)
{
    ZuboAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Zentara");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // Selecting the only program and renaming it must both be accepted without effect, so the name
    // read back afterwards is still the original.
    processor.setCurrentProgram (0);
    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.getProgramName (0), "Default");

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());

    EXPECT_EQ (processor.parameters.state.getType(), juce::Identifier ("ZTA"));
    // This count of 765 is the number of "PARAM" entries the state tests expect in every capture.
    EXPECT_EQ (processor.getParameters().size(), 765);
}

TEST (ProcessorHostFacing, RecordsTheAcceptedStateTagsInTheMachineWideSettings)
{
    ZuboAudioProcessor processor;
    auto* common = processor.settings.getCommonSettings (true);
    // The root tag comes first, then the parameter tree's tag twice; these match the tags
    // getStateInformation writes.
    EXPECT_EQ (common->getValue ("SaveDataAppTag"), "ztaState,ZTA,ZTA");
}
} // namespace
