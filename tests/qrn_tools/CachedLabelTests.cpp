/*
 * Tests LabelCached. One test checks the inline editor's vertical position, both through the
 * static getEditorY and through the framework's own showEditor path. Other tests compare the
 * label's painting with a plain juce::Label, check how a background image is stretched, and check
 * the state of its internal parts right after construction.
 */
#include "RenderingTestSupport.h"

using namespace zentara::test;

namespace
{
TEST (CachedLabel, TheInlineEditorSitsWhereItsFontFits)
{
    // The rows fit half the height left over after the font, minus 4, truncated toward zero. For
    // example, (30 - 14) / 2 - 4 = 4 and (20 - 15) / 2 - 4 = -1.5, which becomes -1. The result is
    // 0 once the font is as tall as the editor or taller.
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
    // paintEntireComponent also paints children, so the image shows the label exactly as the
    // framework would draw it.
    return zentara::test::render (component.getWidth(), component.getHeight(),
                                  [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
}

TEST (CachedLabel, WithoutBackgroundItPaintsLikeAFrameworkLabel)
{
    qrn::LabelCached cached ("filterGain", "GAIN");
    juce::Label plain ("filterGain", "GAIN");

    // Both labels get the same bounds and colours, so any pixel difference can only come from
    // their own paint code.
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
    // The left half is blue and the right half green, so the seam shows where the stretched image
    // lands.
    background.clear ({ 0, 0, 32, 24 }, juce::Colours::blue);
    background.clear ({ 32, 0, 32, 24 }, juce::Colours::green);
    label.backgroundImage.setImage (background, juce::RectanglePlacement::stretchToFit);

    label.setBounds (0, 0, 64, 24);
    auto image = paintToImage (label);
    EXPECT_EQ (image.getPixelAt (31, 12), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (32, 12), juce::Colours::green);

    // After stretching to 128 x 12 the seam sits at x 64; the sampled pixels stay clear of the
    // seam and the edges, where filtering could blend the two colours.
    label.setBounds (0, 0, 128, 12);
    image = paintToImage (label);
    EXPECT_EQ (image.getPixelAt (2, 1), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (125, 10), juce::Colours::green);
}

TEST (CachedLabel, PartsAreSetUpButNeverShown)
{
    qrn::LabelCached label ("LevelDisplay");

    // Construction names the pass-through after the label and makes the editing outline
    // transparent. It leaves cachedImage and dummyPainter without a parent and turns the pop-up
    // off.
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
// The same placement through the framework's own editing path: the label places its
// inline editor each time the editor is shown.
TEST (CachedLabel, TheShownInlineEditorIsCentredAtTheTopAndPlacedByItsFont)
{
    ZENTARA_REQUIRE_DISPLAY();

    struct Case { int labelHeight; float fontHeight; int expectedY; };
    const Case cases[] = {
        { 30, 14.0f, 4 },
        { 20, 15.0f, -1 },
        { 24, 30.0f, 0 },    // a font as high as the editor, or higher: at the top
    };

    juce::Component window;
    window.setBounds (100, 100, 200, 60);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    for (auto c : cases)
    {
        SCOPED_TRACE (c.labelHeight);
        qrn::LabelCached label ("valueBox", "12.5");
        label.setFont (juce::Font (c.fontHeight));
        label.setEditable (true);
        label.setBounds (10, 10, 120, c.labelHeight);
        window.addAndMakeVisible (label);

        // Each case shows the editor twice, to check that it is placed again every time it is
        // shown, not only the first time.
        for (int time = 0; time < 2; ++time)
        {
            label.showEditor();
            auto* editor = label.getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);

            // The editor spans the label's full width and height, offset by the same y as
            // getEditorY.
            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, c.expectedY, 120, c.labelHeight));
            EXPECT_EQ (editor->getJustificationType().getFlags(), juce::Justification::centredTop);
            EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0x00000000));

            label.hideEditor (true);
            EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
        }

        // The label is removed before it goes out of scope at the end of the iteration, so the
        // window never holds a destroyed child.
        window.removeChildComponent (&label);
    }

    window.removeFromDesktop();
}
} // namespace
