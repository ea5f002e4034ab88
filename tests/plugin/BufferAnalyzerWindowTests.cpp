#include "BufferAnalyzerTestSupport.h"

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

using namespace zentara::test;
using namespace zentara::test::display;

namespace
{
/** Host blocks of two sines over a little noise, on a thread of their own, at about the
    pace of real time. */
class AudioThread
{
public:
    AudioThread (ZuboAudioProcessor& p, double rate, int size)
        : processor (p), sampleRate (rate), blockSize (size), thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocksProcessed { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
        const auto step1 = juce::MathConstants<double>::twoPi * 220.0 / sampleRate;
        const auto step2 = juce::MathConstants<double>::twoPi * 3000.0 / sampleRate;
        const auto blockTime = std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));

        while (running)
        {
            for (int s = 0; s < blockSize; ++s)
            {
                const auto value = 0.3f * (float) std::sin (phase1) + 0.1f * (float) std::sin (phase2);
                phase1 += step1;
                phase2 += step2;

                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, s, value + noise (random));
            }

            processor.processBlock (block, midi);
            ++blocksProcessed;
            std::this_thread::sleep_for (blockTime);
        }
    }

    ZuboAudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    double phase1 = 0.0, phase2 = 0.0;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** The processor with the framework's generic editor: the display is shown in a window
    of the test's own, while an open editor keeps the analyses fed. */
struct ProcessorWithGenericEditor : ZuboAudioProcessor
{
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
};

TEST (BufferAnalyzerWindow, ARunningProcessorShowsSpectraCurveGridAndLabelsOnScreen)
{
    ZENTARA_REQUIRE_DISPLAY();

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    ProcessorWithGenericEditor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    auto set = [&processor] (const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    // Two boosts: A3 (220 Hz, where the louder sine is) and E7 (about 2.6 kHz).
    const std::pair<int, float> boosts[] = { { 45, 9.0f }, { 88, 6.0f } };

    for (const auto& [band, gainDb] : boosts)
    {
        set (filterQID + getNoteSuffix (band), 3.0f);
        set (filterGainID + getNoteSuffix (band), gainDb);
        set (filterEnableID + getNoteSuffix (band), 1.0f);
    }

    // The processor feeds its analyses only while it has an editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (processor.getActiveEditor(), nullptr);

    auto& analyzer = processor.analyzer;
    juce::Component window;
    window.setOpaque (true);
    window.addAndMakeVisible (analyzer);
    analyzer.setBounds (0, 0, width, height);
    window.setBounds (40, 40, width, height);
    window.addToDesktop (0);
    window.setVisible (true);

    ASSERT_NE (window.getPeer(), nullptr);

    // Waits for events, not for a time: on loaded machines the audio thread and the
    // analysis threads may run late.
    {
        // Enough audio for several analysis frames; the display repaints itself meanwhile.
        AudioThread audio (processor, rate, blockSize);
        ASSERT_TRUE (pumpUntil ([&audio] { return audio.blocksProcessed.load() >= 60; }, 30000));
        audio.stop();
    }

    // Both analyses have taken every whole frame and show the louder sine.
    const auto sineBin = (int) (220.0 * BandFFT::fftSize / rate);
    ASSERT_TRUE (pumpUntil ([&analyzer, sineBin]
    {
        for (auto* analysis : { &analyzer.inputAnalysis, &analyzer.outputAnalysis })
            if (analysis->getNumQueued() >= BandFFT::fftSize || analysis->getAverage (sineBin) <= 0.0f)
                return false;
        return true;
    }, 10000));

    // The picture is drawn from the spectra as they stand now.
    ASSERT_TRUE (analyzer.isShowing());
    analyzer.signalPaint (false);
    const auto picture = window.createComponentSnapshot (window.getLocalBounds());

    const auto file = buildFolder().getChildFile ("spectrum-display.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }
    std::cout << "picture: " << file.getFullPathName() << std::endl;

    // The curve: the two bells at their bands, at their gains.
    for (const auto& [band, gainDb] : boosts)
    {
        const auto x = (int) xOf (noteFrequency (band));
        const auto y = curveY (picture, x);
        ASSERT_TRUE (y.has_value()) << "band " << band;
        EXPECT_NEAR (decibelsAt (*y), gainDb, 0.75) << "band " << band;
    }

    // The spectra at the louder sine: the output (in front, coloured) rises above the
    // input (behind, grey) by the boost there.
    const auto sineX = (int) xOf (220.0);
    auto topOfSpectrum = [&picture, sineX] (auto isSpectrumColour, int fromY)
    {
        for (int y = fromY; y < height; ++y)
            if (isSpectrumColour (picture.getPixelAt (sineX, y)))
                return y;
        return height;
    };

    // Blue at this x: the front fill over black, and over the grey back fill (lighter).
    // The back fill is looked for below the front's top edge: that edge is anti-aliased and,
    // depending on where the spectrum ends within its pixel, can come out as light as the
    // overlap.
    const auto frontTop = topOfSpectrum ([] (juce::Colour c) { return c.getBlue() > c.getGreen() + 40 && c.getGreen() < 0x50; }, 0);
    const auto backTop = topOfSpectrum ([] (juce::Colour c) { return c.getBlue() > c.getGreen() + 40 && c.getGreen() > 0x55; }, frontTop + 2);
    EXPECT_LT (frontTop, (int) yOf (1.0)) << "the boosted output reaches above 0 dB";
    EXPECT_LT (frontTop + 20, backTop) << "the input lies lower, behind";

    // The grid and its labels, left of the spectra.
    const auto lineColour = juce::Colours::black.overlaidWith (juce::Colour (0x99ffa500));
    for (const auto db : { 6.0, -12.0, -24.0 })
    {
        const auto y = (int) yOf (std::pow (10.0, db / 20.0));
        EXPECT_FALSE (differs (picture.getPixelAt (40, y), lineColour, 3)) << db << " dB";
        EXPECT_EQ (labelMismatches (picture, juce::String ((float) db), { 2, y, 30, 15 }, juce::Colour (0x99ffa500)), 0) << db;
    }

    EXPECT_EQ (labelMismatches (picture, "C4", { (int) (xOf (octaveC (4)) + 3.0), 1, 20, 10 }, juce::Colour (0xccffa500)), 0);
    EXPECT_EQ (labelMismatches (picture, "C3", { (int) (xOf (octaveC (3)) + 3.0), 1, 20, 10 }, juce::Colour (0xcc00ffff)), 0)
        << "octave 3 has a band on";

    window.removeChildComponent (&analyzer);
    editor.reset();
}
} // namespace

