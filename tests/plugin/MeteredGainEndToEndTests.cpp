// The metered gain strips fed by the real processor: audio in, levels on the meters,
// the clip light and the output strip following the output gain.

#include "ProcessorTestSupport.h"

#include "ImageTestHelpers.h"
#include "TestHelpers.h"

#include <thread>

using namespace zentara::test;

namespace
{
/** The input and output strips of the product, on an editor base, as the product lays them out. */
class MeteredEditor : public qrn::Editor
{
public:
    explicit MeteredEditor (ZuboAudioProcessor& p)
        : qrn::Editor (p),
          input (p.inputGainStage, p.parameters, "inputGain"),
          output (p.outputGainStage, p.parameters, "outputGain")
    {
        const auto strip = render (100, 300, [] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::darkgrey);   g.fillRect (0, 0, 100, 100);
            g.setColour (juce::Colours::orange);     g.fillRect (0, 100, 100, 100);
            g.setColour (juce::Colours::red);        g.fillRect (0, 200, 100, 100);
        });
        const auto cap = render (33, 67, [] (juce::Graphics& g) { g.fillAll (juce::Colours::lightgrey); });

        for (auto* s : { &input, &output })
        {
            s->leftPeak.setImage (strip, 3);
            s->rightPeak.setImage (strip, 3);
            s->slider.setImage (cap);
            s->addCachedAndMakeVisible (&content, this, true);
            s->popUpDisplay = popUpDisplayManager.display.get();
        }

        initialiseEditor (400, 1000, 1.0f);
    }

    ~MeteredEditor() override { shutDownEditor(); }

    void editorResized() override
    {
        input.setBounds (20, 10, 60, 980);
        output.setBounds (300, 10, 60, 980);
    }

    qrn::MeteredGainControl input, output;
};

/** A host's audio thread: real-time paced stereo blocks of a sine whose peak can change. */
class AudioThread
{
public:
    explicit AudioThread (HostedProcessor& hostToUse) : host (hostToUse), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    std::atomic<float> peak { 0.0f };

private:
    void run()
    {
        const auto blockSize = host.blockSize;
        juce::AudioBuffer<float> block (2, blockSize);
        double phase = 0.0;
        const auto blockMs = 1000.0 * blockSize / host.sampleRate;
        auto next = juce::Time::getMillisecondCounterHiRes();

        while (running)
        {
            fillSine (block, 997.0, host.sampleRate, peak.load(), phase);
            host.process (block);
            next += blockMs;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();

            if (wait > 0)
                juce::Thread::sleep ((int) wait);
        }
    }

    HostedProcessor& host;
    std::atomic<bool> running { true };
    std::thread thread;
};

double toDecibels (float level) { return 20.0 * std::log10 ((double) juce::jmax (level, 1.0e-9f)); }

/** Waits until a meter has shown a level within tolerance of the target for 300 ms
    (about five tap reports) without a break. */
bool settlesAt (qrn::VectorMeter& meter, double targetDb, double toleranceDb)
{
    double since = -1.0;

    return pumpUntil ([&]
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (std::abs (toDecibels (meter.level.load()) - targetDb) > toleranceDb)
            since = -1.0;
        else if (since < 0.0)
            since = now;

        return since >= 0.0 && now - since >= 300.0;
    }, 15000) || (ADD_FAILURE() << "meter shows " << toDecibels (meter.level.load()) << " dB, not " << targetDb, false);
}

TEST (MeteredGainEndToEnd, ASineLightsTheMetersABurstLatchesTheClipLightAndTheOutputFollowsItsGain)
{
    HostedProcessor host (48000.0, 512);
    host.set ("inputGain", 0.0f);
    host.set ("outputGain", -12.0f);

    MeteredEditor editor (host.processor);
    AudioThread audio (host);

    // -6 dBFS in, 0 dB input gain: both input meters settle at -6 dB.
    audio.peak = juce::Decibels::decibelsToGain (-6.0f);
    ASSERT_TRUE (settlesAt (editor.input.leftMeter, -6.0, 0.5));
    ASSERT_TRUE (settlesAt (editor.input.rightMeter, -6.0, 0.5));

    // The bar is lit to the -6 dB row (within 0.5 dB), read back from the editor's picture.
    {
        auto& meter = editor.input.leftMeter;
        const auto picture = editor.createComponentSnapshot (editor.getLocalBounds());
        // Left of the fader's cap and of the scale's numbers.
        const auto column = editor.content.getLocalArea (&meter, meter.getLocalBounds()).getX() + 2;
        const auto top = editor.content.getLocalArea (&meter, meter.getLocalBounds()).getY();
        const auto rowOf = [&] (double db) { return top + qrn::VectorMeter::rowFor (meter.range, (float) juce::Decibels::decibelsToGain (db), meter.getHeight()); };

        juce::PNGImageFormat png;
        auto file = buildFolder().getChildFile ("test-pictures").getChildFile ("MeteredGain-minus6dB.png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        png.writeImageToStream (picture, out);

        EXPECT_TRUE (coloursMatch (picture.getPixelAt (column, rowOf (-6.5) + 1), juce::Colour (0xffc4c400)));
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (column, rowOf (-5.5) - 1), juce::Colour (0xff1c1c1c)));
    }

    // The output strip shows the signal after the output gain.
    ASSERT_TRUE (settlesAt (editor.output.leftMeter, -18.0, 0.5));
    host.set ("outputGain", -6.0f);
    ASSERT_TRUE (settlesAt (editor.output.leftMeter, -12.0, 0.5));

    // No clip yet anywhere; the readout holds -6.0.
    EXPECT_EQ (editor.input.leftPeak.clipState.load(), 0);
    EXPECT_EQ (editor.input.levelDisplay.getText(), "-6.0");

    // A +3 dBFS burst clips the input and latches its lights; the output, 6 dB down, stays clear.
    audio.peak = juce::Decibels::decibelsToGain (3.0f);
    ASSERT_TRUE (pumpUntil ([&] { return editor.input.leftPeak.clipState.load() == 2 && editor.input.rightPeak.clipState.load() == 2; }, 10000));
    audio.peak = juce::Decibels::decibelsToGain (-6.0f);

    // Once the meter's release has fallen below full scale the lights show held.
    EXPECT_TRUE (pumpUntil ([&] { return editor.input.leftPeak.clipState.load() == 1 && editor.input.rightPeak.clipState.load() == 1; }, 10000));
    EXPECT_LT (editor.input.leftMeter.level.load(), 1.0f);
    EXPECT_TRUE (editor.input.leftPeak.clipLatched.load());
    EXPECT_EQ (editor.output.leftPeak.clipState.load(), 0);
    EXPECT_EQ (editor.input.levelDisplay.getText(), "+3.0");
}
} // namespace
