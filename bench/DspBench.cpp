// Cost of the note bands on the audio thread, stereo at 48 kHz, per band, sample and
// channel ("per_band_sample_channel"). Each iteration copies a fresh
// noise block into the work buffer (so a boost cannot run away) and processes it; the
// copy is part of the figure. "ReferenceBiquad" is the framework's plain biquad over the
// same block, the floor a bell band is measured against.

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "BareProcessor.h"
#include "NoteFilter.h"
#include "ParameterLayout.h"

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

// The parameter tree needs the framework's message manager (its timer).
void initialiseFramework()
{
    static juce::ScopedJuceInitialiser_GUI framework;
}

struct BenchHost : zentara::test::BareProcessor
{
    BenchHost() : BareProcessor (createParameterLayout(), "ZTA", stereoBuses()) {}
};

enum class Mode
{
    staticBell,
    dynamic,
    bypassed
};

struct Bank
{
    Bank (int numBands, Mode mode, int blockSize)
    {
        initialiseFramework();
        host = std::make_unique<BenchHost>();
        std::mt19937 random (17);
        std::uniform_real_distribution<float> gains (-12.0f, 12.0f);

        for (int i = 0; i < numBands; ++i)
        {
            // One band alone is A4; a full bank runs all 108.
            const auto index = numBands == 1 ? 57 : i;
            const auto suffix = getNoteSuffix (index);
            host->set (filterEnableID + suffix, mode == Mode::bypassed ? 0.0f : 1.0f);
            host->set (filterGainID + suffix, numBands == 1 ? 6.0f : gains (random));
            host->set (filterDynamicID + suffix, mode == Mode::dynamic ? 1.0f : 0.0f);
            host->set (thresholdID + suffix, -24.0f);
            host->set (ratioID + suffix, 4.0f);

            auto* band = bands.add (new NoteFilter (mode == Mode::bypassed, host->parameters));
            band->setupForNote (suffix);
            band->setCentreFrequency (440.0f * std::pow (2.0f, (float) (index - 57) / 12.0f));
            band->prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
        }

        input.setSize (numChannels, blockSize);
        work.setSize (numChannels, blockSize);

        for (int c = 0; c < numChannels; ++c)
            for (int s = 0; s < blockSize; ++s)
                input.setSample (c, s, std::uniform_real_distribution<float> (-0.5f, 0.5f) (random));
    }

    void processBlock()
    {
        for (int c = 0; c < numChannels; ++c)
            work.copyFrom (c, 0, input, c, 0, input.getNumSamples());

        juce::dsp::AudioBlock<float> block (work);
        juce::dsp::ProcessContextReplacing<float> context (block);

        for (auto* band : bands)
            band->process (context);
    }

    std::unique_ptr<BenchHost> host;
    juce::OwnedArray<NoteFilter> bands;
    juce::AudioBuffer<float> input, work;
};

void setCounters (benchmark::State& state, int numBands, int blockSize)
{
    // Seconds per band, sample and channel: shown with its unit ("2.9ns").
    state.counters["per_band_sample_channel"] = benchmark::Counter ((double) numBands * blockSize * numChannels,
                                                                        benchmark::Counter::kIsIterationInvariantRate
                                                                            | benchmark::Counter::kInvert);
}

void runBank (benchmark::State& state, int numBands, Mode mode)
{
    const auto blockSize = (int) state.range (0);
    Bank bank (numBands, mode, blockSize);
    juce::ScopedNoDenormals noDenormals; // as the processor runs the bank

    for (int i = 0; i < 16; ++i) // past the first smoothing steps
        bank.processBlock();

    for (auto _ : state)
    {
        bank.processBlock();
        benchmark::DoNotOptimize (bank.work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setCounters (state, numBands, blockSize);
}

void OneBandStatic (benchmark::State& state) { runBank (state, 1, Mode::staticBell); }
void OneBandDynamic (benchmark::State& state) { runBank (state, 1, Mode::dynamic); }
void OneBandBypassed (benchmark::State& state) { runBank (state, 1, Mode::bypassed); }
void AllBandsStaticInSeries (benchmark::State& state) { runBank (state, numNoteBands, Mode::staticBell); }
void AllBandsDynamicInSeries (benchmark::State& state) { runBank (state, numNoteBands, Mode::dynamic); }
void AllBandsBypassedInSeries (benchmark::State& state) { runBank (state, numNoteBands, Mode::bypassed); }

// The framework's biquad, one per channel, with the same copy: no smoothing, no detection.
void ReferenceBiquad (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    Bank bank (1, Mode::staticBell, blockSize);
    juce::ScopedNoDenormals noDenormals;
    juce::dsp::IIR::Filter<float> filters[numChannels];

    for (auto& filter : filters)
        filter.coefficients = new juce::dsp::IIR::Coefficients<float> (juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, 440.0f, 2.0f, 2.0f));

    for (auto _ : state)
    {
        for (int c = 0; c < numChannels; ++c)
            bank.work.copyFrom (c, 0, bank.input, c, 0, blockSize);

        juce::dsp::AudioBlock<float> block (bank.work);

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto channel = block.getSingleChannelBlock (c);
            filters[c].process (juce::dsp::ProcessContextReplacing<float> (channel));
        }

        benchmark::DoNotOptimize (bank.work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setCounters (state, 1, blockSize);
}
} // namespace

BENCHMARK (ReferenceBiquad)->Arg (128)->Arg (512);
BENCHMARK (OneBandStatic)->Arg (128)->Arg (512);
BENCHMARK (OneBandDynamic)->Arg (128)->Arg (512);
BENCHMARK (OneBandBypassed)->Arg (128)->Arg (512);
BENCHMARK (AllBandsStaticInSeries)->Arg (128)->Arg (512);
BENCHMARK (AllBandsDynamicInSeries)->Arg (128)->Arg (512);
BENCHMARK (AllBandsBypassedInSeries)->Arg (128)->Arg (512);
