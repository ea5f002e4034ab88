// The processor's audio callback under everything a session throws at it at once: it must
// allocate nothing.

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"
#include "TestHelpers.h"

#include <thread>

namespace
{
using namespace zentara::test;

// All 108 bands on and dynamic above their thresholds; solo switching; difference and mid/side
// switching from the "editor"; automation from a host thread and, as the VST3 wrapper delivers
// it, on the audio thread through the parameter objects; state hooks on a background thread;
// blocks of every size, longer than prepared ones included; the analyses fed by an editor.
TEST (ProcessorRealtime, ProcessBlockAllocatesNothingWhateverHappensAround)
{
    constexpr int prepared = 512;
    HostedProcessor hosted (48000.0, prepared);
    auto& processor = hosted.processor;

    for (int i = 0; i < numNoteBands; ++i)
    {
        const auto suffix = getNoteSuffix (i);
        hosted.boostBand (i, (float) ((i % 7) - 3) * 3.0f, 1.0f + (float) (i % 4));
        hosted.set (filterDynamicID + suffix, 1.0f);
        hosted.set (thresholdID + suffix, -80.0f);
        hosted.set (ratioID + suffix, i % 3 == 0 ? 10.1f : 3.0f);
    }

    // The analyses are fed only while an editor exists; creating one needs this (the message)
    // thread, which is also the audio thread of this test.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    const auto otherState = [&]
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }();

    std::atomic<bool> running { true };

    std::thread automation ([&]
    {
        std::mt19937 random (5);
        std::uniform_int_distribution<int> note (0, numNoteBands - 1);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        while (running.load())
        {
            const auto suffix = getNoteSuffix (note (random));
            hosted.set (filterGainID + suffix, -24.0f + 36.0f * unit (random));
            hosted.set (filterFreqID + suffix, 20.0f + 19000.0f * unit (random));
            hosted.set (filterQID + suffix, 0.4f + 20.0f * unit (random));
            hosted.set (filterEnableID + suffix, unit (random) < 0.8f ? 1.0f : 0.0f);
            hosted.set (thresholdID + suffix, -80.0f + 40.0f * unit (random));
            hosted.set (ratioID + suffix, 1.0f + 9.1f * unit (random));
            hosted.set ("tuneFreq", 300.0f + 300.0f * unit (random));
            hosted.set ("inputGain", -12.0f + 12.0f * unit (random));
            hosted.set ("outputGain", -12.0f + 12.0f * unit (random));
            hosted.set ("soloBandPassQ", 0.4f + 10.0f * unit (random));

            // The note strips' solo buttons.
            processor.soloNote.store (note (random));

            // The editor's writes of "PluginState".
            hosted.setStateProperty (fugModeIdt, unit (random) < 0.5f);
            hosted.setStateProperty (unit (random) < 0.5f ? msEncodeInIdt : msEncodeOutIdt, unit (random) < 0.5f, midSideTreeIdt);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread stateHooks ([&]
    {
        while (running.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            processor.setStateInformation (otherState.getData(), (int) otherState.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    auto* automatedGain = processor.parameters.getParameter ("filterGainA4");
    auto* automatedSwitch = processor.parameters.getParameter ("filterDynamicC#3");
    std::mt19937 random (9);
    std::uniform_int_distribution<int> sizes (0, prepared);
    juce::AudioBuffer<float> buffer (2, 4 * prepared);
    size_t allocations = 0;
    int blocks = 0;

    for (; blocks < 1500; ++blocks)
    {
        const auto numSamples = blocks % 50 == 7 ? 4 * prepared - 3 : (blocks % 3 == 0 ? prepared : sizes (random));
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numSamples);
        fillNoise (block, 0.5f, random);

        {
            ScopedAllocationCounter counter;

            automatedGain->setValueNotifyingHost (automatedGain->convertTo0to1 ((float) (blocks % 20) - 10.0f));
            automatedSwitch->setValueNotifyingHost ((float) (blocks % 2));
            processor.soloOn.store ((blocks / 13) % 2 == 1);

            juce::MidiBuffer midi;
            processor.processBlock (block, midi);
            allocations += counter.getCount();
        }

        ASSERT_TRUE (allFinite (block)) << "block " << blocks;
    }

    running.store (false);
    automation.join();
    stateHooks.join();
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    EXPECT_EQ (allocations, 0u) << "over " << blocks << " blocks";
}
} // namespace
