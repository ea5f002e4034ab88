/*
 * Builds a metered gain control over a gain stage's taps: a fader, a value box, two level meters,
 * two peak lights and a level readout. Meters and lights read tap 0 and a second tap picked from
 * the channel count, and are re-pointed whenever the taps broadcast a change. Layout goes through
 * layoutFn, which is set to a proportional default. Only the APVTS-bound floating-image slider is
 * compiled here.
 */
namespace qrn
{
template <typename SliderType>
GainControlMetered<SliderType>::GainControlMetered (GainProcessor<float, true>& gainStage,
                                                    juce::AudioProcessorValueTreeState& tree,
                                                    const juce::String& parameterID)
    : taps (gainStage.taps),
      slider (&tree, parameterID, false),
      valueBox (&tree, parameterID),
      leftMeter ("left meter " + parameterID),
      rightMeter ("right meter " + parameterID),
      levelDisplay (gainStage.taps)
{
    const auto right = rightTapIndex (gainStage.numChannels.load());

    leftMeter.setTapToRead (*taps.taps[0]);
    rightMeter.setTapToRead (*taps.taps[right]);
    leftPeak.setTapToRead (*taps.taps[0]);
    rightPeak.setTapToRead (*taps.taps[right]);

    // A channel-count change on the taps re-points the meters and lights through
    // changeListenerCallback.
    addAsChangeListenerTo (taps);

    valueBox.setFont (juce::Font (11.0f));

    // The cap travels over the parameter's own range; without that parameter it keeps 0 to 1.
    if (auto* parameter = tree.getParameter (parameterID))
        slider.range = parameter->getNormalisableRange();

    slider.setVelocityBasedMode (false);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    addCachedPart (leftMeter);
    addCachedPart (rightMeter);
    addCachedPart (leftPeak);
    addCachedPart (rightPeak);
    addCachedPart (slider);
    addPart (valueBox);
    addPart (levelDisplay);

    layoutFn = &GainControlMetered::defaultLayout;

    // The lights hear mouse events on the fader, its children included, and on this component.
    // They take no clicks, so presses pass through to the fader.
    for (auto* light : { &leftPeak, &rightPeak })
    {
        slider.addMouseListener (light, true);
        light->setInterceptsMouseClicks (false, false);
        addMouseListener (light, false);
    }

    levelDisplay.setInterceptsMouseClicks (false, false);
    addMouseListener (&levelDisplay, false);
    leftMeter.setInterceptsMouseClicks (false, false);
    rightMeter.setInterceptsMouseClicks (false, false);
}

template <typename SliderType>
GainControlMetered<SliderType>::~GainControlMetered()
{
    // Undoes every mouse listener registered in the constructor.
    removeFromRenderTree();
    removeMouseListener (&leftPeak);
    removeMouseListener (&rightPeak);
    removeMouseListener (&levelDisplay);
    slider.removeMouseListener (&leftPeak);
    slider.removeMouseListener (&rightPeak);
    layoutFn = nullptr;
}

template <typename SliderType>
void GainControlMetered<SliderType>::addPart (juce::Component& part)
{
    addChildComponent (part, -1);
    part.setVisible (true);
}

template <typename SliderType>
int GainControlMetered<SliderType>::rightTapIndex (int channelCount) const noexcept
{
    // Mono reads tap 0 on both sides, since 1 % 1 is 0; two or more channels read tap 1; a count
    // of 0 is treated as 1.
    const auto index = 1 % juce::jmax (1, channelCount);
    // Clamped to the last tap when fewer taps exist than the index asks for.
    return juce::jlimit (0, juce::jmax (0, taps.taps.size() - 1), index);
}

template <typename SliderType>
void GainControlMetered<SliderType>::cachedResized()
{
    layoutFn (getLocalBounds(), slider, valueBox, leftMeter, rightMeter, leftPeak, rightPeak, levelDisplay);

    if (slider.getHeight() > 0)
        slider.setMouseDragSensitivity (slider.getHeight());
}

template <typename SliderType>
void GainControlMetered<SliderType>::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto right = rightTapIndex (taps.numChannels.load());

    leftPeak.setTapToRead (*taps.taps[0]);
    rightPeak.setTapToRead (*taps.taps[right]);
    leftMeter.setTapToRead (*taps.taps[0]);
    rightMeter.setTapToRead (*taps.taps[right]);
}

template <typename SliderType>
void GainControlMetered<SliderType>::defaultLayout (juce::Rectangle<int> area, SliderType& fader, APVTSValueBox& box,
                                                    VectorMeter& left, VectorMeter& right,
                                                    FilmStrip::PeakIndicator& leftLight, FilmStrip::PeakIndicator& rightLight,
                                                    LevelDisplay& readout)
{
    // t truncates each scaled size toward zero.
    const auto W = (double) area.getWidth(), H = (double) area.getHeight();
    const auto t = [] (double v) { return (int) v; };

    const juce::Rectangle<int> meter (t (0.06779661016949153 * W), t (0.10294117647058823 * H),
                                      t (0.3559322033898305 * W), t (0.8455882352941176 * H));
    left.setBounds (meter);
    right.setBounds (meter.withX (t (0.6271186440677966 * W)));

    // The peak lights are squares half the area's width near the top; the fader starts at their
    // bottom edge and spans the full width.
    const juce::Rectangle<int> light (0, t (0.037 * H), t (0.5 * W), t (0.5 * W));
    leftLight.setBounds (light);
    rightLight.setBounds (light.withX (t (0.52 * W)));

    fader.setBounds (0, light.getBottom(), area.getWidth(), t (0.8823529411764706 * H));

    const juce::Rectangle<int> text (0, t (0.007352941176470588 * H), area.getWidth(), t (0.029411764705882353 * H));
    readout.setBounds (text);

    // The value box starts 6 pixels left of the area, ends 3 beyond its right edge and is 1.2
    // times the readout's height.
    box.setBounds (text.getX() - 6, t (0.9632352941176471 * H), area.getWidth() + 9, t (1.2 * text.getHeight()));
}

template class GainControlMetered<APVTSComponent<FilmStrip::FloatingImageSlider>>;
} // namespace qrn
