#pragma once

namespace qrn
{
/**
    The input or output gain strip of the editor: a fader bound to a gain
    parameter, the parameter's value box, a level meter and a clip light for each
    of two channels and a readout of the held peak, all fed by one gain stage's
    level taps. The left parts read tap 0; the right parts read tap 1 when the
    stage has two or more channels and tap 0 otherwise; every change message of
    the taps (a prepare, possibly with a new channel count) moves them to the
    current taps. The parts are placed by a replaceable layout function.

    A press on the strip where no part takes it (the readout, the clip lights)
    resets both clip lights and the readout.

    Message thread. The only instance has the floating-image fader.
*/
template <typename SliderType>
class GainControlMetered : public CachedImageComponent<juce::Component>,
                           public ChangeListenerRAII
{
public:
    using LayoutFunction = std::function<void (juce::Rectangle<int>, SliderType&, APVTSValueBox&,
                                               VectorMeter&, VectorMeter&,
                                               FilmStrip::PeakIndicator&, FilmStrip::PeakIndicator&,
                                               LevelDisplay&)>;

    /** The parameter ID must name a parameter of the tree. */
    GainControlMetered (GainProcessor<float, true>& gainStage, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);
    ~GainControlMetered() override;

    /** Runs the layout function on the local bounds; the fader's drag sensitivity
        becomes its height (kept as it was for a height of 0). */
    void cachedResized() override;

    /** The parts attach themselves when the master reaches them. */
    void addedToComponentAndRenderer (juce::Component*, OpenGLMasterRenderer*) override {}

    /** The taps changed: clip lights and meters move to the current taps. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The tap the right-hand parts read for a channel count (1 modulo the count, 0
        for a count of 0 or 1), within the taps that exist. */
    int rightTapIndex (int channelCount) const noexcept;

    /** The default placement of the parts in an area at (0, 0). */
    static void defaultLayout (juce::Rectangle<int> area, SliderType& fader, APVTSValueBox& box,
                               VectorMeter& left, VectorMeter& right,
                               FilmStrip::PeakIndicator& leftLight, FilmStrip::PeakIndicator& rightLight,
                               LevelDisplay& readout);

    //==============================================================================
    MultiChannelTaps<float>& taps;
    SliderType slider;
    APVTSValueBox valueBox;
    VectorMeter leftMeter, rightMeter;
    FilmStrip::PeakIndicator leftPeak, rightPeak;
    LevelDisplay levelDisplay;
    LayoutFunction layoutFn;

private:
    void addPart (juce::Component& part);

    /** A cached part is also listed under this component's renderer node and shares its pop-up. */
    template <typename Part>
    void addCachedPart (Part& part)
    {
        addChildComponent (part, -1);
        addChildOpenGLSubRenderer (&part);
        part.popUpDisplay = popUpDisplay;
        part.setVisible (true);
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainControlMetered)
};

/** The editor's gain strip. */
using MeteredGainControl = GainControlMetered<APVTSComponent<FilmStrip::FloatingImageSlider>>;
} // namespace qrn
