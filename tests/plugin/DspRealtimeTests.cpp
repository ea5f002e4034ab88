/*
 * Builds the processor's whole filter chain outside the processor and checks that processing it
 * allocates nothing and keeps every sample finite, while other threads change its parameters.
 * DspBank must be constructed from a DspParameterHost, then prepared, then processed. The test
 * prepares the same bank four times, at different rates and channel counts. After each preparation
 * it runs 150 blocks of random size. One thread automates parameters, retunes the bands and
 * switches the input mid/side stage. Another reads band magnitudes the way a display would. The
 * audio thread also sets two parameters inside each counted block.
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "AllocationCounter.h"
#include "BandPassSoloFilter.h"
#include "DspTestSupport.h"
#include "NoteFilter.h"

#include <atomic>
#include <thread>

namespace
{
using namespace zentara::test;

// The whole bank as the processor drives it: 108 bands in series, the selected band's
// detection and the solo band-pass, and two mid/side stages.
class DspBank
{
public:
    // Band i gets the suffix of note i. For example, index 57 is "A4", the suffix the editor tests
    // also give strip 57.
    explicit DspBank (DspParameterHost& hostToUse) : host (hostToUse)
    {
        for (int i = 0; i < numNoteBands; ++i)
        {
            const auto suffix = getNoteSuffix (i);
            // The flag is true only when the band's enable parameter reads exactly 0, and it is
            // read once, at construction.
            auto* band = bands.add (new NoteFilter (host.get (filterEnableID + suffix) == 0.0f, host.parameters));
            band->setupForNote (suffix);
        }

        // The solo band-pass is set up once here; prepare only gives it a spec.
        solo.setupSolo();
    }

    // Can be called again on a built bank, as the test does, because the spec is rebuilt from the
    // arguments each time. Each band gets its centre from the tuning that retune last stored
    // before it is prepared.
    void prepare (double sampleRate, int maximumBlockSize, int channels)
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) channels };
        solo.prepare (spec);
        inputMidSide.prepare (spec);
        outputMidSide.prepare (spec);

        for (int i = 0; i < bands.size(); ++i)
        {
            // Index 57 gives the tuning itself (440 Hz by default). Twelve steps down halve it, so
            // index 45 is 220 Hz.
            bands[i]->setCentreFrequency (noteFrequency (i, tuning.load()));
            bands[i]->prepare (spec);
        }

        // Sized to the largest block, so in process the solo view can take any block up to
        // maximumBlockSize without resizing.
        soloBuffer.setSize (channels, maximumBlockSize);
    }

    // Order per block: the input mid/side stage, then either the soloed band with the band-pass or
    // all bands in series, then the output mid/side stage.
    void process (juce::AudioBuffer<float>& buffer, bool soloOn, int soloNote)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        inputMidSide.process (block);

        // In solo mode only the chosen band runs, and only its dynamics detection on the live
        // block. The band-pass glides to that band's current frequency and Q.
        if (soloOn)
        {
            auto* band = bands[soloNote];
            band->processForDynamics (context);
            solo.glideTo (band->frequency.load(), band->qFactor.load());
            // Views soloBuffer with the live block's channel and sample counts. This relies on the
            // block being no larger than the size prepare gave soloBuffer.
            juce::dsp::AudioBlock<float> soloBlock (soloBuffer.getArrayOfWritePointers(), (size_t) buffer.getNumChannels(), (size_t) buffer.getNumSamples());

            // The test draws block sizes down to 0, and an empty block skips the copy.
            if (buffer.getNumSamples() > 0)
                soloBlock.copyFrom (block);

            solo.process (juce::dsp::ProcessContextReplacing<float> (soloBlock));
        }
        else
        {
            // All 108 bands, one after another, on the same block.
            for (auto* band : bands)
                band->process (context);
        }

        outputMidSide.process (block);
    }

    // The processor's tuning listener.
    void retune (float newTuning)
    {
        // Stored atomically because the automation thread calls this while the test thread's
        // prepare reads it.
        tuning.store (newTuning);

        for (int i = 0; i < bands.size(); ++i)
            bands[i]->setCentreFrequency (noteFrequency (i, newTuning));
    }

    // Declared before solo, whose initializer reads host.parameters. Members initialise in
    // declaration order, so moving this below solo would hand solo an unbound reference.
    DspParameterHost& host;
    juce::OwnedArray<NoteFilter> bands;
    BandPassSoloFilter solo { host.parameters };
    qrn::MidSideEncoder<true> inputMidSide, outputMidSide;
    juce::AudioBuffer<float> soloBuffer;
    // 440 Hz until retune first stores a value.
    std::atomic<float> tuning { 440.0f };
};

// A host that automates the bank from another thread and a display that reads its curves.
TEST (DspRealtime, ProcessingAllocatesNothingWhileParametersChangeOnOtherThreads)
{
    // Every third band, i = 0, 3, … 105, is enabled: 36 bands. The gain is (i % 13) − 6, so i = 15
    // gives −4 dB. Dynamics are on for the even indices.
    DspParameterHost host;

    for (int i = 0; i < numNoteBands; i += 3)
    {
        const auto suffix = getNoteSuffix (i);
        host.set (filterEnableID + suffix, 1.0f);
        host.set (filterGainID + suffix, (float) (i % 13) - 6.0f);
        host.set (filterDynamicID + suffix, i % 2 == 0 ? 1.0f : 0.0f);
        host.set (thresholdID + suffix, -40.0f);
    }

    DspBank bank (host);
    std::atomic<bool> running { true };

    // Hammers random bands across wide ranges and retunes the whole bank, racing with process on
    // the test thread, until running is cleared.
    std::thread automation ([&]
    {
        std::mt19937 r (5);
        std::uniform_int_distribution<int> note (0, numNoteBands - 1);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        while (running.load())
        {
            const auto suffix = getNoteSuffix (note (r));
            host.set (filterGainID + suffix, -30.0f + 48.0f * unit (r));
            host.set (filterFreqID + suffix, 20.0f + 19000.0f * unit (r));
            host.set (filterQID + suffix, 0.4f + 20.0f * unit (r));
            host.set (filterEnableID + suffix, unit (r) < 0.7f ? 1.0f : 0.0f);
            host.set (filterDynamicID + suffix, unit (r) < 0.5f ? 1.0f : 0.0f);
            host.set (thresholdID + suffix, -60.0f * unit (r));
            host.set (ratioID + suffix, 0.5f + 9.6f * unit (r));
            host.set ("soloBandPassFrequency", 20.0f + 19000.0f * unit (r));
            bank.retune (300.0f + 300.0f * unit (r));
            bank.inputMidSide.requestEncoding (unit (r) < 0.5f);
            std::this_thread::yield();
        }
    });

    // Reads the first magnitude of every band not asking for bypass, about once a millisecond, as
    // an editor's curve would.
    std::thread display ([&]
    {
        while (running.load())
        {
            for (auto* band : bank.bands)
                if (! band->bypassRequested.load())
                    std::ignore = band->magnitudes.get()[0];

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // These two are changed on the test thread inside the counted scope, so any allocation their
    // notifications cause is counted.
    auto* automatedGain = host.parameters.getParameter ("filterGainA4");
    auto* automatedSwitch = host.parameters.getParameter ("filterDynamicC#3");
    std::mt19937 random (9);
    // Sizes run from 0 to 256 inclusive, never above the 256 each prepare allows.
    std::uniform_int_distribution<int> sizes (0, 256);
    size_t allocations = 0;
    int blocks = 0;
    bool finite = true;

    struct Preparation
    {
        double rate;
        int channels;
    };

    // The third field of the spec changes as well: 44100 Hz runs mono, the others stereo.
    for (const auto& preparation : { Preparation { 48000.0, 2 }, Preparation { 44100.0, 1 }, Preparation { 96000.0, 2 }, Preparation { 22050.0, 2 } })
    {
        bank.prepare (preparation.rate, 256, preparation.channels);
        juce::AudioBuffer<float> buffer (preparation.channels, 256);

        // Counting starts with the first block after the preparation.
        for (int i = 0; i < 150; ++i)
        {
            // The first three blocks after each prepare are full size; the rest are random.
            const auto numSamples = i < 3 ? 256 : sizes (random);
            // The last argument asks the buffer not to reallocate. It never grows past the 256
            // samples it was made with, and this call sits outside the counter anyway.
            buffer.setSize (preparation.channels, numSamples, false, false, true);
            fillNoise (buffer, 0.5f, random);

            {
                // Counts only what happens inside this scope: the two parameter changes and
                // process.
                ScopedAllocationCounter counter;

                // Host automation delivered on the audio thread inside the process call,
                // as the VST3 wrapper does it: through the parameter objects.
                automatedGain->setValueNotifyingHost (automatedGain->convertTo0to1 ((float) (i % 20) - 10.0f));
                // The dynamic switch flips every block, between 0 and 1.
                automatedSwitch->setValueNotifyingHost ((float) (i % 2));

                // Solo is on for blocks 25–49, 75–99 and 125–149 of each preparation. The soloed
                // band is (i·7) % 108, so i = 30 gives band 102.
                bank.process (buffer, (i / 25) % 2 == 1, (i * 7) % numNoteBands);
                allocations += counter.getCount();
            }

            finite = finite && allFinite (buffer);
            ++blocks;
        }
    }

    // Both threads stop and are joined before the bank and host leave scope, which the threads'
    // lambdas reference.
    running.store (false);
    automation.join();
    display.join();

    EXPECT_EQ (allocations, 0u) << "over " << blocks << " blocks";
    EXPECT_TRUE (finite);
}
} // namespace
