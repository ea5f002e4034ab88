// Audio-side cost of the split convolver against the framework's plain
// partitioned convolution, on the same 1 s stereo impulse response at 48 kHz,
// per sample and channel ("cpu_ns_per_sample_channel", from the CPU time of the
// benchmark's own thread: the audio thread). The split convolver's worker runs
// the tail on its own thread, which the figure leaves out by design; its wall
// time ("Time") includes any wait for the worker, which a faster-than-real-time
// loop like this one provokes and a real-time host does not.
// "Paced" runs both at real-time pace (one block per block duration), as a host
// drives them: the split convolver's audio side then never waits for its worker.

#include <benchmark/benchmark.h>

#include <juce_dsp/juce_dsp.h>
#include <qrn_tools/qrn_tools.h>

#include <random>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;
constexpr int responseLength = 48000; // 1 s

void initialiseFramework()
{
    static juce::ScopedJuceInitialiser_GUI framework;
}

juce::AudioBuffer<float> makeResponse()
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> ir (numChannels, responseLength);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int n = 0; n < responseLength; ++n)
            ir.setSample (ch, n, 0.3f * noise (random) * std::exp (-6.0f * (float) n / (float) responseLength));

    return ir;
}

juce::AudioBuffer<float> makeNoise (int length)
{
    std::mt19937 random (9);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    juce::AudioBuffer<float> b (numChannels, length);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int n = 0; n < length; ++n)
            b.setSample (ch, n, noise (random));

    return b;
}

void report (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    state.counters["cpu_ns_per_sample_channel"] = benchmark::Counter ((double) state.iterations() * blockSize * numChannels,
                                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Loads the response and runs blocks until the framework's background loader has
    swapped it in, so the timed loop convolves the whole response. */
void preparePlain (juce::dsp::Convolution& convolution, int blockSize, juce::AudioBuffer<float>& work)
{
    convolution.prepare ({ sampleRate, (juce::uint32) blockSize, numChannels });
    convolution.loadImpulseResponse (makeResponse(), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    juce::dsp::AudioBlock<float> block (work);

    while (convolution.getCurrentIRSize() != responseLength)
    {
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        juce::Thread::sleep (1);
    }
}

enum class Pace
{
    free,     // as fast as it goes
    realTime  // one block per block duration, as a host drives it
};

/** The timed loop: a fresh copy of the noise per block, processed in place. At real-time
    pace each block first waits for its slot, and the wait and the copy are not timed. */
template <typename Process>
void runBlocks (benchmark::State& state, int blockSize, juce::AudioBuffer<float>& work, Pace pace, Process&& process)
{
    const auto source = makeNoise (blockSize);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
    auto next = std::chrono::steady_clock::now();
    juce::dsp::AudioBlock<float> block (work);

    for (auto _ : state)
    {
        if (pace == Pace::realTime)
        {
            state.PauseTiming();
            next += period;
            std::this_thread::sleep_until (next);
            work.makeCopyOf (source, true);
            state.ResumeTiming();
        }
        else
        {
            work.makeCopyOf (source, true);
        }

        process (block);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    report (state, blockSize);
}

void runPlain (benchmark::State& state, Pace pace)
{
    initialiseFramework();
    const auto blockSize = (int) state.range (0);
    juce::dsp::Convolution convolution;
    juce::AudioBuffer<float> work (numChannels, blockSize);
    preparePlain (convolution, blockSize, work);

    runBlocks (state, blockSize, work, pace, [&] (juce::dsp::AudioBlock<float>& block)
    {
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

void prepareSplit (qrn::ConvolverSplit& convolver, int blockSize, juce::AudioBuffer<float>& work)
{
    convolver.prepare ({ sampleRate, (juce::uint32) blockSize, numChannels });
    convolver.loadImpulseResponse (makeResponse(), sampleRate);
    juce::dsp::AudioBlock<float> block (work);

    while (! convolver.isReady())
    {
        convolver.process (block);
        juce::Thread::sleep (1);
    }
}

void runSplit (benchmark::State& state, Pace pace)
{
    initialiseFramework();
    const auto blockSize = (int) state.range (0);
    qrn::ConvolverSplit convolver (4096, 2048);
    // Free-running is an offline render: the audio side waits for the tail.
    convolver.setNonRealtime (pace == Pace::free);
    juce::AudioBuffer<float> work (numChannels, blockSize);
    prepareSplit (convolver, blockSize, work);

    runBlocks (state, blockSize, work, pace, [&] (juce::dsp::AudioBlock<float>& block) { convolver.process (block); });
    state.counters["late_tail_blocks"] = convolver.getNumLateTailBlocks();
}

void PlainConvolution (benchmark::State& state)      { runPlain (state, Pace::free); }
void PlainConvolutionPaced (benchmark::State& state) { runPlain (state, Pace::realTime); }
void SplitConvolver (benchmark::State& state)        { runSplit (state, Pace::free); }
void SplitConvolverPaced (benchmark::State& state)   { runSplit (state, Pace::realTime); }
} // namespace

BENCHMARK (PlainConvolution)->Arg (128)->Arg (512);
BENCHMARK (SplitConvolver)->Arg (128)->Arg (512);
BENCHMARK (PlainConvolutionPaced)->Arg (128)->Arg (512)->Iterations (2000);
BENCHMARK (SplitConvolverPaced)->Arg (128)->Arg (512)->Iterations (2000);
