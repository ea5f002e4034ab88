/*
 * Draws knobs, flat buttons and square tick boxes, and routes every typeface choice through a
 * sans-serif fallback helper. The constructor gives that helper Arial as the default sans-serif
 * family and the embedded regular face as the fallback. The knob paint reads valueColour,
 * trackColour and drawValueOutline on each call.
 */
#include "QRNUIElements.h"

#include "Typefaces.h"

QRNUIElements::QRNUIElements()
    : valueColour (juce::Colours::white),
      trackColour (juce::Colours::grey.withBrightness (0.2f)),
      drawValueOutline (true)
{
    // Stored in the helper rather than through the base class's own setter.
    setDefaultSansSerifTypefaceName ("Arial");
    // Reading the embedded font here builds it on first use if nothing has yet.
    sansSerifFallback.setTypeface (myriadRegularFont->getTypefacePtr());
}

QRNUIElements::~QRNUIElements() = default;

juce::Typeface::Ptr QRNUIElements::getTypefaceForFont (const juce::Font& font)
{
    auto chosen = sansSerifFallback.findNamedSansSerif (font);

    // When the helper returns null, the base class's choice is taken; either way the helper sees
    // the font and that candidate last.
    if (chosen == nullptr)
        chosen = juce::LookAndFeel_V4::getTypefaceForFont (font);

    return sansSerifFallback.choose (font, chosen);
}

void QRNUIElements::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Insetting by half a pixel puts the edges on pixel centres, so a 1-pixel stroke covers pixels
    // 0 to 1 rather than spilling outside the component.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f, 0.5f);

    // Keyboard focus, on the button or a child, multiplies saturation by 1.3, otherwise by 0.9; a
    // disabled button gets half alpha.
    auto baseColour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                      .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    g.setColour (baseColour);
    g.fillRect (bounds);

    g.setColour (juce::Colours::black);

    // A button joined to a neighbour on any side gets an extra 1-pixel outline on top of the
    // 0.5-pixel rectangle every button gets.
    if (button.isConnectedOnLeft() || button.isConnectedOnRight() || button.isConnectedOnTop() || button.isConnectedOnBottom())
    {
        juce::Path outline;
        outline.addRectangle (bounds);
        g.strokePath (outline, juce::PathStrokeType (1.0f));
    }

    g.drawRect (bounds, 0.5f);
}

void QRNUIElements::drawTickBox (juce::Graphics& g, juce::Component& component,
                                 float x, float y, float w, float h,
                                 bool ticked, bool, bool, bool)
{
    // Only the tick state is passed on; enabled, hover and down are ignored.
    qrn::QRNLook::drawSquareTickBox (g, component, x, y, w, h, ticked);
}

void QRNUIElements::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                      float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;

    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (10.0f);
    const auto centre = bounds.getCentre();
    // For a 72 x 72 knob: bounds 52 x 52, radius 40, lineW 8, arcRadius 36, and discRadius 36 - 7
    // = 29.
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 1.3f;
    const auto lineW = juce::jmin (radius * 0.5f, 8.0f);
    const auto arcRadius = radius - lineW * 0.5f;
    const juce::Point<float> discCentre ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);
    // Knobs under 14 pixels would get a negative disc, which would turn the chevron inside out.
    const auto discRadius = (float) juce::jmax (juce::jmin (width / 2, height / 2) - 7, 0);
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // In this frame (0, -r) is r above the disc centre turned clockwise by toAngle, so shapes
    // drawn pointing up point at the value.
    const auto pointerFrame = juce::AffineTransform::rotation (toAngle).translated (discCentre);
    const auto inPointerFrame = [&] (float u, float v) { return juce::Point<float> (u, v).transformedBy (pointerFrame); };
    const juce::PathStrokeType arcStroke (lineW, juce::PathStrokeType::curved, juce::PathStrokeType::square);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (trackColour);
    g.strokePath (track, arcStroke);

    if (slider.isEnabled())
    {
        // Pushed 1 % past toAngle, then clamped to the rotary range: for a range of -2.5 to 2.5
        // and toAngle 2.5, 2.525 becomes 2.5.
        const auto valueEnd = juce::jlimit (juce::jmin (rotaryStartAngle, rotaryEndAngle),
                                            juce::jmax (rotaryStartAngle, rotaryEndAngle),
                                            toAngle * 1.01f);
        juce::Path valueArc;
        valueArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, valueEnd, true);
        g.setColour (valueColour);
        g.strokePath (valueArc, arcStroke);
    }

    g.setColour (valueColour);
    g.fillEllipse (juce::Rectangle<float> (discRadius * 2.0f, discRadius * 2.0f).withCentre (discCentre));

    // The chevron runs against the cap's arc, so under non-zero winding it cuts
    // a window through the cap onto the disc: that window is the pointer.
    const auto barLeft = inPointerFrame (-0.3f * discRadius, -discRadius);
    const auto barRight = inPointerFrame (0.3f * discRadius, -discRadius);

    juce::Path cap;
    // The cap skips 0.2 rad either side of the pointer direction, leaving the 0.4 rad opening that
    // the chevron closes.
    cap.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, toAngle, 0.2f, twoPi - 0.2f, true);
    cap.startNewSubPath (barLeft);
    cap.lineTo (inPointerFrame (0.0f, -discRadius / 1.5f));
    cap.lineTo (barRight);
    g.setColour (juce::Colours::darkgrey);
    g.fillPath (cap);

    juce::Path bar;
    bar.startNewSubPath (barLeft);
    bar.lineTo (barRight);
    g.setColour (valueColour);
    g.strokePath (bar, juce::PathStrokeType (2.0f));

    g.setColour (juce::Colours::black);
    // Stroking the cap path last outlines both its arc and the chevron over the fill and the bar.
    g.strokePath (cap, juce::PathStrokeType (1.0f));

    const auto ringRadius = arcRadius * 0.7f;
    juce::Path ring;
    // The ring's 0.3 rad gap also turns with toAngle.
    ring.addCentredArc (centre.x, centre.y, ringRadius, ringRadius, toAngle, 0.15f, twoPi - 0.15f, true);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xb2000000), discCentre.x - 15.0f, discCentre.y - 15.0f,
                                             juce::Colour (0x99000000), bounds.getWidth(), bounds.getHeight(), false));
    g.strokePath (ring, juce::PathStrokeType (1.0f));

    const auto highlightRadius = discRadius * 0.7f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x99ffffff), discCentre.x - 15.0f, discCentre.y - 15.0f,
                                             juce::Colour (0x00ffffff), discCentre.x + 5.0f, discCentre.y + 5.0f, false));
    g.fillEllipse (juce::Rectangle<float> (highlightRadius * 2.0f, highlightRadius * 2.0f).withCentre (discCentre));

    if (drawValueOutline)
    {
        // For arcRadius 36 this is 50.4, just outside the white value line at 48.96.
        const auto outlineRadius = arcRadius * 1.4f;
        juce::Path outline;
        outline.addCentredArc (centre.x, centre.y, outlineRadius, outlineRadius, 0.0f, toAngle * 1.01f, rotaryStartAngle, true);
        g.setColour (juce::Colours::black);
        g.strokePath (outline, juce::PathStrokeType (1.1f));
    }

    const auto valueLineRadius = arcRadius * 1.36f;
    juce::Path valueLine;
    // Runs as a radial tick from 0.96 to 1.36 of arcRadius. The arc is added without starting a
    // new sub-path, so the tick and the arc back to the start are a single stroke.
    valueLine.startNewSubPath (centre.getPointOnCircumference (arcRadius * 0.96f, toAngle));
    valueLine.lineTo (centre.getPointOnCircumference (valueLineRadius, toAngle));
    valueLine.addCentredArc (centre.x, centre.y, valueLineRadius, valueLineRadius, 0.0f, toAngle, rotaryStartAngle, false);
    g.setColour (juce::Colours::white);
    g.strokePath (valueLine, juce::PathStrokeType (1.0f));
}
