// Cost of the plug-in's whole audio callback, stereo at 48 kHz, as a share of one core:
// "core_pct" = time per block / duration of the block x 100. Each iteration copies a
// fresh noise block into the host's buffer (so a boost cannot run away) and processes it;
// the copy is part of the figure. No editor is open, so the spectra are not fed.
//
//   Bypassed   every band off: gain stages, mid/side and difference stages idle
//   Static     all 108 bands on at +6 dB, settled (no coefficient work)
//   Dynamic    all 108 bands on and dynamic, above their thresholds: every band
//              recomputes its coefficients every block
//   SoloHeld   all 108 static, one band soloed: its detector and the band-pass only

#include <benchmark/benchmark.h>

#include "PluginProcessor.h"

#include <chrono>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

// The processor needs the framework's message manager (its timers), and writes its
// settings files: keep those in a folder of the run's own.
void initialiseFramework()
{
    static juce::ScopedJuceInitialiser_GUI framework;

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
    bypassed,
    allStatic,
    allDynamic,
    soloHeld
};

struct Session
{
    Session (Mode mode, int blockSize)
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

        // Past the smoothing steps, the bands' switching on and the solo glide.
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

    std::unique_ptr<ZuboAudioProcessor> processor;
    juce::AudioBuffer<float> input, work;
    juce::MidiBuffer midi;
};

void runSession (benchmark::State& state, Mode mode)
{
    const auto blockSize = (int) state.range (0);
    Session session (mode, blockSize);

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        session.processBlock();
        benchmark::DoNotOptimize (session.work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Time per block over the block's own duration, in percent of one core.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const auto blockSeconds = (double) blockSize / sampleRate;
    state.counters["core_pct"] = 100.0 * elapsed.count() / ((double) state.iterations() * blockSeconds);
}

void Processor_Bypassed (benchmark::State& state) { runSession (state, Mode::bypassed); }
void Processor_Static (benchmark::State& state) { runSession (state, Mode::allStatic); }
void Processor_Dynamic (benchmark::State& state) { runSession (state, Mode::allDynamic); }
void Processor_SoloHeld (benchmark::State& state) { runSession (state, Mode::soloHeld); }
} // namespace

BENCHMARK (Processor_Bypassed)->Arg (128)->Arg (512);
BENCHMARK (Processor_Static)->Arg (128)->Arg (512);
BENCHMARK (Processor_Dynamic)->Arg (128)->Arg (512);
BENCHMARK (Processor_SoloHeld)->Arg (128)->Arg (512);
