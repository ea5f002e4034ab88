#pragma once

namespace qrn
{
/**
    A small label showing, in dB, the highest level the first two channel taps of
    a gain stage have reported since the last reset: "+0.0" at full scale, "-3.5"
    below it, "+1.9" above it, "-inf" for silence. A mouse press resets it. It
    rebuilds its readers whenever the taps announce a change (a new channel count).

    Message thread; the two levels are atomics all the same, so that any reader of
    the held value sees a complete one.
*/
class LevelDisplay : public LabelCached,
                     public ChangeListenerRAII
{
public:
    explicit LevelDisplay (MultiChannelTaps<float>& tapsToRead);
    ~LevelDisplay() override;

    /** Resets the held level and shows "-inf" until the next report. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** The taps changed: the readers are rebuilt on the current taps. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Reads tap 0 and tap (1 modulo the channel count), a count of 0 taken as 1. */
    void addTapReaders();

    /** Takes the newest level when it is above the held one and shows it. */
    void checkForNewValue();

    /** The text shown for a level: dB with one decimal and a sign, "-inf" at -100 dB and below. */
    static juce::String textFor (float level);

    MultiChannelTaps<float>& taps;
    juce::OwnedArray<GainTap<float>::Reader> readers;

    /** The most recent report of either reader (linear; non-finite counts as silence). */
    std::atomic<float> newestValue { 0.0f };

    /** The highest report since the last reset; -1 so that the first report shows. */
    std::atomic<float> heldValue { -1.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelDisplay)
};
} // namespace qrn
