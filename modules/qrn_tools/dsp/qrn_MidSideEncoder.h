#pragma once

namespace qrn
{
/**
    A mid/side matrix with one switchable setting, encoding on or off, switched by a
    one-block crossfade. Its gain of 10^(-3/20) makes the matrix, up to +0.02 dB, its own
    inverse, so the same stage encodes before a processing chain and decodes after it.

    The owner requests a setting with requestEncoding() (any thread) and runs process()
    on every block (audio thread). Blocks with fewer than two channels are never encoded.

    @tparam crossfades  kept for the type's name; only the crossfading form (true) exists.
*/
template <bool crossfades>
class MidSideEncoder : public ParameterCrossfadingProcessor<MidSideEncoder<crossfades>, crossfades>
{
public:
    using Base = ParameterCrossfadingProcessor<MidSideEncoder<crossfades>, crossfades>;

    /** An encoder that is off, with its one setting "stateChange". */
    MidSideEncoder();

    /** Asks for encoding on or off: stores the request, then raises the setting's flag.
        The next processed block crossfades to it (even when it equals the setting in force).
    */
    void requestEncoding (bool shouldEncode) noexcept;

    /** The matrix, in place, on a block of at least two channels: channel 0 becomes
        (L + R) * gain, channel 1 (L - R) * gain, and every further channel is scaled by gain.
    */
    void encode (juce::dsp::AudioBlock<float> block) noexcept;

    /** The block with the setting in force: encoded when encoding and stereo or wider. */
    void processWithSetting (juce::dsp::AudioBlock<float> block) noexcept;

    /** Sizes the side buffer to one channel of the maximum block size. */
    void prepareSetting (const juce::dsp::ProcessSpec& spec);

    /** Holds the right channel while encoding. */
    juce::AudioBuffer<float> sideBuffer;

    /** The key of the one setting. */
    const juce::Identifier stateChangeId { "stateChange" };

    /** The setting in force (audio thread and preparation only). */
    bool isEncoding = false;

    /** The setting asked for; written by the owner before it raises the flag. */
    std::atomic<bool> encodeRequested { false };

    /** The matrix gain, 10^(-3/20). */
    const float gain = 0.70794576f;

private:
    void initXFadeParams();
    void encodePart (juce::dsp::AudioBlock<float> block) noexcept;
};
} // namespace qrn
