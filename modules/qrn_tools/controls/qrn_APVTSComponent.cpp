/*
 * Sets up two looks for bound sliders. One is a rotary knob with an editable text box and a plain
 * range. The other is a bar with transparent fill and a white text-box outline, so only the value
 * box shows.
 */
namespace qrn
{
namespace APVTSHelp
{
void initDefaultStyle (juce::Slider* slider)
{
    // A null slider is left untouched.
    if (slider == nullptr)
        return;

    slider->setTextBoxStyle (juce::Slider::TextBoxBelow, true, 60, 24);
    slider->setTextBoxIsEditable (true);
    slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);

    const auto start = slider->getMinimum();
    // jmax keeps the end at or above the start, so a slider whose maximum is below its minimum
    // gets an empty range at the start instead of a reversed one.
    const auto end = juce::jmax (start, slider->getMaximum());
    slider->setNormalisableRange (juce::NormalisableRange<double> (start, end));

    slider->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}
} // namespace APVTSHelp

// The bool is not read.
void setSliderToParamTextBox (juce::Slider& slider, bool)
{
    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 50);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00ffffff));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xffffffff));
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0x00ffffff));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0x00ffffff));
}
} // namespace qrn
