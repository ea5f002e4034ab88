#pragma once

namespace qrn
{
/**
    A plain glass pane: draws one stored image at its top-left corner, one image
    pixel per component unit, over whatever lies behind it. It paints through the
    framework's own paint pass (no cached image, no OpenGL) and does not react
    to its size: a larger pane leaves the rest unpainted, a smaller one clips.

    The pane is transparent and lets mouse clicks through to what lies below.
*/
class Glass : public juce::Component
{
public:
    Glass();
    explicit Glass (juce::Image imageToShow);
    ~Glass() override;

    /** Replaces the picture and repaints. */
    void setImage (juce::Image newImage);
    const juce::Image& getImage() const noexcept { return image; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Glass)
};
} // namespace qrn
