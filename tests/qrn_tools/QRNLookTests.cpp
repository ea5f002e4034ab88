/*
 * Checks QRNLook, the dark look-and-feel, by painting its drawing methods into images and probing
 * pixels. It covers colour defaults, button backgrounds with connected-edge corners, toggle tick
 * boxes scaled by height, frameless editors and resizers, flat combo boxes, slider text box fonts,
 * the rotary knob, and typeface fallback. Most cases paint through render into an image of the
 * component's size and compare pixels with tolerances through helpers such as coloursMatch,
 * strongestNear and inkedPixels. Typeface tests branch on whether Verdana is installed, and the
 * focus tests at the end put a window on the desktop so keyboard focus can be granted.
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "ImageTestHelpers.h"
#include "TestHelpers.h"

namespace
{
using namespace zentara::test;

bool isInstalled (const juce::String& family)
{
    // True when the family is in the system's list of installed typeface names; typeface
    // expectations branch on this.
    return juce::Font::findAllTypefaceNames().contains (family);
}

/** A serif face to hand in as the fallback, told apart from the sans-serif faces. */
juce::Typeface::Ptr installedSerifFace()
{
    return juce::Font::getDefaultTypefaceForFont (juce::Font (juce::Font::getDefaultSerifFontName(), 14.0f, juce::Font::plain));
}

//==============================================================================
TEST (QRNLook, ConstructorSetsTheDarkBackgroundsAndLeavesTheRestToTheFramework)
{
    qrn::QRNLook look;
    // A plain LookAndFeel_V4 serves as the reference for colours the look leaves alone.
    const juce::LookAndFeel_V4 framework;

    // Colour ids the constructor overrides, as packed ARGB: 0xff262626 for the backgrounds and
    // 0xff303030 for the highlighted menu row.
    const std::pair<int, juce::uint32> table[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff262626 },
        { juce::PopupMenu::backgroundColourId, 0xff262626 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff303030 },
        { juce::TextEditor::backgroundColourId, 0xff262626 },
        { juce::AlertWindow::backgroundColourId, 0xff262626 },
    };

    for (auto [id, argb] : table)
        EXPECT_EQ (look.findColour (id), juce::Colour (argb)) << "colour id 0x" << juce::String::toHexString (id);

    // A sample of ids that must still equal the framework's values, showing the constructor
    // changed nothing else.
    for (auto id : { (int) juce::TextButton::buttonColourId, (int) juce::ComboBox::outlineColourId,
                     (int) juce::Slider::rotarySliderFillColourId, (int) juce::Label::textColourId })
        EXPECT_EQ (look.findColour (id), framework.findColour (id)) << "colour id 0x" << juce::String::toHexString (id);
}

//==============================================================================
// Buttons

struct ButtonCase
{
    const char* name;
    int connectedEdges;
    bool enabled, highlighted, down;
    // Per corner, whether it is expected square (corner pixel filled) rather than rounded (corner
    // pixel empty).
    bool squareTopLeft, squareTopRight, squareBottomLeft, squareBottomRight;
};

TEST (QRNLook, ButtonBackgroundCornersOutlineAndColour)
{
    using B = juce::Button;
    // Each connected edge squares both corners on that side; left plus bottom squares three
    // corners and leaves only top-right rounded.
    const ButtonCase table[] = {
        { "plain", 0, true, false, false, false, false, false, false },
        { "connected left", B::ConnectedOnLeft, true, false, false, true, false, true, false },
        { "connected right", B::ConnectedOnRight, true, false, false, false, true, false, true },
        { "connected top", B::ConnectedOnTop, true, false, false, true, true, false, false },
        { "connected left and bottom", B::ConnectedOnLeft | B::ConnectedOnBottom, true, false, false, true, false, true, true },
        { "disabled", 0, false, false, false, false, false, false, false },
        { "highlighted", 0, true, true, false, false, false, false, false },
        { "down", 0, true, true, true, false, false, false, false },
    };

    qrn::QRNLook look;
    // HSV saturation 0.5, so multiplying it by 1.2 gives the 0.6 checked for unfocused buttons.
    const auto background = juce::Colour::fromHSV (0.6f, 0.5f, 0.6f, 1.0f);
    const auto outline = juce::Colour (0xffff0000);

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);

        juce::TextButton button;
        button.setLookAndFeel (&look);
        // The outline colour is read from the ComboBox outline id, even on a TextButton.
        button.setColour (juce::ComboBox::outlineColourId, outline);
        button.setBounds (0, 0, 60, 24);
        button.setConnectedEdges (c.connectedEdges);
        button.setEnabled (c.enabled);

        const auto image = render (60, 24, [&] (juce::Graphics& g)
                                   { look.drawButtonBackground (g, button, background, c.highlighted, c.down); });

        // Unfocused buttons are 1.2 times as saturated as their colour; disabled ones
        // keep 0.8 of its alpha; pressed and hovered ones contrast a little.
        auto base = background.withMultipliedSaturation (1.2f);
        EXPECT_NEAR (base.getSaturation(), 0.6f, 0.01f);
        if (! c.enabled)
            base = base.withMultipliedAlpha (0.8f);
        // The down row is also highlighted; down wins with contrast 0.2 over the 0.05 used for
        // hover.
        if (c.down || c.highlighted)
            base = base.contrasting (c.down ? 0.2f : 0.05f);

        EXPECT_TRUE (coloursMatch (image.getPixelAt (30, 12), base));
        // Disabled alpha is 0.8 x 255 = 204.
        EXPECT_EQ (image.getPixelAt (30, 12).getAlpha(), c.enabled ? 255 : 204);

        // A square corner covers its corner pixel; a corner of radius 4 leaves it empty.
        const std::tuple<int, int, bool> corners[] = { { 0, 0, c.squareTopLeft }, { 59, 0, c.squareTopRight },
                                                       { 0, 23, c.squareBottomLeft }, { 59, 23, c.squareBottomRight } };
        for (auto [x, y, square] : corners)
        {
            const int alpha = image.getPixelAt (x, y).getAlpha();
            // Square corners need nearly full alpha (at least 250), while rounded ones must leave
            // the pixel fully transparent.
            EXPECT_TRUE (square ? alpha >= 250 : alpha == 0) << "corner " << x << ", " << y << ": alpha " << alpha;
        }

        // Connected buttons are outlined in black, single ones in the outline colour.
        const auto edgeColour = c.connectedEdges != 0 ? juce::Colours::black : outline;
        // The middle of the top and bottom edges, matched within a tolerance of 4.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (30, 0), edgeColour, 4));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (30, 23), edgeColour, 4));
    }
}

//==============================================================================
// Toggle buttons and tick boxes

TEST (QRNLook, ToggleButtonScalesTickBoxAndTextWithTheButtonHeight)
{
    qrn::QRNLook look;
    const auto tickColour = juce::Colour (0xffff0000);

    // Every height is drawn both ticked and unticked, so scaling is checked in both states.
    for (int height : { 20, 40, 80 })
    {
        for (bool ticked : { false, true })
        {
            SCOPED_TRACE ("height " + juce::String (height) + (ticked ? ", ticked" : ", not ticked"));

            juce::ToggleButton button ("Hx");
            button.setLookAndFeel (&look);
            // The tick box is expected in tickDisabledColourId even though the button is enabled.
            button.setColour (juce::ToggleButton::tickDisabledColourId, tickColour);
            button.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
            button.setBounds (0, 0, 400, height);
            button.setToggleState (ticked, juce::dontSendNotification);

            const auto image = render (400, height, [&] (juce::Graphics& g)
                                       { look.drawToggleButton (g, button, false, false); });

            // Font height 0.75 x height, tick box 1.1 x that, at x = 4, centred vertically;
            // a 40-pixel button has a 33-pixel box and its text starts at x = 43.
            const auto fontHeight = 0.75f * (float) height;
            const auto tick = 1.1f * fontHeight;
            const auto top = ((float) height - tick) / 2.0f;
            // Integer row through the middle, used for the left and right sides and for the empty
            // pixel at x 2.
            const auto middle = height / 2;

            // The sides may fall between pixel rows; their strongest pixel is the tick colour.
            const juce::Point<float> sides[] = { { 4.5f, (float) middle }, { 4.0f + tick - 0.5f, (float) middle },
                                                 { 4.0f + tick / 2.0f, top + 0.5f }, { 4.0f + tick / 2.0f, top + tick - 0.5f } };
            // Probes the middle of the left, right, top and bottom sides of the box, each half a
            // pixel inside its edge.
            for (auto side : sides)
            {
                const auto c = strongestNear (image, side);
                EXPECT_GE (c.getAlpha(), 100) << "side at " << side.toString();
                EXPECT_TRUE (coloursMatch (c.withAlpha ((juce::uint8) 255), tickColour)) << "side at " << side.toString();
            }
            // x 2 lies left of the box, which starts at x 4, so it must be empty.
            EXPECT_EQ (image.getPixelAt (2, middle).getAlpha(), 0);

            // The centre of the box is white when ticked and empty when not.
            const auto inside = pixelAt (image, { 4.0f + tick / 2.0f, (float) height / 2.0f });
            if (ticked)
            {
                EXPECT_TRUE (coloursMatch (inside, juce::Colours::white));
            }
            else
            {
                EXPECT_EQ (inside.getAlpha(), 0);
            }

            // The text, drawn with the default font at the new height from x = round (tick) + 10.
            const auto textX = juce::roundToInt (tick) + 10;
            // The reference draws the same string straight through Graphics at the same font
            // height and x, without ellipsis, to compare ink.
            const auto reference = render (400, height, [&] (juce::Graphics& g)
            {
                g.setColour (juce::Colours::white);
                g.setFont (fontHeight);
                g.drawText ("Hx", textX, 0, 400 - textX - 2, height, juce::Justification::centredLeft, false);
            });

            // Starts just right of the box, at round (4 + 33) + 1 = 38 for a 40-pixel button, so
            // the box outline is excluded.
            const juce::Rectangle<int> textArea (juce::roundToInt (4.0f + tick) + 1, 0, 400, height);
            const auto textInk = inkBounds (image, textArea);
            ASSERT_FALSE (textInk.isEmpty());
            // Same font, size and position must give identical ink bounds.
            EXPECT_EQ (textInk, inkBounds (reference, textArea));
            EXPECT_GE (textInk.getX(), textX);
            // The ink may start up to max (2, height / 10) pixels after textX: 2, 4 and 8 for the
            // three heights.
            EXPECT_LE (textInk.getX(), textX + juce::jmax (2, height / 10));
        }
    }
}

TEST (QRNLook, TickBoxIgnoresEnablementAndHoverAndDisabledTextIsHalfOpaque)
{
    qrn::QRNLook look;

    struct State
    {
        const char* name;
        bool enabled, highlighted, down;
    };
    const State states[] = { { "enabled", true, false, false }, { "disabled", false, false, false },
                             { "hovered", true, true, false }, { "pressed", true, true, true } };

    for (bool ticked : { false, true })
    {
        // Holds the first state's image so every later state's tick box can be compared against
        // it.
        juce::Image first;

        for (const auto& s : states)
        {
            SCOPED_TRACE (juce::String (s.name) + (ticked ? ", ticked" : ", not ticked"));

            juce::ToggleButton button ("Hx");
            button.setLookAndFeel (&look);
            button.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
            button.setBounds (0, 0, 200, 40);
            button.setToggleState (ticked, juce::dontSendNotification);
            button.setEnabled (s.enabled);

            const auto image = render (200, 40, [&] (juce::Graphics& g)
                                       { look.drawToggleButton (g, button, s.highlighted, s.down); });

            // The box fills the left 40 x 40 square; the text area starts at 43, where text begins
            // for this height.
            const juce::Rectangle<int> box (0, 0, 40, 40), text (43, 0, 157, 40);

            if (first.isNull())
                first = image;
            else
                EXPECT_TRUE (sameArea (image, first, box)) << "the tick box changed";

            // Enabled text reaches full alpha; disabled text peaks near 128, half of 255, within
            // 2.
            EXPECT_NEAR (maxAlpha (image, text), s.enabled ? 255 : 128, 2);
        }
    }
}

//==============================================================================
// Text editors, combo boxes, resizers

TEST (QRNLook, TextEditorsAndCornerResizersDrawNoFrame)
{
    qrn::QRNLook look;

    juce::TextEditor editor;
    editor.setLookAndFeel (&look);
    editor.setBounds (0, 0, 120, 30);

    for (bool readOnly : { false, true })
    {
        editor.setReadOnly (readOnly);
        // The outline method alone must leave the image untouched, whether the editor is read-only
        // or editable.
        const auto outlineOnly = render (120, 30, [&] (juce::Graphics& g) { look.drawTextEditorOutline (g, 120, 30, editor); });
        EXPECT_EQ (inkedPixels (outlineOnly, outlineOnly.getBounds(), 0), 0) << (readOnly ? "read-only" : "editable");

        // The whole editor: its border is plain background.
        const auto whole = editor.createComponentSnapshot (editor.getLocalBounds());
        EXPECT_TRUE (coloursMatch (whole.getPixelAt (60, 0), juce::Colour (0xff262626)));
        EXPECT_TRUE (coloursMatch (whole.getPixelAt (0, 15), juce::Colour (0xff262626)));
    }

    for (bool over : { false, true })
        for (bool dragging : { false, true })
        {
            // All four hover and drag combinations must leave the image blank.
            const auto image = render (40, 40, [&] (juce::Graphics& g) { look.drawCornerResizer (g, 40, 40, over, dragging); });
            EXPECT_EQ (inkedPixels (image, image.getBounds(), 0), 0);
        }
}

TEST (QRNLook, ComboBoxIsAFlatBoxWithoutArrowSquareInsidePropertyPanels)
{
    qrn::QRNLook look;
    // Fill, outline and arrow get distinct blue, red and green so each can be told apart in the
    // pixels.
    const auto background = juce::Colour (0xff2040c0), outline = juce::Colour (0xffff0000), arrow = juce::Colour (0xff00ff00);

    const auto snapshot = [&] (juce::ComboBox& box)
    {
        box.setLookAndFeel (&look);
        box.setColour (juce::ComboBox::backgroundColourId, background);
        box.setColour (juce::ComboBox::outlineColourId, outline);
        box.setColour (juce::ComboBox::arrowColourId, arrow);
        box.setBounds (0, 0, 120, 30);
        // Drawn pressed, with the button area from x 90, 30 wide and full height, where the
        // framework would put the arrow.
        return render (120, 30, [&] (juce::Graphics& g)
                       { look.drawComboBox (g, 120, 30, true, 90, 0, 30, 30, box); });
    };

    juce::ComboBox plain;
    const auto image = snapshot (plain);

    EXPECT_TRUE (coloursMatch (image.getPixelAt (60, 15), background));
    // x 105 falls inside the button area but must still be plain fill.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (105, 15), background)) << "where the framework puts its arrow";
    // The outline is centred on the edge: half of it lies over the fill.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (60, 0), background.interpolatedWith (outline, 0.5f), 12));

    // Counts pixels with green above 100: the fill has green 0x40 = 64, the outline 0 and their
    // half blend about 32, so only arrow ink would count.
    int arrowPixels = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            if (image.getPixelAt (x, y).getGreen() > 100)
                ++arrowPixels;
    EXPECT_EQ (arrowPixels, 0);

    // Corner size 0.5 trims the corner pixel a little; inside a property panel it is square.
    juce::ChoicePropertyComponent panel (juce::Value(), "choice", { "a", "b" }, { 1, 2 });
    juce::ComboBox inPanel;
    panel.addChildComponent (inPanel);
    const auto panelImage = snapshot (inPanel);

    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 255);
    EXPECT_EQ (panelImage.getPixelAt (0, 0).getAlpha(), 255);
    // Away from the corners both renderings are identical.
    EXPECT_TRUE (sameArea (image, panelImage, { 2, 2, 116, 26 }));
}

TEST (QRNLook, ComboBoxTextFillsTheBoxWithAFontOfAtMostSixteenPixels)
{
    qrn::QRNLook look;

    // Font height is the box height capped at 16: heights 30 and 16 give 16, while 12 and 5 keep
    // their own height.
    const std::pair<int, float> table[] = { { 30, 16.0f }, { 16, 16.0f }, { 12, 12.0f }, { 5, 5.0f } };

    for (auto [height, fontHeight] : table)
    {
        SCOPED_TRACE ("box height " + juce::String (height));

        juce::ComboBox box;
        box.setLookAndFeel (&look);
        box.setBounds (0, 0, 150, height);

        EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), fontHeight);

        juce::Label* label = nullptr;
        // The combo box's text label is found among its children; if several Labels exist, the
        // last one is kept.
        for (auto* child : box.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                label = l;

        ASSERT_NE (label, nullptr);
        // Inset by 1 on the left and top: width 150 - 2 = 148, height one more than the box.
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 148, height + 1));
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), fontHeight);
        EXPECT_TRUE (label->getText().isEmpty());
        EXPECT_TRUE (label->getName().isEmpty());
        EXPECT_TRUE (label->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }
}

//==============================================================================
// Sliders

TEST (QRNLook, SliderTextBoxTakesItsFontHeightFromTheSliderFontSizeProperty)
{
    qrn::QRNLook look;
    // The framework's default label font height is expected when the property is absent.
    const auto frameworkHeight = juce::Label().getFont().getHeight();

    struct Case
    {
        const char* name;
        juce::var property;
        float expectedHeight;
    };
    // The property works as an int, a double or a numeric string.
    const Case table[] = {
        { "no property", juce::var(), frameworkHeight },
        { "20", 20, 20.0f },
        { "9.5", 9.5, 9.5f },
        { "text \"12\"", "12", 12.0f },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);

        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        // A void var leaves the property unset.
        if (! c.property.isVoid())
            slider.getProperties().set ("SliderFontSize", c.property);

        slider.setLookAndFeel (&look);
        slider.setBounds (0, 0, 80, 100);

        juce::Label* textBox = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                textBox = l;

        ASSERT_NE (textBox, nullptr);
        EXPECT_FLOAT_EQ (textBox->getFont().getHeight(), c.expectedHeight);
        EXPECT_FALSE (textBox->getFont().isBold());
    }

    // The identifier constant is spelled exactly like the property key used above.
    EXPECT_EQ (qrn::QRNLook::sliderFontSizeIdt.toString(), "SliderFontSize");
}

/** A 100 x 100 knob at the origin: bounds (10, 10, 80, 80), centre (50, 50),
    radius 40, line width 6, arc radius 37, inner radius 29.6. Angles run from
    S = -2.4 to E = 2.4, so the middle position points straight up. */
struct KnobProbe
{
    const char* what;
    float angle, radius;
    // What the pixel at a probe's angle and radius must look like.
    enum Expect
    {
        trackGrey,
        fill,
        knobGrey,
        valueLine,
        nothing,
        black,
        brighterThanKnob
    } expect;
};

void checkKnobProbes (const juce::Image& image, std::initializer_list<KnobProbe> probes)
{
    const juce::Point<float> centre (50.0f, 50.0f);
    const auto fillColour = juce::Colour (0xffff0000);
    const auto valueLineColour = juce::Colour (0xff00ff00);

    for (const auto& p : probes)
    {
        SCOPED_TRACE (p.what);
        // getPointOnCircumference measures the angle clockwise from straight up: 0 is up, halfPi
        // right, pi down.
        const auto at = centre.getPointOnCircumference (p.radius, p.angle);

        switch (p.expect)
        {
            // The track is 0xff333333, the knob body plain grey.
            case KnobProbe::trackGrey: EXPECT_TRUE (coloursMatch (pixelAt (image, at), juce::Colour (0xff333333))); break;
            case KnobProbe::fill: EXPECT_TRUE (coloursMatch (pixelAt (image, at), fillColour)); break;
            case KnobProbe::knobGrey: EXPECT_TRUE (coloursMatch (pixelAt (image, at), juce::Colours::grey)); break;
            case KnobProbe::valueLine:
            {
                // The value line is thin and antialiased, so the strongest nearby pixel must have
                // alpha above 120 and be within 40 of green at full alpha.
                const auto c = strongestNear (image, at);
                EXPECT_GT (c.getAlpha(), 120);
                EXPECT_TRUE (coloursMatch (c.withAlpha ((juce::uint8) 255), valueLineColour, 40));
                break;
            }
            case KnobProbe::nothing: EXPECT_EQ (strongestNear (image, at).getAlpha(), 0); break;
            // The rim notch must have a nearby pixel darker than brightness 0.15.
            case KnobProbe::black: EXPECT_LT (darkestNear (image, at), 0.15f); break;
            case KnobProbe::brighterThanKnob:
                // The highlight must be at least 0.08 brighter than the grey knob body.
                EXPECT_GT (pixelAt (image, at).getPerceivedBrightness(), juce::Colours::grey.getPerceivedBrightness() + 0.08f);
                break;
        }
    }
}

TEST (QRNLook, RotaryKnobDrawsTrackValueArcWedgeAndValueLine)
{
    qrn::QRNLook look;
    // The angles are symmetric, so position 0.5 maps to angle 0 and the pointer faces straight up.
    constexpr auto start = -2.4f, end = 2.4f, halfPi = juce::MathConstants<float>::halfPi;

    const auto draw = [&] (float position, bool enabled)
    {
        juce::Slider slider;
        // The value line colour comes from textBoxTextColourId, green here, while fill and wedge
        // use the red fill colour.
        slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff0000));
        slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff00ff00));
        slider.setEnabled (enabled);
        return render (100, 100, [&] (juce::Graphics& g)
                       { look.drawRotarySlider (g, 0, 0, 100, 100, position, start, end, slider); });
    };

    {
        SCOPED_TRACE ("enabled, pointing up");
        checkKnobProbes (draw (0.5f, true),
                         {
                             { "value arc left of the pointer", -1.5f, 31.5f, KnobProbe::fill },
                             { "track right of the pointer", 1.5f, 31.5f, KnobProbe::trackGrey },
                             { "no track below", juce::MathConstants<float>::pi, 33.0f, KnobProbe::nothing },
                             { "value line left of the pointer", -1.5f, 37.0f, KnobProbe::valueLine },
                             { "no value line right of the pointer", 1.5f, 37.0f, KnobProbe::nothing },
                             { "pointer wedge", 0.0f, 25.0f, KnobProbe::fill },
                             { "knob right", halfPi, 25.0f, KnobProbe::knobGrey },
                             { "knob below", juce::MathConstants<float>::pi, 25.0f, KnobProbe::knobGrey },
                             { "notched rim", halfPi, 29.3f, KnobProbe::black },
                             { "highlight towards the top left", -0.25f * juce::MathConstants<float>::pi, 18.0f, KnobProbe::brighterThanKnob },
                             { "no highlight towards the bottom right", 0.75f * juce::MathConstants<float>::pi, 12.0f, KnobProbe::knobGrey },
                         });
    }
    {
        SCOPED_TRACE ("disabled, pointing up");
        // Disabled: the value arc gives way to track grey and the value line is gone, but the
        // wedge keeps the fill colour.
        checkKnobProbes (draw (0.5f, false),
                         {
                             { "no value arc", -1.5f, 31.5f, KnobProbe::trackGrey },
                             { "track", 1.5f, 31.5f, KnobProbe::trackGrey },
                             { "no value line", -1.5f, 37.0f, KnobProbe::nothing },
                             { "pointer wedge", 0.0f, 25.0f, KnobProbe::fill },
                             { "knob", halfPi, 25.0f, KnobProbe::knobGrey },
                             { "notched rim", halfPi, 29.3f, KnobProbe::black },
                             { "highlight", -0.25f * juce::MathConstants<float>::pi, 18.0f, KnobProbe::brighterThanKnob },
                         });
    }
    {
        // At the start the value arc still runs 0.19 rad, and the value line is the
        // radial stroke at the pointer.
        SCOPED_TRACE ("enabled, at the start");
        // Position 0 puts the pointer at the start angle, -2.4.
        checkKnobProbes (draw (0.0f, true),
                         {
                             { "value arc just past the start", start + 0.1f, 31.5f, KnobProbe::fill },
                             { "track further on", start + 0.45f, 31.5f, KnobProbe::trackGrey },
                             { "radial value line", start - 0.01f, 34.5f, KnobProbe::valueLine },
                             { "no value line further on", start + 0.5f, 37.0f, KnobProbe::nothing },
                             { "pointer wedge at the start", start, 25.0f, KnobProbe::fill },
                         });
    }
}

//==============================================================================
// Typefaces

TEST (QRNLookTypeface, NamedFaceWhenInstalledOtherwiseTheHandedInFaceOtherwiseAnInstalledOne)
{
    qrn::QRNLook look;
    const auto verdanaInstalled = isInstalled ("Verdana");
    const juce::Font defaultFont (14.0f);

    // The default 14-pixel font with no fallback handed in.
    const auto face = look.getTypefaceForFont (defaultFont);
    ASSERT_NE (face, nullptr);
    EXPECT_TRUE (qrn::SansSerifFallback::canDraw (face));

    if (verdanaInstalled)
    {
        EXPECT_EQ (face->getName(), "Verdana");
    }
    else
    {
        // Without Verdana the face is the one the framework picks for the same font.
        EXPECT_EQ (face->getName(), juce::Font::getDefaultTypefaceForFont (defaultFont)->getName());
    }

    // Bold text keeps its weight when it falls back to an installed face.
    const auto bold = look.getTypefaceForFont (defaultFont.boldened());
    ASSERT_NE (bold, nullptr);
    // Only checked when the chosen family has a Bold style.
    if (juce::Font::findAllTypefaceStyles (bold->getName()).contains ("Bold"))
    {
        EXPECT_EQ (bold->getStyle(), "Bold");
    }

    const auto handedIn = installedSerifFace();
    ASSERT_TRUE (qrn::SansSerifFallback::canDraw (handedIn));
    look.setFallbackTypeface (handedIn);

    // For the default font the handed-in face is used only when Verdana is missing, while an
    // unknown family always gets it.
    EXPECT_EQ (look.getTypefaceForFont (defaultFont) == handedIn, ! verdanaInstalled);
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("No Such Face Anywhere", 14.0f, juce::Font::plain)), handedIn);

    // Installed faces asked for by name are left alone.
    const auto serifName = handedIn->getName();
    // An installed family asked for by name wins over the handed-in fallback.
    const auto named = look.getTypefaceForFont (juce::Font (serifName, 14.0f, juce::Font::plain));
    EXPECT_EQ (named->getName(), serifName);

    look.setFallbackTypeface (nullptr);
    // With the fallback cleared, an unknown family still gets a face that can draw.
    EXPECT_NE (look.getTypefaceForFont (juce::Font ("No Such Face Anywhere", 14.0f, juce::Font::plain)), nullptr);
    EXPECT_TRUE (qrn::SansSerifFallback::canDraw (look.getTypefaceForFont (juce::Font ("No Such Face Anywhere", 14.0f, juce::Font::plain))));
}

TEST (QRNLookTypeface, InstalledAsDefaultEveryMenuAlertValueBoxAndLabelFontDrawsInk)
{
    qrn::QRNLook look;
    // The look stays the default look-and-feel for the rest of this test.
    const ScopedDefaultLookAndFeel installed (look);

    juce::Label label ("label", "Zentara");
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    juce::ComboBox box;
    box.setSize (100, 24);
    juce::TextButton button ("Zentara");
    // createSliderTextBox returns a new Label, owned here.
    std::unique_ptr<juce::Label> valueBox (look.createSliderTextBox (slider));

    const std::pair<const char*, juce::Font> fonts[] = {
        { "plain default font", juce::Font (16.0f) },
        { "pop-up menu", look.getPopupMenuFont() },
        { "alert title", look.getAlertWindowTitleFont() },
        { "alert message", look.getAlertWindowMessageFont() },
        { "alert text", look.getAlertWindowFont() },
        { "label", look.getLabelFont (label) },
        { "value box", valueBox->getFont() },
        { "combo box", look.getComboBoxFont (box) },
        { "text button", look.getTextButtonFont (button, 24) },
    };

    // Each font must put more than 40 inked pixels into drawText's image.
    for (const auto& [what, font] : fonts)
        EXPECT_GT (inkedPixels (drawText (font)), 40) << what;

    // What users see: a label and a menu item painted by the framework through this look.
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setBounds (0, 0, 200, 30);
    EXPECT_GT (inkedPixels (label.createComponentSnapshot (label.getLocalBounds())), 40);

    const auto menuItem = render (200, 30, [&] (juce::Graphics& g)
    {
        // An active, unhighlighted, unticked item without submenu, icon or shortcut.
        look.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, false, false, false, "Load preset", {}, nullptr, nullptr);
    });
    const auto textColour = look.findColour (juce::PopupMenu::textColourId);
    int textPixels = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            if (coloursMatch (menuItem.getPixelAt (x, y), textColour, 40))
                ++textPixels;
    // At least 21 pixels must be within 40 of the menu text colour.
    EXPECT_GT (textPixels, 20);
}

TEST (QRNLookTypeface, ALookNamingAMissingFaceWithoutFallbackDrawsNoText)
{
    // The fault the fallback mends, shown with the framework's own look-and-feel.
    if (isInstalled ("Verdana"))
        GTEST_SKIP() << "Verdana is installed here";

    juce::LookAndFeel_V4 framework;
    framework.setDefaultSansSerifTypefaceName ("Verdana");
    {
        const ScopedDefaultLookAndFeel installed (framework);
        // With V4 naming a missing face and no fallback, default text draws no ink at all.
        EXPECT_EQ (inkedPixels (drawText (juce::Font (16.0f))), 0);
    }

    qrn::QRNLook look;
    const ScopedDefaultLookAndFeel installed (look);
    // The same text through QRNLook draws ink.
    EXPECT_GT (inkedPixels (drawText (juce::Font (16.0f))), 40);
}

//==============================================================================
// Keyboard focus needs a window.

TEST (QRNLookWithFocus, FocusedButtonKeepsItsSaturationAndFocusedEditorHasNoOutline)
{
    ZENTARA_REQUIRE_DISPLAY();

    qrn::QRNLook look;
    juce::Component window;
    // The look is set on the window so the button and editor inherit it.
    window.setLookAndFeel (&look);
    window.setBounds (100, 100, 300, 100);

    juce::TextButton button ("Zentara");
    button.setWantsKeyboardFocus (true);
    button.setBounds (10, 10, 60, 24);
    window.addAndMakeVisible (button);

    juce::TextEditor editor;
    editor.setBounds (100, 10, 150, 30);
    window.addAndMakeVisible (editor);

    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    const auto background = juce::Colour::fromHSV (0.6f, 0.5f, 0.6f, 1.0f);
    // Paints the button's background without hover or press and samples its centre saturation.
    const auto centreSaturation = [&]
    {
        const auto image = render (60, 24, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, background, false, false); });
        return image.getPixelAt (30, 12).getSaturation();
    };

    const auto unfocused = centreSaturation();

    button.grabKeyboardFocus();
    // Run alone on its display (the test script's quiet group), the window gets the focus.
    ASSERT_TRUE (zentara::test::pumpUntil ([&] { return button.hasKeyboardFocus (true); }, 10000))
        << "the display gave the window no keyboard focus";

    EXPECT_NEAR (unfocused, 0.6f, 0.01f);
    // Focused, the centre keeps the colour's own saturation 0.5 instead of the unfocused 1.2 times
    // it.
    EXPECT_NEAR (centreSaturation(), 0.5f, 0.01f);

    editor.grabKeyboardFocus();
    ASSERT_TRUE (zentara::test::pumpUntil ([&] { return editor.hasKeyboardFocus (true); }, 10000));

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    // Top, left and bottom-right border pixels are background, so focus draws no outline.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (75, 0), juce::Colour (0xff262626)));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 15), juce::Colour (0xff262626)));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (149, 29), juce::Colour (0xff262626)));

    window.removeFromDesktop();
    // The look is detached from the window before the test ends.
    window.setLookAndFeel (nullptr);
}
} // namespace
