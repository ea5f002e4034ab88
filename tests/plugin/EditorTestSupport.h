#pragma once

#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <atomic>
#include <thread>

namespace zentara::test
{
/** Feeds the processor real blocks of a test signal on a thread of its own, as a
    host's audio thread does, until stopped or destroyed. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& p, int blockSize = 512, double rate = 48000.0)
        : processor (p)
    {
        thread = std::thread ([this, blockSize, rate]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (7);
            double phase = 0.0;
            const auto step = juce::MathConstants<double>::twoPi * 220.0 / rate;

            while (! stop.load())
            {
                for (int n = 0; n < blockSize; ++n)
                {
                    const auto x = (float) (0.5 * std::sin (phase)) + 0.05f * (random.nextFloat() * 2.0f - 1.0f);
                    phase += step;
                    buffer.setSample (0, n, x);
                    buffer.setSample (1, n, x);
                }

                processor.processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * blockSize / rate)));
            }
        });
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** A prepared processor and its product editor, built the way a host builds it. */
struct EditorRig
{
    EditorRig()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    ~EditorRig()
    {
        close();
        processor.releaseResources();
    }

    ZuboAudioProcessorEditor& open (bool onScreen = false)
    {
        editor.reset (dynamic_cast<ZuboAudioProcessorEditor*> (processor.createEditorIfNeeded()));

        if (onScreen && editor != nullptr)
        {
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        return *editor;
    }

    void close()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());

        editor.reset();
    }

    /** Sets a parameter to a plain value, as a host does. */
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float get (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    /** The indices of the visible strips. */
    std::vector<int> visibleStrips() const
    {
        std::vector<int> shown;
        for (int i = 0; i < editor->filterControls.size(); ++i)
            if (editor->filterControls[i]->isVisible())
                shown.push_back (i);
        return shown;
    }

    static std::vector<int> octaveStrips (int octave)
    {
        std::vector<int> strips;
        for (int i = octave * 12; i < octave * 12 + 12; ++i)
            strips.push_back (i);
        return strips;
    }

    ZuboAudioProcessor processor;
    std::unique_ptr<ZuboAudioProcessorEditor> editor;
};
} // namespace zentara::test
