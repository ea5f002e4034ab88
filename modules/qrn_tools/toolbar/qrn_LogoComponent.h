#pragma once

namespace qrn
{
/**
    The product logo with the version text beside it, turned to read upwards.
    The owner sets the public fields. Message thread only.
*/
class LogoComponent : public juce::Component
{
public:
    LogoComponent();
    ~LogoComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Image logoImage;
    juce::Rectangle<int> imageBounds;
    juce::String versionText;
    int textOffsetY = 0;
    int textOffsetX = 0;
    float fontHeight = 10.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoComponent)
};
} // namespace qrn
