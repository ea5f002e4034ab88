#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace zentara::test
{
/** Feeds a processor stereo blocks of a 220 Hz tone at half scale with a little noise,
    on a thread of its own and in real time, as a host's audio thread does, until
    destroyed. The processor must be prepared for the rate and block size. */
class ToneAudioThread
{
public:
    explicit ToneAudioThread (juce::AudioProcessor& p, int blockSize = 512, double rate = 48000.0)
        : processor (p)
    {
        thread = std::thread ([this, blockSize, rate]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (7);
            double phase = 0.0;
            const auto step = juce::MathConstants<double>::twoPi * 220.0 / rate;
            const auto period = std::chrono::microseconds ((int) (1.0e6 * blockSize / rate));
            auto due = std::chrono::steady_clock::now();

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
                due += period;
                std::this_thread::sleep_until (due);
            }
        });
    }

    ~ToneAudioThread()
    {
        stop.store (true);
        thread.join();
    }

    /** Blocks processed so far. */
    std::atomic<int> blocks { 0 };

private:
    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace zentara::test
