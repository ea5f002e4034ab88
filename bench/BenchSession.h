#pragma once

// The processor as a host drives it, for the benchmarks: stereo at 48 kHz, each block a
// fresh copy of the same noise (so a boost cannot run away), and the cost reported as
// "core_pct" = time per block / duration of the block x 100.

#include <benchmark/benchmark.h>

#include "PluginProcessor.h"

#include <chrono>
#include <random>

namespace zentara::bench
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

/** The processor needs the framework's message manager, and writes its settings files:
    those go to a folder of the run's own. The framework is never shut down: at exit its
    shutdown would run after statics it deletes are gone. */
inline void initialiseFramework()
{
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);

    struct SettingsFolder
    {
        SettingsFolder()
        {
            folder.createDirectory();
            qrn::QRNApplicationProperties::setLocationOverride (
                qrn::QRNApplicationProperties::Locations { folder.getChildFile ("user"), folder.getChildFile ("machine") });
        }

        ~SettingsFolder() { folder.deleteRecursively(); }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("zentara-bench", {}, false);
    };

    static SettingsFolder settingsFolder;
}

enum class Mode
{
    bypassed,   // every band off
    allStatic,  // all 108 bands on at +6 dB, settled
    allDynamic, // all 108 bands on and dynamic, above their thresholds
    soloHeld    // all 108 static, one band soloed
};

struct ProcessorSession
{
    ProcessorSession (Mode mode, int blockSize)
    {
        initialiseFramework();
        processor = std::make_unique<ZuboAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        if (mode != Mode::bypassed)
        {
            for (int i = 0; i < numNoteBands; ++i)
            {
                const auto suffix = getNoteSuffix (i);
                set (filterGainID + suffix, 6.0f);
                set (filterEnableID + suffix, 1.0f);

                if (mode == Mode::allDynamic)
                {
                    set (filterDynamicID + suffix, 1.0f);
                    set (thresholdID + suffix, -90.0f);
                    set (ratioID + suffix, 4.0f);
                }
            }
        }

        if (mode == Mode::soloHeld)
        {
            processor->soloNote.store (57);
            processor->soloOn.store (true);
        }

        std::mt19937 random (17);
        std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
        input.setSize (numChannels, blockSize);
        work.setSize (numChannels, blockSize);

        for (int c = 0; c < numChannels; ++c)
            for (int s = 0; s < blockSize; ++s)
                input.setSample (c, s, noise (random));

        warmUp();
    }

    /** Past the smoothing steps, the bands' switching on and the solo glide. */
    void warmUp()
    {
        for (int i = 0; i < 32; ++i)
            processBlock();
    }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void processBlock()
    {
        for (int c = 0; c < numChannels; ++c)
            work.copyFrom (c, 0, input, c, 0, input.getNumSamples());

        processor->processBlock (work, midi);
    }

    /** Processes blocks for as long as the benchmark asks and reports "core_pct". */
    void measure (benchmark::State& state)
    {
        const auto start = std::chrono::steady_clock::now();

        for (auto _ : state)
        {
            processBlock();
            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const auto blockSeconds = (double) work.getNumSamples() / sampleRate;
        state.counters["core_pct"] = 100.0 * elapsed.count() / ((double) state.iterations() * blockSeconds);
    }

    std::unique_ptr<ZuboAudioProcessor> processor;
    juce::AudioBuffer<float> input, work;
    juce::MidiBuffer midi;
};
} // namespace zentara::bench
