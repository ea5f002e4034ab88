#pragma once

#include <qrn_tools/qrn_tools.h>

#include "FilterControl.h"
#include "Glass.h"
#include "ZentaraToolbar.h"

class ZuboAudioProcessor;

/**
    Zentara's window: the background, the input and output gain strips with their
    meters, the logo, the toolbar, the processor's spectrum display under its
    glass, the octave stepper, the tuning box, the two spectrum switches and the
    108 note strips, of which the twelve of the current octave are shown.

    Everything is laid out at 1400 x 1000 on the base's content component, which
    the base shows at the user's zoom ("SCALE", then the toolbar's zoom menu).

    Threads: built, used and destroyed on the message thread. Parameter changes
    made on other threads (host automation) reach the paging and the label colour
    on the message thread, at the next tick of the parameter callbacks.
*/
class ZuboAudioProcessorEditor : public qrn::Editor,
                                 public juce::ValueTree::Listener,
                                 public juce::Timer
{
public:
    explicit ZuboAudioProcessorEditor (ZuboAudioProcessor& processor);
    ~ZuboAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void editorResized() override;
    void timerCallback() override;

    /** The user's zoom at start: ("SCALE" − 25) / 100, where a stored value that is
        missing, not a number or outside 50 … 180 counts as 100. */
    static float getStartZoomFactor (juce::ApplicationProperties& settings);

    /** The colour of "Display Input Spectrum" for the two spectrum switches. */
    static juce::Colour inputSpectrumLabelColour (bool inputSpectrumOn, bool bothSpectrumOn);

    /** Shows the twelve strips of an octave and hides all others. */
    void showOctave (int octave);

    /** Sets (true) or clears (false) the tooltips of every strip. */
    void setStripTooltips (bool on);

    /** Steps "octave" one down (0) or up (1), as the octave buttons do. */
    void stepOctave (int buttonIndex);

    /** The layout of the parts inside each metered gain strip. */
    static void meterPosFn (juce::Rectangle<int> bounds, qrn::FilmStrip::FloatingImageSlider& fader,
                            qrn::APVTSValueBox& valueBox, qrn::VectorMeter& leftMeter, qrn::VectorMeter& rightMeter,
                            qrn::FilmStrip::PeakIndicator& leftPeak, qrn::FilmStrip::PeakIndicator& rightPeak,
                            qrn::LevelDisplay& readout);

    //==============================================================================
    std::vector<juce::String> noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    ZuboAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState* apvts;
    juce::ValueTree* pluginState;
    int numFilters = 108;
    juce::Rectangle<float> stripArea;

    qrn::CachedImage background;
    qrn::QRNLook look;
    qrn::APVTSComponent<qrn::SliderUpdater::RateLimitedSlider> tuneSlider;
    qrn::CachedImage tuneBoxBackground;
    qrn::APVTSComponent<qrn::ToggleImageButtonCached> inputSpectrumButton;
    juce::Label inputSpectrumLabel { "inputSpectLabel", "Display Input Spectrum" };
    qrn::APVTSComponent<qrn::ToggleImageButtonCached> bothSpectrumButton;
    juce::Label bothSpectrumLabel { "bothSpectLabel", "I/O Spectrums" };
    juce::OwnedArray<FilterControl> filterControls;
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;
    juce::Label tuneLabel { "tuneFreqLabel", "A4" };
    qrn::MeteredGainControl inputGainControl;
    qrn::MeteredGainControl outputGainControl;
    qrn::LogoComponent logo;
    ZentaraToolbar toolbar;
    Glass glass;
    juce::OwnedArray<qrn::ToggleImageButtonCached> octaveButtons;
    juce::OwnedArray<qrn::LabelCached> octaveButtonLabels;
    qrn::APVTSValueBox octaveValueBox;
    qrn::APVTSCallbacks callbacks;

private:
    template <typename Child>
    void addCached (Child& child);
    void addPlain (juce::Component& child);
    void setupToolbar();
    void initCallbacks();
    void applyTuneBoxFont();
    void installLook();
    float readParameter (const juce::String& id) const;

    /** Puts the tuning box's font back whenever the slider rebuilds its text box
        (every look-and-feel change does). */
    struct TuneBoxFontKeeper : public juce::ComponentListener
    {
        explicit TuneBoxFontKeeper (ZuboAudioProcessorEditor& e) : editor (e) {}
        void componentChildrenChanged (juce::Component&) override { editor.applyTuneBoxFont(); }
        ZuboAudioProcessorEditor& editor;
    };

    TuneBoxFontKeeper tuneBoxFontKeeper { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZuboAudioProcessorEditor)
};
