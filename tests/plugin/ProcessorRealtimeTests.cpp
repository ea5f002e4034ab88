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
// a display reading the bands' curves; blocks of every size, longer than prepared ones
// included; the analyses fed by an editor; the host preparing again at other rates, block
// sizes and channel counts while automation goes on.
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
            hosted.set ("soloBandPassFrequency", 20.0f + 19000.0f * unit (random));
            hosted.set (filterDynamicID + suffix, unit (random) < 0.5f ? 1.0f : 0.0f);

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

    // The display: reads the curves of the bands that are on, as the analyser's paint does.
    std::thread display ([&]
    {
        while (running.load())
        {
            for (auto* band : processor.noteFilters)
                if (! band->bypassRequested.load())
                    std::ignore = band->magnitudes.get()[0];

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    auto* automatedGain = processor.parameters.getParameter ("filterGainA4");
    auto* automatedSwitch = processor.parameters.getParameter ("filterDynamicC#3");
    std::mt19937 random (9);
    size_t allocations = 0;
    int blocks = 0;

    struct Preparation
    {
        double rate;
        int maximumBlockSize, channels;
    };

    for (const auto& preparation : { Preparation { 48000.0, prepared, 2 }, Preparation { 44100.0, 256, 1 },
                                     Preparation { 96000.0, prepared, 2 }, Preparation { 22050.0, 128, 2 } })
    {
        const auto layout = preparation.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor.setBusesLayout ({ { layout }, { layout } }));
        hosted.prepare (preparation.rate, preparation.maximumBlockSize);

        const auto maximum = preparation.maximumBlockSize;
        std::uniform_int_distribution<int> sizes (0, maximum);
        juce::AudioBuffer<float> buffer (preparation.channels, 4 * maximum);

        // Counting starts with the first block after the preparation.
        for (int i = 0; i < 400; ++i, ++blocks)
        {
            const auto numSamples = i % 50 == 7 ? 4 * maximum - 3 : (i % 3 == 0 ? maximum : sizes (random));
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), preparation.channels, numSamples);
            fillNoise (block, 0.5f, random);

            {
                ScopedAllocationCounter counter;

                automatedGain->setValueNotifyingHost (automatedGain->convertTo0to1 ((float) (i % 20) - 10.0f));
                automatedSwitch->setValueNotifyingHost ((float) (i % 2));
                processor.soloOn.store ((i / 13) % 2 == 1);

                juce::MidiBuffer midi;
                processor.processBlock (block, midi);
                allocations += counter.getCount();
            }

            ASSERT_TRUE (allFinite (block)) << "block " << i << " at " << preparation.rate << " Hz";
        }
    }

    running.store (false);
    automation.join();
    stateHooks.join();
    display.join();
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    EXPECT_EQ (allocations, 0u) << "over " << blocks << " blocks";
}
} // namespace
