#pragma once

#include "NoteFilter.h"

/**
    The listening filter of the solo mode: a band-pass per channel that the owner centres on
    the soloed band's frequency and Q, gliding over ten processing calls. It is a NoteFilter
    with a band-pass response, without on/off switching and without detection of its own;
    its gain smoothers stay idle and its detector is never prepared.

    Its own "soloBandPassFrequency" and "soloBandPassQ" only set where it starts after the
    next preparation: while solo is on the owner glides it to the selected band every block.
*/
class BandPassSoloFilter : public NoteFilter
{
public:
    /** Creates the solo band-pass on the processor's parameter tree (never bypassed). */
    explicit BandPassSoloFilter (juce::AudioProcessorValueTreeState& parameterTree);

    /** Stops listening to the parameter tree. */
    ~BandPassSoloFilter() override;

    /** The owner's set-up, once: listens to "soloBandPassFrequency" and "soloBandPassQ" and
        sets ten smoothing steps. The stored centre and Q keep their initial 200 Hz and 0.67
        until one of the two parameters changes. Message thread, before processing.
    */
    void setupSolo();

    /** Heads for a band's centre and Q without storing them as its own: posts them to every
        smoother and raises `needsUpdate`. The owner's audio thread, before each solo block.
    */
    void glideTo (float centreFrequency, float q) noexcept;

    /** Stores a change of "soloBandPassFrequency" or "soloBandPassQ". Any thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Sets rate and channel count, re-initialises the smoothers at the stored centre and Q
        and installs the band-pass coefficients; filter states start at zero.
    */
    void prepare (const juce::dsp::ProcessSpec& spec) override;

    /** One glide step, then filters the block in place. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;

    /** One smoothing step and band-pass recomputation, while `needsUpdate` is set. */
    void updateFilter() override;

private:
    // Identifiers compared by parameterChanged, built once.
    const juce::String soloFrequencyId { "soloBandPassFrequency" };
    const juce::String soloQId { "soloBandPassQ" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPassSoloFilter)
};
