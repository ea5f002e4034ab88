#pragma once

// A producer for the library's spectrum analyser, as an audio thread would feed it:
// whole blocks written at the input ring's write position, a block that does not fit
// dropped whole.

#include <qrn_tools/qrn_tools.h>

#include <cmath>

namespace zentara::test
{
/** Writes n samples into the analyser's input ring and wakes its thread; returns false
    (writing nothing) when they do not fit. */
inline bool writeSamples (qrn::FFTProcessing& processing, const float* samples, int n)
{
    auto& fifo = processing.inputFifo;

    if (n <= 0 || fifo.getFreeSpace() < n)
        return false;

    const auto capacity = fifo.capacity;
    const auto write = fifo.writePosition.load (std::memory_order_relaxed);
    auto* ring = processing.inputBuffer.getWritePointer (0);
    const auto first = std::min (n, capacity - write);

    std::copy (samples, samples + first, ring + write);
    std::copy (samples + first, samples + n, ring);

    fifo.writePosition.store ((write + n) % capacity, std::memory_order_release);
    processing.notify();
    return true;
}

/** A sine of the given amplitude, frequency and rate, keeping its phase across calls. */
class SineSource
{
public:
    SineSource (double frequencyToUse, double rateToUse, float amplitudeToUse)
        : increment (2.0 * 3.14159265358979323846 * frequencyToUse / rateToUse), amplitude (amplitudeToUse)
    {
    }

    float next()
    {
        const auto value = amplitude * (float) std::sin (phase);
        phase = std::fmod (phase + increment, 2.0 * 3.14159265358979323846);
        return value;
    }

    /** Fills a block. */
    void fill (float* samples, int n)
    {
        for (int i = 0; i < n; ++i)
            samples[i] = next();
    }

    double increment;
    float amplitude;
    double phase = 0.0;
};
} // namespace zentara::test
