#include <gtest/gtest.h>

#include "ImageTestHelpers.h"
#include "QRNUIElements.h"
#include "TestHelpers.h"
#include "Typefaces.h"

namespace
{
using namespace zentara::test;

const auto valueRed = juce::Colour (0xffbe2828);
const auto trackBlue = juce::Colour (0xff3050a0);
const auto darkGrey = juce::Colour (0xff555555);

//==============================================================================
TEST (QRNUIElements, DefaultsLeaveTheFrameworkColoursAlone)
{
    QRNUIElements look;
    const juce::LookAndFeel_V4 framework;

    EXPECT_EQ (look.valueColour, juce::Colour (0xffffffff));
    EXPECT_EQ (look.trackColour, juce::Colour (0xff333333));
    EXPECT_TRUE (look.drawValueOutline);

    for (auto id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::buttonOnColourId,
                     (int) juce::ToggleButton::tickDisabledColourId, (int) juce::Slider::rotarySliderFillColourId,
                     (int) juce::Label::textColourId, (int) juce::ResizableWindow::backgroundColourId })
        EXPECT_EQ (look.findColour (id), framework.findColour (id)) << "colour id 0x" << juce::String::toHexString (id);
}

//==============================================================================
// Buttons and tick boxes

TEST (QRNUIElements, ButtonBackgroundIsSquareWithAThinBlackOutlineAndAThickerOneWhenConnected)
{
    using B = juce::Button;

    struct Case
    {
        const char* name;
        int connectedEdges;
        bool enabled, highlighted, down;
    };
    const Case table[] = {
        { "plain", 0, true, false, false },
        { "connected left", B::ConnectedOnLeft, true, false, false },
        { "connected top and bottom", B::ConnectedOnTop | B::ConnectedOnBottom, true, false, false },
        { "disabled", 0, false, false, false },
        { "highlighted", 0, true, true, false },
        { "down", 0, true, true, true },
    };

    QRNUIElements look;
    const auto background = juce::Colour::fromHSV (0.3f, 0.5f, 0.6f, 1.0f);

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);

        juce::TextButton button;
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 40, 20);
        button.setConnectedEdges (c.connectedEdges);
        button.setEnabled (c.enabled);

        const auto image = render (40, 20, [&] (juce::Graphics& g)
                                   { look.drawButtonBackground (g, button, background, c.highlighted, c.down); });

        // Unfocused buttons are 0.9 times as saturated as their colour, disabled ones
        // half as opaque; pressed and hovered ones contrast a little.
        auto base = background.withMultipliedSaturation (0.9f);
        EXPECT_NEAR (base.getSaturation(), 0.45f, 0.01f);
        if (! c.enabled)
            base = base.withMultipliedAlpha (0.5f);
        if (c.down || c.highlighted)
            base = base.contrasting (c.down ? 0.2f : 0.05f);

        EXPECT_TRUE (coloursMatch (image.getPixelAt (20, 10), base));
        EXPECT_NEAR (image.getPixelAt (20, 10).getAlpha(), c.enabled ? 255 : 128, 1);

        // Square corners: the pixel inside each corner is plain fill.
        for (auto [x, y] : { std::pair { 1, 1 }, { 38, 1 }, { 1, 18 }, { 38, 18 } })
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, y), base)) << "inside corner " << x << ", " << y;

        // Fill and the 0.5-pixel black outline cover the inner half of each edge pixel;
        // connected buttons also get a 1-pixel black outline over the whole edge pixel.
        for (auto [x, y] : { std::pair { 0, 10 }, { 39, 10 }, { 20, 0 }, { 20, 19 } })
        {
            SCOPED_TRACE ("edge " + juce::String (x) + ", " + juce::String (y));
            const auto edge = image.getPixelAt (x, y);

            if (c.connectedEdges != 0)
            {
                EXPECT_TRUE (coloursMatch (edge, juce::Colours::black, 4));
            }
            else
            {
                EXPECT_GT (edge.getAlpha(), 64);
                EXPECT_LT (edge.getAlpha(), 224);
                EXPECT_LT (edge.getPerceivedBrightness(), base.getPerceivedBrightness() * 0.6f);
            }
        }
    }
}

TEST (QRNUIElements, TickBoxIsASquareOutlineFilledWhiteWhenTickedWhateverTheFlags)
{
    QRNUIElements look;
    juce::ToggleButton button;
    button.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xffff0000));

    for (bool ticked : { false, true })
    {
        juce::Image first;

        for (int flags = 0; flags < 8; ++flags)
        {
            const bool enabled = (flags & 1) != 0, highlighted = (flags & 2) != 0, down = (flags & 4) != 0;
            SCOPED_TRACE (juce::String (ticked ? "ticked" : "not ticked") + " flags " + juce::String (flags));

            // The outline is centred on the box's edges, which lie on pixel centres here.
            const auto image = render (30, 30, [&] (juce::Graphics& g)
                                       { look.drawTickBox (g, button, 5.5f, 5.5f, 19.0f, 19.0f, ticked, enabled, highlighted, down); });

            EXPECT_TRUE (coloursMatch (image.getPixelAt (5, 15), juce::Colour (0xffff0000)));
            EXPECT_TRUE (coloursMatch (image.getPixelAt (24, 15), juce::Colour (0xffff0000)));
            EXPECT_TRUE (coloursMatch (image.getPixelAt (15, 5), juce::Colour (0xffff0000)));
            EXPECT_TRUE (coloursMatch (image.getPixelAt (15, 24), juce::Colour (0xffff0000)));
            EXPECT_EQ (image.getPixelAt (4, 15).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (6, 15).getAlpha(), 0) << "a gap inside the outline";

            if (ticked)
            {
                // White square inset by 2: (7.5, 7.5) to (22.5, 22.5).
                EXPECT_TRUE (coloursMatch (image.getPixelAt (8, 8), juce::Colours::white));
                EXPECT_TRUE (coloursMatch (image.getPixelAt (21, 21), juce::Colours::white));
                EXPECT_TRUE (coloursMatch (image.getPixelAt (15, 15), juce::Colours::white));
                EXPECT_EQ (image.getPixelAt (23, 15).getAlpha(), 0);
            }
            else
            {
                EXPECT_EQ (image.getPixelAt (15, 15).getAlpha(), 0);
            }

            if (first.isNull())
            {
                first = image;
                continue;
            }

            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 30; ++x)
                    ASSERT_EQ (image.getPixelAt (x, y), first.getPixelAt (x, y)) << "flags changed the drawing";
        }
    }
}

//==============================================================================
// The knob

/** Rotary angles of the framework's sliders; the middle position points straight up. */
constexpr auto startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr auto endAngle = juce::MathConstants<float>::pi * 2.8f;

struct KnobImage
{
    juce::Image image;
    juce::Point<float> centre;
};

/** Draws a knob of the given size centred in an image with room around it for the
    value line and outline, which lie outside the knob's own bounds. */
KnobImage drawKnob (QRNUIElements& look, int size, float position, bool enabled = true)
{
    juce::Slider slider;
    slider.setEnabled (enabled);

    const auto margin = size;
    const auto image = render (size + 2 * margin, size + 2 * margin, [&] (juce::Graphics& g)
                               { look.drawRotarySlider (g, margin, margin, size, size, position, startAngle, endAngle, slider); });

    const auto middle = (float) margin + (float) size * 0.5f;
    return { image, { middle, middle } };
}

QRNUIElements& colouredLook (QRNUIElements& look)
{
    look.valueColour = valueRed;
    look.trackColour = trackBlue;
    return look;
}

TEST (QRNUIElementsKnob, FiftyTwoPixelKnobShowsTheDiscThroughTheWholeChevron)
{
    // 52 x 52: R = 24.6, L = 8, A = 20.6, d = 19. Pointing up, the chevron runs from
    // (-5.7, -19) down to (0, -12.7) and back up to (5.7, -19) about the centre.
    QRNUIElements look;
    colouredLook (look);
    const auto [image, c] = drawKnob (look, 52, 0.5f);

    struct Probe
    {
        const char* what;
        float dx, dy;
        juce::Colour expected;
    };
    const Probe probes[] = {
        { "chevron window", 0.5f, -16.5f, valueRed },
        { "chevron window towards its left corner", -2.5f, -17.5f, valueRed },
        { "chevron window towards its right corner", 2.5f, -17.5f, valueRed },
        { "pointer bar", 0.5f, -18.5f, valueRed },
        { "cap left of the chevron", -8.5f, -16.5f, darkGrey },
        { "cap right of the chevron", 8.5f, -16.5f, darkGrey },
        { "cap below the centre", 0.5f, 17.5f, darkGrey },
        { "cap on the right", 17.5f, 0.5f, darkGrey },
        { "value arc on the left", -22.5f, 0.5f, valueRed },
        { "track on the right", 22.5f, 0.5f, trackBlue },
    };

    for (const auto& p : probes)
        EXPECT_TRUE (coloursMatch (pixelAt (image, c + juce::Point<float> (p.dx, p.dy)), p.expected)) << p.what;

    // The highlight brightens the top left of the cap and fades out before the bottom right.
    EXPECT_GT (pixelAt (image, c + juce::Point<float> (-5.5f, -5.5f)).getPerceivedBrightness(),
               darkGrey.getPerceivedBrightness() + 0.1f);
    EXPECT_TRUE (coloursMatch (pixelAt (image, c + juce::Point<float> (7.5f, 7.5f)), darkGrey));

    // The ring (radius 14.4) is darker than the cap around it.
    EXPECT_LT (pixelAt (image, c + juce::Point<float> (0.0f, 14.4f)).getPerceivedBrightness(),
               darkGrey.getPerceivedBrightness() - 0.1f);
}

TEST (QRNUIElementsKnob, DisabledKnobDrawsEverythingButTheValueArc)
{
    QRNUIElements look;
    colouredLook (look);

    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        const auto [image, c] = drawKnob (look, 52, 0.5f, enabled);

        EXPECT_TRUE (coloursMatch (pixelAt (image, c + juce::Point<float> (-22.5f, 0.5f)), enabled ? valueRed : trackBlue));
        EXPECT_TRUE (coloursMatch (pixelAt (image, c + juce::Point<float> (22.5f, 0.5f)), trackBlue));
        EXPECT_TRUE (coloursMatch (pixelAt (image, c + juce::Point<float> (0.5f, -16.5f)), valueRed)) << "disc in the window";
        EXPECT_TRUE (coloursMatch (pixelAt (image, c + juce::Point<float> (0.5f, -18.5f)), valueRed)) << "pointer bar";
        EXPECT_TRUE (coloursMatch (pixelAt (image, c + juce::Point<float> (17.5f, 0.5f)), darkGrey)) << "cap";
    }
}

TEST (QRNUIElementsKnob, ValueArcEndsAtOnePointZeroOneTimesThePointerAngleButNotPastTheEnd)
{
    // 100 x 100: the track runs at A = 57.5, 8 wide with square caps (4 pixels, about
    // 0.07 rad); the cap covers it up to A, so its outer half shows.
    QRNUIElements look;
    colouredLook (look);
    const auto arcRadius = 80.0f / 1.3f - 4.0f;

    struct Case
    {
        const char* name;
        float position, angle;
        juce::Colour expected;
    };
    const Case table[] = {
        // Pointing up (2 pi): the arc ends at 1.01 x 2 pi, 0.063 rad past the pointer.
        { "middle, just past the pointer", 0.5f, juce::MathConstants<float>::twoPi + 0.1f, valueRed },
        { "middle, further on", 0.5f, juce::MathConstants<float>::twoPi + 0.2f, trackBlue },
        // At the end, 1.01 x E would run on 0.088 rad: it is held at E.
        { "end, in the end cap", 1.0f, endAngle + 0.03f, valueRed },
        { "end, past the end cap", 1.0f, endAngle + 0.12f, juce::Colour (0x00000000) },
    };

    for (const auto& t : table)
    {
        SCOPED_TRACE (t.name);
        const auto [image, c] = drawKnob (look, 100, t.position);
        const auto probe = pixelAt (image, c.getPointOnCircumference (arcRadius + 2.5f, t.angle));

        if (t.expected.isTransparent())
            EXPECT_EQ (probe.getAlpha(), 0);
        else
            EXPECT_TRUE (coloursMatch (probe, t.expected));
    }
}

TEST (QRNUIElementsKnob, WhiteValueLineAndBlackOutlineArcOutsideTheTrack)
{
    // 100 x 100: A = 57.5; the value line runs at 1.36 A = 78.3, the outline at
    // 1.4 A = 80.6, both from the pointer back to the start angle.
    QRNUIElements look;
    colouredLook (look);

    const auto isWhite = [] (juce::Colour p) { return p.getAlpha() > 100 && p.getPerceivedBrightness() > 0.95f; };
    const auto isBlack = [] (juce::Colour p) { return p.getAlpha() > 100 && p.getPerceivedBrightness() < 0.1f; };
    const auto isDark = [] (juce::Colour p) { return p.getAlpha() > 0 && p.getPerceivedBrightness() < 0.5f; };

    struct Case
    {
        const char* name;
        float position;
        bool outline, enabled;
    };
    const Case table[] = {
        { "middle with outline", 0.5f, true, true },
        { "middle without outline", 0.5f, false, true },
        { "middle, disabled", 0.5f, true, false },
        { "end with outline", 1.0f, true, true },
    };

    for (const auto& t : table)
    {
        SCOPED_TRACE (t.name);
        look.drawValueOutline = t.outline;

        const auto [image, c] = drawKnob (look, 100, t.position, t.enabled);
        const auto arcRadius = 80.0f / 1.3f - 4.0f;
        const auto pointer = startAngle + t.position * (endAngle - startAngle);
        const auto between = (startAngle + pointer) * 0.5f;

        const auto at = [&] (float radiusFactor, float angle) { return c.getPointOnCircumference (radiusFactor * arcRadius, angle); };

        // The white line: a radial stroke at the pointer, then the arc back to the start.
        EXPECT_GT (countNear (image, at (1.2f, pointer), isWhite), 0) << "radial stroke";
        EXPECT_GT (countNear (image, at (1.36f, between), isWhite), 0) << "arc";
        EXPECT_EQ (countNear (image, at (1.36f, pointer + 0.3f), isWhite), 0) << "nothing past the pointer";

        // The black arc just outside it, from 1.01 times the pointer angle back to the start.
        EXPECT_EQ (countNear (image, at (1.4f, between), isBlack) > 0, t.outline) << "outline arc";
        EXPECT_EQ (countNear (image, at (1.42f, between), isDark) > 0, t.outline) << "outline arc, outer side";

        if (t.position == 1.0f)
        {
            EXPECT_GT (countNear (image, at (1.4f, endAngle + 0.06f), isBlack), 0) << "outline runs on past the end angle";
        }
    }
}

TEST (QRNUIElementsKnob, ColourMembersApplyFromTheNextPaint)
{
    QRNUIElements look;
    colouredLook (look);

    const auto before = drawKnob (look, 52, 0.5f);

    look.valueColour = juce::Colour (0xff20c040);
    look.trackColour = juce::Colour (0xffc0c020);
    const auto after = drawKnob (look, 52, 0.5f);

    const auto window = after.centre + juce::Point<float> (0.5f, -16.5f);
    const auto track = after.centre + juce::Point<float> (22.5f, 0.5f);

    EXPECT_TRUE (coloursMatch (pixelAt (before.image, window), valueRed));
    EXPECT_TRUE (coloursMatch (pixelAt (before.image, track), trackBlue));
    EXPECT_TRUE (coloursMatch (pixelAt (after.image, window), juce::Colour (0xff20c040)));
    EXPECT_TRUE (coloursMatch (pixelAt (after.image, track), juce::Colour (0xffc0c020)));
    EXPECT_TRUE (coloursMatch (pixelAt (after.image, after.centre + juce::Point<float> (17.5f, 0.5f)), darkGrey)) << "the cap keeps its grey";
}

//==============================================================================
// Typefaces

/** What a note strip's look does with this one: names another face and gives
    labels a font of its own. */
struct StripLikeLook : public QRNUIElements
{
    StripLikeLook() { setDefaultSansSerifTypefaceName ("Verdana"); }

    juce::Font getLabelFont (juce::Label& label) override { return label.getFont().withHeight (13.0f); }
};

TEST (QRNUIElementsTypeface, DrawsWithTheEmbeddedRegularFaceWhereArialIsMissing)
{
    QRNUIElements look;
    const auto face = look.getTypefaceForFont (juce::Font (14.0f));
    ASSERT_NE (face, nullptr);

    if (juce::Font::findAllTypefaceNames().contains ("Arial"))
    {
        EXPECT_EQ (face->getName(), "Arial");
    }
    else
    {
        EXPECT_TRUE (face == myriadRegularFont->getTypefacePtr());
    }

    // Any other missing face falls back the same way; installed faces asked for by name stay.
    EXPECT_TRUE (look.getTypefaceForFont (juce::Font ("No Such Face Anywhere", 14.0f, juce::Font::plain))
                 == myriadRegularFont->getTypefacePtr());

    const auto serif = juce::Font::getDefaultTypefaceForFont (juce::Font (juce::Font::getDefaultSerifFontName(), 14.0f, juce::Font::plain));
    ASSERT_TRUE (serif->getName().isNotEmpty());
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (serif->getName(), 14.0f, juce::Font::plain))->getName(), serif->getName());
}

TEST (QRNUIElementsTypeface, InstalledAsDefaultDefaultFontTextAndLabelsDrawInk)
{
    QRNUIElements look;
    StripLikeLook stripLook;

    for (juce::LookAndFeel* l : { static_cast<juce::LookAndFeel*> (&look), static_cast<juce::LookAndFeel*> (&stripLook) })
    {
        SCOPED_TRACE (l == &look ? "note-strip look" : "a look derived from it that names Verdana");
        const ScopedDefaultLookAndFeel installed (*l);

        EXPECT_GT (inkedPixels (drawText (juce::Font (16.0f))), 40);
        EXPECT_GT (inkedPixels (drawText (juce::Font (16.0f, juce::Font::bold))), 40);

        juce::Label label ("label", "C#");
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setBounds (0, 0, 60, 24);
        EXPECT_GT (inkedPixels (label.createComponentSnapshot (label.getLocalBounds())), 20);

        juce::TextButton button ("S");
        button.setBounds (0, 0, 24, 24);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        const auto image = button.createComponentSnapshot (button.getLocalBounds());
        int white = 0;
        for (int y = 2; y < 22; ++y)
            for (int x = 2; x < 22; ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.8f)
                    ++white;
        EXPECT_GT (white, 5) << "button text";
    }
}

// An editor builds a look for each of its 108 note strips. Text already drawn must keep
// the faces the process-wide cache handed out; only a change that the default look's
// choices depend on empties it.
TEST (QRNUIElementsTypeface, BuildingNoteStripLooksLeavesTheProcessWideTypefaceCacheAlone)
{
    { QRNUIElements first; }   // the first one may set up the process-wide fallback

    const auto cachedFace = [] { return juce::Font (juce::Font::getDefaultSerifFontName(), 14.0f, juce::Font::plain).getTypefacePtr(); };
    const auto before = cachedFace();
    ASSERT_NE (before, nullptr);

    for (int i = 0; i < 108; ++i)
    {
        StripLikeLook look;
        look.setFallbackTypeface (myriadRegularFont->getTypefacePtr());
    }

    EXPECT_TRUE (cachedFace() == before);
}

TEST (QRNUIElementsTypeface, ANewFallbackFaceOfTheDefaultLookReachesTextDrawnFromThenOn)
{
    QRNUIElements look;
    const ScopedDefaultLookAndFeel installed (look);
    const auto missingFace = [] { return juce::Font ("No Such Face Anywhere", 14.0f, juce::Font::plain).getTypefacePtr(); };

    EXPECT_TRUE (missingFace() == myriadRegularFont->getTypefacePtr());

    look.setFallbackTypeface (dinFont->getTypefacePtr());
    EXPECT_TRUE (missingFace() == dinFont->getTypefacePtr());

    // And so does a new sans-serif name.
    const auto serifName = juce::Font::getDefaultTypefaceForFont (juce::Font (juce::Font::getDefaultSerifFontName(), 14.0f, juce::Font::plain))->getName();
    look.setDefaultSansSerifTypefaceName (serifName);
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), serifName);

    look.setFallbackTypeface (myriadRegularFont->getTypefacePtr());
}

//==============================================================================
TEST (QRNUIElementsWithFocus, FocusedButtonIsMoreSaturated)
{
    ZENTARA_REQUIRE_DISPLAY();

    QRNUIElements look;
    juce::Component window;
    window.setLookAndFeel (&look);
    window.setBounds (100, 100, 200, 60);

    juce::TextButton button ("S");
    button.setWantsKeyboardFocus (true);
    button.setBounds (10, 10, 40, 20);
    window.addAndMakeVisible (button);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    const auto background = juce::Colour::fromHSV (0.3f, 0.5f, 0.6f, 1.0f);
    const auto centreSaturation = [&]
    {
        const auto image = render (40, 20, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, background, false, false); });
        return image.getPixelAt (20, 10).getSaturation();
    };

    EXPECT_NEAR (centreSaturation(), 0.45f, 0.01f);

    button.grabKeyboardFocus();
    // Run alone on its display (the test script's quiet group), the window gets the focus.
    ASSERT_TRUE (zentara::test::pumpUntil ([&] { return button.hasKeyboardFocus (true); }, 10000))
        << "the display gave the window no keyboard focus";

    EXPECT_NEAR (centreSaturation(), 0.65f, 0.01f);

    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}
} // namespace
