#include "RenderingTestSupport.h"

namespace
{
TEST (CachedLabel, TheInlineEditorSitsWhereItsFontFits)
{
    struct Case { int labelHeight; float fontHeight, editorHeight; int expectedY; };
    const Case cases[] = {
        { 30, 14.0f, 30.0f, 4 },
        { 24, 15.0f, 24.0f, 0 },     // truncate (0.5)
        { 20, 15.0f, 20.0f, -1 },    // truncate (-1.5)
        { 20, 20.0f, 20.0f, 0 },
        { 20, 25.0f, 20.0f, 0 },
    };

    for (auto c : cases)
        EXPECT_EQ (qrn::LabelCached::getEditorY (c.labelHeight, c.fontHeight, c.editorHeight), c.expectedY)
            << c.labelHeight << " / " << c.fontHeight;
}

juce::Image paintToImage (juce::Component& component)
{
    return zentara::test::render (component.getWidth(), component.getHeight(),
                                  [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
}

TEST (CachedLabel, WithoutBackgroundItPaintsLikeAFrameworkLabel)
{
    qrn::LabelCached cached ("filterGain", "GAIN");
    juce::Label plain ("filterGain", "GAIN");

    for (auto* label : { static_cast<juce::Label*> (&cached), &plain })
    {
        label->setBounds (0, 0, 64, 24);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::darkgrey);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
    }

    EXPECT_TRUE (zentara::test::sameArea (paintToImage (cached), paintToImage (plain), cached.getLocalBounds()));
}

TEST (CachedLabel, ABackgroundImageIsStretchedOverTheWholeLabel)
{
    qrn::LabelCached label ("box");
    juce::Image background (juce::Image::ARGB, 64, 24, true);
    background.clear ({ 0, 0, 32, 24 }, juce::Colours::blue);
    background.clear ({ 32, 0, 32, 24 }, juce::Colours::green);
    label.backgroundImage.setImage (background, juce::RectanglePlacement::stretchToFit);

    label.setBounds (0, 0, 64, 24);
    auto image = paintToImage (label);
    EXPECT_EQ (image.getPixelAt (31, 12), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (32, 12), juce::Colours::green);

    label.setBounds (0, 0, 128, 12);
    image = paintToImage (label);
    EXPECT_EQ (image.getPixelAt (2, 1), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (125, 10), juce::Colours::green);
}

TEST (CachedLabel, PartsAreSetUpButNeverShown)
{
    qrn::LabelCached label ("LevelDisplay");

    EXPECT_EQ (label.passThrough.getName(), juce::String ("MouseBlock for: LevelDisplay"));
    EXPECT_EQ (label.findColour (juce::Label::outlineWhenEditingColourId), juce::Colour (0x00000000));
    EXPECT_EQ (label.getNumChildComponents(), 0);
    EXPECT_EQ (label.cachedImage.getParentComponent(), nullptr);
    EXPECT_EQ (label.dummyPainter.getParentComponent(), nullptr);
    EXPECT_FALSE (label.showPopUp);
    EXPECT_EQ (label.popUpDisplay.getComponent(), nullptr);

    // Owners may signal the dummy painter; it paints nothing.
    label.dummyPainter.signalPaint (true);
    EXPECT_EQ (label.dummyPainter.paintFunction, nullptr);
}
} // namespace
