// Loads the built VST3 bundle the way a host does, through the framework's own
// VST3 hosting, and checks what a host sees of it.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "BareProcessor.h"
#include "ParameterLayout.h"

namespace
{
/** The layout as the plug-in builds it, held by a bare processor for comparison. */
struct ReferenceProcessor : zentara::test::BareProcessor
{
    // Builds the same layout outside the hosted binary, so the tests get the expected names,
    // defaults, texts and ranges (such as the normalised value of +12 dB) straight from it.
    ReferenceProcessor() : BareProcessor (createParameterLayout(), "ZTA") {}
};

// Each test gets a freshly loaded instance. A failed assertion in SetUp ends the test before its
// body runs.
class HostedVst3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The binary sits in <bundle>/Contents/<architecture>/.
        const auto bundle = juce::File (ZENTARA_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
        // Stops here if the build produced no bundle at that path; the message shows the path that
        // was looked for.
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        // The bundle must describe exactly one plug-in; none or several fail here, before found[0]
        // is read.
        ASSERT_EQ (found.size(), 1);
        description = *found[0];

        juce::String error;
        // These are only the creation settings. Tests that process audio call setPlayConfigDetails
        // and prepareToPlay themselves.
        instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override
    {
        // The instance is null when creation failed in SetUp, so there is nothing to release.
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    /** Index of the hosted parameter with that display name. */
    juce::AudioProcessorParameter* hostedParameter (const juce::String& name) const
    {
        // Linear search on the full display name, trailing blanks included; it returns null on no
        // match, and callers assert that.
        for (auto* p : instance->getParameters())
            if (p->getName (1024) == name)
                return p;
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedVst3, DescribesItselfAsZentara)
{
    EXPECT_EQ (description.name, "Zentara");
    EXPECT_EQ (description.manufacturerName, "quarnel");
    EXPECT_EQ (description.version, "2.0.3");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_TRUE (description.category.contains ("EQ")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    EXPECT_EQ (instance->getName(), "Zentara");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (HostedVst3, ExposesEveryParameterInLayoutOrderWithItsNameAndDefaultText)
{
    ReferenceProcessor reference;
    const auto& expected = reference.getParameters();
    const auto& hosted = instance->getParameters();

    // These indices fit six leading parameters, seven for each of the 108 bands C0 to B8, and
    // three after them: 6 + 756 + 3 = 765.
    ASSERT_EQ (expected.size(), 765);
    // The wrapper adds its own bypass parameter after the plug-in's.
    ASSERT_EQ (hosted.size(), 766);

    for (int i = 0; i < expected.size(); ++i)
    {
        auto* want = expected[i];
        auto* got = hosted[i];
        // A failing comparison then reports the index and the expected name.
        SCOPED_TRACE ("parameter " + juce::String (i) + " " + want->getName (1024));

        EXPECT_EQ (got->getName (1024), want->getName (1024));
        // Defaults are compared as normalised 0..1 values, with a tolerance for float rounding on
        // the way through the VST3 wrapper.
        EXPECT_NEAR (got->getDefaultValue(), want->getDefaultValue(), 1.0e-6f);
        // The text shown at the default value checks the plug-in's value-to-text conversion as a
        // host receives it.
        EXPECT_EQ (got->getText (got->getDefaultValue(), 1024), want->getText (want->getDefaultValue(), 1024));
        EXPECT_TRUE (got->isAutomatable());
    }

    // Index 765 is the wrapper's own parameter, just after the plug-in's indices 0 to 764.
    EXPECT_TRUE (hosted[765]->getName (1024).containsIgnoreCase ("bypass"));

    // A few names a host lists, with their exact blanks.
    EXPECT_EQ (hosted[6]->getName (1024), "C0 Filter Gain");
    // C#3 is band 3 × 12 + 1 = 37 counted from C0, so its first parameter sits at 6 + 7 × 37 = 265
    // and Filter Freq at 266. B8 is band 107, whose seventh parameter is at 6 + 749 + 6 = 761.
    EXPECT_EQ (hosted[6 + 7 * 37 + 1]->getName (1024), "C#3 Filter Freq ");
    EXPECT_EQ (hosted[761]->getName (1024), "B8 Compressor Ratio");
    EXPECT_EQ (hosted[762]->getName (1024), "Solo BandPass Frequency");
}

TEST_F (HostedVst3, ProcessesRealBlocksAndRoundTripsItsState)
{
    // The bus layout is set to stereo in and out before prepareToPlay, so the 2-channel buffers
    // below match what the instance expects.
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;

    // Twenty 512-sample blocks of a 1 kHz sine, with the right channel inverted; every output
    // sample must be finite.
    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = (float) (0.5 * std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, -v);
        }

        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }

    auto* tune = hostedParameter ("Tune Frequency");
    auto* gain = hostedParameter ("A4 Filter Gain");
    auto* enable = hostedParameter ("A4 Filter Enable");
    ASSERT_NE (tune, nullptr);
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (enable, nullptr);

    // Host-side values are normalised 0..1.
    tune->setValueNotifyingHost (0.75f);
    gain->setValueNotifyingHost (0.8f);
    enable->setValueNotifyingHost (1.0f);
    // The values are read back rather than taken from the constants, because the hosted parameter
    // may round what was set.
    const auto savedTune = tune->getValue();
    const auto savedGain = gain->getValue();

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    // The saved state must hold more than a few bytes.
    ASSERT_GT (state.getSize(), 9u);

    // The values are moved away first, so that a restore which does nothing would fail the checks
    // below.
    tune->setValueNotifyingHost (0.1f);
    gain->setValueNotifyingHost (0.2f);
    enable->setValueNotifyingHost (0.0f);

    instance->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_NEAR (tune->getValue(), savedTune, 1.0e-4f);
    EXPECT_NEAR (gain->getValue(), savedGain, 1.0e-4f);
    EXPECT_EQ (enable->getValue(), 1.0f);
    // The restored value must also read back with its text.
    EXPECT_EQ (tune->getCurrentValueAsText(), "525 Hz");
}
TEST_F (HostedVst3, ABoostedBandIsHeardAndARestoredStateBringsItBack)
{
    // Each measurement runs 48000 / 512 = 93 blocks (integer division) and sums power from block
    // 46 onward, so 47 blocks count. The phase restarts at 0 on every call. Only channel 0 is
    // measured; both channels carry the same input.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    instance->setPlayConfigDetails (2, 2, rate, blockSize);
    instance->prepareToPlay (rate, blockSize);

    // The level change of a 440 Hz sine over one second, measured over its second half.
    auto changeAt440Hz = [this]
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0, inputSum = 0.0, outputSum = 0.0;

        for (int b = 0; b < (int) rate / blockSize; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = (float) (0.25 * std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * 440.0 / rate;
                block.setSample (0, i, v);
                block.setSample (1, i, v);

                if (b >= (int) rate / blockSize / 2)
                    inputSum += (double) v * v;
            }

            instance->processBlock (block, midi);

            if (b >= (int) rate / blockSize / 2)
                for (int i = 0; i < blockSize; ++i)
                    outputSum += (double) block.getSample (0, i) * block.getSample (0, i);
        }

        // Ratio of output to input power in dB: a factor of about 15.85 in power gives +12.
        return 10.0 * std::log10 (outputSum / inputSum);
    };

    auto* gain = hostedParameter ("A4 Filter Gain");
    auto* enable = hostedParameter ("A4 Filter Enable");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (enable, nullptr);

    ReferenceProcessor reference;
    // The host takes normalised values, so +12 dB is converted through the reference's copy of the
    // same parameter.
    const auto plus12dB = reference.parameters.getParameter ("filterGainA4")->convertTo0to1 (12.0f);

    // With the band off, the level must stay unchanged to within 0.01 dB.
    EXPECT_NEAR (changeAt440Hz(), 0.0, 0.01);

    // The host's edits reach the plug-in with its next process call.
    gain->setValueNotifyingHost (plus12dB);
    enable->setValueNotifyingHost (1.0f);
    EXPECT_NEAR (changeAt440Hz(), 12.0, 0.5);

    juce::MemoryBlock state;
    instance->getStateInformation (state);

    // Switching the band off and returning the gain to its default must make the change inaudible
    // again.
    enable->setValueNotifyingHost (0.0f);
    gain->setValueNotifyingHost (gain->getDefaultValue());
    EXPECT_NEAR (changeAt440Hz(), 0.0, 0.01);

    // The restore must bring back both the parameter values and the audible +12 dB.
    instance->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (gain->getValue(), plus12dB, 1.0e-4f);
    EXPECT_EQ (enable->getValue(), 1.0f);
    EXPECT_NEAR (changeAt440Hz(), 12.0, 0.5);
}
} // namespace
