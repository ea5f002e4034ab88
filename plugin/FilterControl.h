#pragma once

#include <qrn_tools/qrn_tools.h>

#include "QRNUIElements.h"

class ZuboAudioProcessor;

/**
    The column of controls of one note band: enable "E" and solo "S" switches,
    gain and Q knobs, the dynamic switch "D", threshold and ratio knobs, each knob
    with a title label above and a value box below.

    Knobs, value boxes and the two switches are bound by parameter ID (base name
    followed by the note suffix, e.g. "filterGainC#3"). The solo button is plain
    interface state: its click stores the note and then the solo flag into the
    processor's atomics soloNote and soloOn, which the audio thread reads once per
    block. The editor makes the solo buttons of all strips one radio group by
    registering every strip as a listener of every other strip's solo button.

    The strip draws nothing itself. Message thread only, apart from the
    children's drawing.
*/
class FilterControl : public qrn::CachedImageComponent<juce::Component, false, int>,
                      public juce::Button::Listener
{
public:
    /** The strip's look: the note-strip look in the note's key colour (black
        label text on natural notes, white on sharp ones), labels drawn at height 13. */
    class FilterLook : public QRNUIElements
    {
    public:
        explicit FilterLook (bool isNaturalNote);
        ~FilterLook() override;

        /** The label's own font at height 13; also gives the label this look's text
            colour as its own, so it keeps it under any other look. */
        juce::Font getLabelFont (juce::Label& label) override;

        /** Applies the key colours; the strip calls it once it has built its children. */
        void configure();

        const bool isNatural;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterLook)
    };

    using Knob = qrn::APVTSComponent<qrn::FilmStrip::Slider>;
    using Switch = qrn::APVTSComponent<qrn::ToggleImageButtonCached>;

    /** The strip of note noteIndex (0 … 107); suffix is the note name followed by
        the octave ("C#3"); isNatural is true for C, D, E, F, G, A and B. */
    FilterControl (ZuboAudioProcessor& processor, const juce::String& suffix, bool isNaturalNote, int noteIndex);
    ~FilterControl() override;

    /** Draws nothing: the editor's background shows through. */
    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;
    void cachedResized() override;

    /** Another strip's solo button was clicked: this strip's "S" goes off without a
        click or state notification (so nothing is sent). Its own button is ignored. */
    void buttonClicked (juce::Button* button) override;

    /** Hands the editor's shared pop-up display to the strip and its knobs, value
        boxes and buttons, and lets each of them show its value there on hover. */
    void sharePopUpDisplay (qrn::PopUpDisplay* display);

    /** Bases of the parameter IDs of the four knobs, and their titles, in order. */
    static constexpr const char* knobParameterBases[4] = { "filterGain", "filterQ", "threshold", "ratio" };
    static constexpr const char* knobTitles[4] = { "GAIN", "Q", "THRESHOLD", "RATIO" };

    std::atomic<bool>& soloOn;
    std::atomic<int>& selectedNote;
    juce::AudioProcessorValueTreeState* apvts;
    FilterLook look;
    qrn::ToggleImageButtonCached soloButton;
    juce::OwnedArray<Knob> knobs;
    juce::OwnedArray<qrn::APVTSValueBox> valueBoxes;
    /** [0] the enable switch "E", [1] the dynamic switch "D". Owned one by one, so
        they never move once attached. */
    juce::OwnedArray<Switch> toggles;
    const int noteIndex;
    const juce::String noteSuffix;
    juce::OwnedArray<qrn::LabelCached> labels;

    /** The hover text of "E", "D" or "S" for its current state: the parameter's text
        of the state the switch shows ("On", "Off"), "Solo on" or "Solo off". */
    juce::String popUpTextOf (juce::Button& button) const;

    /** Keeps the hover texts of "E", "D" and "S" equal to the state they show, from
        whatever changed it (a click, automation, the host, the solo radio group), so a
        hovered switch's pop-up shows the new state at once. The value boxes keep
        theirs themselves. */
    struct PopUpTextFollower : public juce::Button::Listener
    {
        explicit PopUpTextFollower (FilterControl& s) : strip (s) {}
        void buttonClicked (juce::Button*) override {}
        void buttonStateChanged (juce::Button* button) override;
        FilterControl& strip;
    };

    PopUpTextFollower popUpTextFollower { *this };

private:
    void initButtons();
    void attachPlain (juce::Component& child);
    template <typename CachedChild>
    void attachCached (CachedChild& child);
    void soloClicked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterControl)
};
