/*
 * Unit tests for the solo band-pass filter and the mid/side encoder, each driven through a gtest
 * fixture that prepares it at 48 kHz with 128-sample stereo blocks. The band-pass tests call
 * glideTo before every processed block, as the processor does. They then compare the filter's
 * coefficients with freshly designed band-pass coefficients to check the ten-call glide, the
 * handling of its own parameters and the magnitude curve. The encoder tests compare processed
 * buffers with copies run through encode alone. They cover the matrix, the one-block crossfade on
 * a switch, pass-through when off or mono, and empty, overlong and wide blocks.
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "BandPassSoloFilter.h"
#include "DspTestSupport.h"

namespace
{
using namespace zentara::test;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Every fixture prepares at this rate, and every expected band-pass is designed at it unless a
// test passes its own rate.
constexpr double rate = 48000.0;
// Prepared block length; the encoder's switch is expected to fade over exactly this many samples.
constexpr int blockSize = 128;

//==============================================================================
class BandPassSoloFilterTest : public ::testing::Test
{
protected:
    // Built, set up and prepared as the processor does it.
    void SetUp() override
    {
        // setupSolo comes before prepare, so the first coefficients seen are the ones prepare
        // computes from the default centre of 200 Hz and Q of 0.67.
        solo.setupSolo();
        solo.prepare ({ rate, (juce::uint32) blockSize, 2 });
    }

    // Runs one stereo block of noise at amplitude 0.5 through the filter and stops the test at
    // once if any output sample is not finite. The seeded generator makes the noise the same on
    // every run.
    void processBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        fillNoise (buffer, 0.5f, random);
        processBuffer (solo, buffer);
        ASSERT_TRUE (allFinite (buffer));
    }

    // Reads one channel's current filter coefficients as five values, comparable with bandPass
    // results; channel 0 unless another is given.
    std::array<float, 5> current (int channel = 0) const
    {
        return coefficientsOf (*solo.filters[channel]->coefficients);
    }

    // Designs the expected coefficients with the framework's band-pass maker and passes them
    // through the same normalised helper, so both sides of a comparison have one form.
    static std::array<float, 5> bandPass (float frequency, float q, double sampleRate = rate)
    {
        return normalised (ArrayCoefficients::makeBandPass (sampleRate, frequency, q));
    }

    DspParameterHost host;
    BandPassSoloFilter solo { host.parameters };
    std::mt19937 random { 3 };
};

TEST_F (BandPassSoloFilterTest, StartsOnItsOwnCentreAndGlidesToTheSelectedBandInExactlyTenCalls)
{
    EXPECT_EQ (solo.smoothingSteps, 10);
    EXPECT_EQ (current(), bandPass (200.0f, 0.67f));

    // What the processor does before every solo block.
    for (int call = 1; call <= 12; ++call)
    {
        solo.glideTo (1000.0f, 4.0f);
        processBlock();

        // The glide is linear in both centre and Q. On call 3, step is 0.3, giving 200 + 800 × 0.3
        // = 440 Hz and Q 0.67 + 3.33 × 0.3 = 1.669. From call 10 on, step stays at 1.
        const auto step = (float) juce::jmin (call, 10) / 10.0f;
        const auto expected = bandPass (200.0f + 800.0f * step, 0.67f + (4.0f - 0.67f) * step);
        EXPECT_TRUE (closeCoefficients (current(), expected, 1.0e-5f)) << "call " << call;
        EXPECT_TRUE (closeCoefficients (current (1), expected, 1.0e-5f)) << "call " << call;
        // The coefficients may equal the target only from the tenth call on, which pins the glide
        // to exactly smoothingSteps calls, no fewer and no more.
        EXPECT_EQ (closeCoefficients (current(), bandPass (1000.0f, 4.0f), 1.0e-5f), call >= 10) << "call " << call;
    }

    // The stored centre is still its own.
    EXPECT_FLOAT_EQ (solo.frequency.load(), 200.0f);
}

TEST_F (BandPassSoloFilterTest, ItsOwnParametersAreSupersededByTheSelectedBandUntilTheNextPreparation)
{
    // Setting the filter's own parameters only raises needsUpdate. The glides that follow still
    // decide the coefficients.
    host.set ("soloBandPassFrequency", 5000.0f);
    host.set ("soloBandPassQ", 8.0f);
    EXPECT_TRUE (solo.needsUpdate.load());

    for (int call = 0; call < 10; ++call)
    {
        solo.glideTo (440.0f, 2.0f);
        processBlock();
    }

    EXPECT_TRUE (closeCoefficients (current(), bandPass (440.0f, 2.0f), 1.0e-5f));

    // After a preparation it starts where its own parameters say.
    solo.prepare ({ rate, (juce::uint32) blockSize, 2 });
    // prepare starts again from the stored parameters, so the coefficients equal 5000 Hz and Q 8
    // exactly, not the last glide target.
    EXPECT_EQ (current(), bandPass (5000.0f, 8.0f));
}

TEST_F (BandPassSoloFilterTest, OtherIdentifiersChangeNothing)
{
    processBlock();
    ASSERT_FALSE (solo.needsUpdate.load());

    // Identifiers of other stages, and even the solo gain, must leave the update flag and the
    // stored centre and Q as they were.
    for (const char* id : { "filterFreqA4", "filterQA4", "tuneFreq", "soloBandPassGain", "filterEnableC0" })
    {
        solo.parameterChanged (id, 1234.0f);
        EXPECT_FALSE (solo.needsUpdate.load()) << id;
        EXPECT_FLOAT_EQ (solo.frequency.load(), 200.0f) << id;
        EXPECT_FLOAT_EQ (solo.qFactor.load(), 0.67f) << id;
    }
}

TEST_F (BandPassSoloFilterTest, StaysFiniteCentredAt20kHzAtLowRates)
{
    for (const auto sampleRate : { 22050.0, 32000.0 })
    {
        host.set ("soloBandPassFrequency", 20000.0f);
        host.set ("soloBandPassQ", 100.0f);
        solo.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        // A 20 kHz centre lies above half of both rates, so the expected start is 0.49 times the
        // rate: 10804.5 Hz at 22050 Hz and 15680 Hz at 32000 Hz.
        EXPECT_EQ (current(), bandPass ((float) (0.49 * sampleRate), 100.0f, sampleRate));

        // Two hundred glides toward the out-of-range centre with a low Q must keep every block and
        // every magnitude finite.
        for (int i = 0; i < 200; ++i)
        {
            solo.glideTo (20000.0f, 0.4f);
            processBlock();
        }

        for (auto m : solo.magnitudes.get())
            ASSERT_TRUE (std::isfinite (m));
    }
}

TEST_F (BandPassSoloFilterTest, MagnitudesAreThoseOfTheBandPass)
{
    // Magnitudes are computed only while this flag is set.
    solo.computeMagnitudes.store (true);

    for (int call = 0; call < 4; ++call)
    {
        solo.glideTo (3000.0f, 1.0f);
        processBlock();
    }

    const auto& curve = solo.magnitudes.get();

    // Each point must equal exactly the magnitude of channel 1's current filter at the matching
    // plot frequency. Four calls leave the glide unfinished, so the curve must follow the filter
    // as it is, not the target.
    for (size_t j = 0; j < curve.size(); ++j)
        EXPECT_DOUBLE_EQ (curve[j], solo.filters[1]->coefficients->getMagnitudeForFrequency (solo.plotFrequencies[j], rate));
}

//==============================================================================
using Encoder = qrn::MidSideEncoder<true>;

// The fixture prepares the encoder for stereo 128-sample blocks. encodeCopy applies the bare
// encode step without the switching of process, so it gives the reference output.
class MidSideEncoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        encoder.prepare ({ rate, (juce::uint32) blockSize, 2 });
    }

    juce::AudioBuffer<float> noise (int channels = 2, int numSamples = blockSize)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        fillNoise (buffer, 0.8f, random);
        return buffer;
    }

    void encodeCopy (juce::AudioBuffer<float>& buffer)
    {
        encoder.encode (juce::dsp::AudioBlock<float> (buffer));
    }

    Encoder encoder;
    std::mt19937 random { 11 };
};

TEST_F (MidSideEncoderTest, EncodesMidAndSideWithTheMatrixGain)
{
    struct Case
    {
        float left, right, mid, side;
    };

    // Each case holds a constant left and right and the expected mid and side. For left 1 and
    // right 0, mid = (1 + 0) × 0.70794576 and side = (1 − 0) × 0.70794576, the same sum and
    // difference scaling that the long-block check rebuilds by hand.
    const Case cases[] = {
        { 1.0f, 0.0f, 0.70794576f, 0.70794576f },
        { 1.0f, 1.0f, 1.4158915f, 0.0f },
        { 0.0f, 1.0f, 0.70794576f, -0.70794576f },
        { 0.5f, -0.5f, 0.0f, 0.70794576f },
    };

    for (const auto& c : cases)
    {
        // A third channel held at 1 shows that channels past the first two are scaled by the same
        // gain but not mixed.
        juce::AudioBuffer<float> buffer (3, 4);

        for (int s = 0; s < 4; ++s)
        {
            buffer.setSample (0, s, c.left);
            buffer.setSample (1, s, c.right);
            buffer.setSample (2, s, 1.0f);
        }

        encodeCopy (buffer);

        for (int s = 0; s < 4; ++s)
        {
            EXPECT_FLOAT_EQ (buffer.getSample (0, s), c.mid) << c.left << ", " << c.right;
            EXPECT_FLOAT_EQ (buffer.getSample (1, s), c.side) << c.left << ", " << c.right;
            EXPECT_FLOAT_EQ (buffer.getSample (2, s), 0.70794576f); // further channels are only scaled
        }
    }

    // Encoding twice gives the input back, 0.02 dB louder.
    auto input = noise();
    auto twice = input;
    encodeCopy (twice);
    encodeCopy (twice);
    // Mid plus side equals 2·g·left, where g is the matrix gain. The second pass therefore returns
    // 2·g²·left, and likewise for right, so the input is scaled by that factor before comparing.
    input.applyGain (2.0f * 0.70794576f * 0.70794576f);
    EXPECT_LT (largestDifference (input, twice), 1.0e-6f);
}

TEST_F (MidSideEncoderTest, OffWithoutARequestAndMonoBlocksPassBitExact)
{
    auto input = noise();
    auto output = input;
    // Without requestEncoding the encoder is off, and process must leave every sample bit for bit
    // as it was.
    encoder.process (juce::dsp::AudioBlock<float> (output));
    EXPECT_TRUE (identical (input, output));

    encoder.requestEncoding (true);
    // The request takes effect in the next process call, which performs the switch; after it,
    // isEncoding is true.
    encoder.process (juce::dsp::AudioBlock<float> (output)); // the switching block

    auto mono = noise (1);
    auto monoOut = mono;
    // A one-channel block cannot be encoded, so it passes bit-exact even while encoding is on.
    encoder.process (juce::dsp::AudioBlock<float> (monoOut));
    EXPECT_TRUE (encoder.isEncoding);
    EXPECT_TRUE (identical (mono, monoOut));
}

TEST_F (MidSideEncoderTest, SwitchingCrossfadesOverOneBlockAndEndsOnTheNewSetting)
{
    encoder.requestEncoding (true);

    auto input = noise();
    auto output = input;
    auto encoded = input;
    encodeCopy (encoded);
    encoder.process (juce::dsp::AudioBlock<float> (output));

    for (int c = 0; c < 2; ++c)
    {
        for (int s = 0; s < blockSize; ++s)
        {
            // The fade runs linearly from the old path to the new one. At s = 64, t = 0.5, so each
            // output is the mean of the plain and encoded sample; t never reaches 1 within the
            // block.
            const auto t = (float) s / (float) blockSize;
            EXPECT_NEAR (output.getSample (c, s), (1.0f - t) * input.getSample (c, s) + t * encoded.getSample (c, s), 1.0e-6f);
        }
    }

    // From the next block on, the new setting alone.
    auto next = noise();
    auto nextOut = next;
    encodeCopy (next);
    encoder.process (juce::dsp::AudioBlock<float> (nextOut));
    // Checked with identical, not near: once the fade is over, process must give exactly what
    // encode gives.
    EXPECT_TRUE (identical (next, nextOut));
}

TEST_F (MidSideEncoderTest, ASwitchBetweenIdenticalSettingsIsTransparent)
{
    for (const bool setting : { false, true })
    {
        // The first request with this setting, plus one block, settles the encoder on it before
        // the repeated request.
        encoder.requestEncoding (setting);
        auto settle = noise();
        encoder.process (juce::dsp::AudioBlock<float> (settle));

        // The owner raises both stages' flags when either changes: this one crossfades
        // between two identical paths.
        encoder.requestEncoding (setting);
        auto input = noise();
        auto expected = input;

        if (setting)
            encodeCopy (expected);

        auto output = input;
        encoder.process (juce::dsp::AudioBlock<float> (output));
        // Crossfading between two equal paths must give the settled path's output, within
        // rounding.
        EXPECT_LT (largestDifference (expected, output), 1.0e-6f) << (setting ? "on" : "off");
    }
}

TEST_F (MidSideEncoderTest, EmptyAndOverlongBlocksSwitchSafely)
{
    encoder.requestEncoding (true);
    juce::AudioBuffer<float> empty (2, 0);
    // A zero-length block has no samples to fade over, so the request switches the state at once.
    encoder.process (juce::dsp::AudioBlock<float> (empty));
    EXPECT_TRUE (encoder.isEncoding); // switched with no fade

    // Longer than prepared (outside the host's contract): fades over the prepared length
    // and ends on the new setting, without touching memory beyond the buffers.
    encoder.requestEncoding (false);
    // 3 × 128 + 5 = 389 samples. The fade covers the first 128, and because encoding is being
    // switched off, every later sample must be the untouched input.
    auto input = noise (2, blockSize * 3 + 5);
    auto output = input;
    encoder.process (juce::dsp::AudioBlock<float> (output));
    EXPECT_FALSE (encoder.isEncoding);

    for (int c = 0; c < 2; ++c)
        for (int s = blockSize; s < input.getNumSamples(); ++s)
            ASSERT_EQ (output.getSample (c, s), input.getSample (c, s));

    encoder.requestEncoding (true);
    auto wide = noise (4, blockSize);
    // Four channels where two were prepared; the switch must still complete on this block.
    encoder.process (juce::dsp::AudioBlock<float> (wide)); // more channels than prepared
    EXPECT_TRUE (encoder.isEncoding);

    // 257 samples, longer than prepared, with encoding settled on: the whole block must match the
    // hand-built sum and difference matrix.
    auto longEncoded = noise (2, blockSize * 2 + 1);
    auto expected = longEncoded;
    encoder.process (juce::dsp::AudioBlock<float> (longEncoded));
    juce::AudioBuffer<float> reference (expected);

    for (int s = 0; s < reference.getNumSamples(); ++s)
    {
        const auto l = expected.getSample (0, s), r = expected.getSample (1, s);
        reference.setSample (0, s, (l + r) * 0.70794576f);
        reference.setSample (1, s, (l - r) * 0.70794576f);
    }
    EXPECT_LT (largestDifference (reference, longEncoded), 1.0e-6f);
}
} // namespace
