#pragma once

#include <qrn_tools/qrn_tools.h>

namespace zentara::test
{
/** A horizontal slider 200 pixels wide over 0 … 100, without a text box. */
inline void prepareSlider (juce::Slider& slider, double minimum = 0.0, double maximum = 100.0)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (minimum, maximum);
    slider.setBounds (0, 0, 200, 20);
}

/** A mouse event on the component as the framework would deliver it: pressed at
    downX, now at x, the given buttons held. */
inline juce::MouseEvent dragEvent (juce::Component& component, float downX, float x,
                                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             { x, 10.0f }, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now,
                             { downX, 10.0f }, now, 1, x != downX);
}
} // namespace zentara::test
