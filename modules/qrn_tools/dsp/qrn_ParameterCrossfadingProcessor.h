#pragma once

namespace qrn
{
/**
    Base of a processing stage that switches a setting without a click: a changed setting
    is applied by crossfading, over one block, from the block processed with the old
    setting to the block processed with the new one.

    The derived class (CRTP) enters its switchable settings into `parameters` at
    construction and provides:
      - `void processWithSetting (juce::dsp::AudioBlock<float>)`: the block with the setting
        in force;
      - `void prepareSetting (const juce::dsp::ProcessSpec&)`: its own buffers.

    Threads: whoever requests a change writes the new value (the derived class's atomic)
    and then raises the setting's `changed` flag; the audio thread takes the flag. The map
    is built once by the constructor and only looked up afterwards. Nothing allocates
    while processing: the buffers are sized by prepare().

    @tparam crossfades  kept for the type's name; only the crossfading form (true) exists.
*/
template <typename Derived, bool crossfades>
class ParameterCrossfadingProcessor
{
public:
    static_assert (crossfades, "Only the crossfading form of a setting switch is built");

    /** One switchable setting. */
    struct Parameter
    {
        /** Raised by whoever requests a change; taken (exchanged to false) by the audio thread. */
        std::atomic<bool> changed { false };

        /** Applies the requested setting; called once, in the middle of the crossfade. */
        std::function<void (juce::dsp::AudioBlock<float>)> action;
    };

    virtual ~ParameterCrossfadingProcessor() = default;

    /** Sizes the crossfade buffer (it only grows) and clears it, then prepares the derived
        class. Before processing, never during it.
    */
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        crossfadeBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize, false, true, true);
        crossfadeBuffer.clear();
        static_cast<Derived&> (*this).prepareSetting (spec);
    }

    /** One block as the owner drives the stage: the first setting (in key order) whose flag
        was raised is crossfaded and the walk stops, leaving later flags for later blocks;
        with no flag raised the block is processed with the setting in force. Audio thread.
    */
    void process (juce::dsp::AudioBlock<float> block)
    {
        for (auto& [id, parameter] : parameters)
        {
            if (parameter.changed.exchange (false))
            {
                parameterCrossfade (block, parameter);
                return;
            }
        }

        static_cast<Derived&> (*this).processWithSetting (block);
    }

    /** Crossfades the block in place from the old setting to the new one, which p's action
        puts in force half-way. The old path falls from 1 to 1/N, the new rises from 0 to
        (N - 1)/N, and the two weights sum to one at every sample, so a switch between
        identical settings passes the block unchanged. A block of zero samples switches
        without a fade.
    */
    void parameterCrossfade (juce::dsp::AudioBlock<float> block, Parameter& p)
    {
        auto& derived = static_cast<Derived&> (*this);
        const auto numChannels = block.getNumChannels();
        const auto numSamples = block.getNumSamples();

        // More channels than prepared (outside the host's contract), or nothing to fade:
        // switch at once.
        if (numSamples == 0 || numChannels > (size_t) crossfadeBuffer.getNumChannels()
            || crossfadeBuffer.getNumSamples() == 0)
        {
            applyAction (p, block);
            derived.processWithSetting (block);
            return;
        }

        // A block longer than prepared fades over the prepared length; the rest is new.
        const auto fadeLength = juce::jmin (numSamples, (size_t) crossfadeBuffer.getNumSamples());
        auto fadedPart = block.getSubBlock (0, fadeLength);
        auto dry = juce::dsp::AudioBlock<float> (crossfadeBuffer).getSubsetChannelBlock (0, numChannels).getSubBlock (0, fadeLength);
        dry.copyFrom (fadedPart);

        derived.processWithSetting (fadedPart);
        applyRamp (fadedPart, fadeLength, false);

        applyAction (p, block);

        derived.processWithSetting (dry);
        applyRamp (dry, fadeLength, true);
        fadedPart.add (dry);

        if (numSamples > fadeLength)
            derived.processWithSetting (block.getSubBlock (fadeLength));
    }

    /** Holds the dry copy of the block during a crossfade. */
    juce::AudioBuffer<float> crossfadeBuffer;

    /** The switchable settings, filled by the derived class at construction. */
    std::map<juce::Identifier, Parameter> parameters;

private:
    static void applyAction (Parameter& p, juce::dsp::AudioBlock<float> block)
    {
        if (p.action)
            p.action (block);
    }

    // Rising weights t(k) = k / N built by adding 1 / N; the falling ones are 1 - t(k).
    static void applyRamp (juce::dsp::AudioBlock<float> block, size_t length, bool rising)
    {
        const auto increment = 1.0f / (float) length;

        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* samples = block.getChannelPointer (ch);
            auto t = 0.0f;

            for (size_t k = 0; k < length; ++k)
            {
                samples[k] *= rising ? t : 1.0f - t;
                t += increment;
            }
        }
    }
};
} // namespace qrn
