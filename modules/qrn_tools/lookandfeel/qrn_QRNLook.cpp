/*
 * Chooses the typeface a look-and-feel draws with and draws its controls. SansSerifFallback
 * receives the face the framework's lookup returned and keeps it when it carries a family name;
 * otherwise it substitutes the face set with setTypeface, or the framework's pick among installed
 * sans-serif faces. Its setters empty the process-wide typeface cache only when the owner is the
 * default look or, for setTypeface, when the face differs from the one the cache was last emptied
 * for. QRNLook passes every getTypefaceForFont result through that check and overrides button,
 * tick box, combo box, knob and slider text box drawing.
 */
namespace qrn
{
void SansSerifFallback::setTypeface (juce::Typeface::Ptr newTypeface)
{
    if (typeface == newTypeface)
        return;

    typeface = std::move (newTypeface);

    // Faces already handed out for missing names stay in the framework's cache until it
    // is cleared; emptying it also throws away every glyph cache of the process.
    const auto* face = typeface.get();

    // lastFaceClearedFor is static and shared by every instance. The first look to hand in face A
    // swaps A in and empties the cache. A second non-default look handing in A gets A back and
    // skips the clear, while a look handing in B empties it again. The default look empties it on
    // every change.
    if (lastFaceClearedFor.exchange (face) != face || ownerIsDefaultLook())
        juce::Typeface::clearTypefaceCache();
}

void SansSerifFallback::setSansSerifName (const juce::String& newName)
{
    if (sansSerifName == newName)
        return;

    sansSerifName = newName;

    // A look that is not the default stores the name without emptying the cache.
    if (ownerIsDefaultLook())
        juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr SansSerifFallback::findNamedSansSerif (const juce::Font& font) const
{
    // Only fonts that still ask for the framework's sans-serif placeholder are redirected; with no
    // name set, nullptr leaves the choice to the caller.
    if (sansSerifName.isEmpty() || font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return nullptr;

    juce::Font named (font);
    named.setTypefaceName (sansSerifName);
    return juce::Typeface::createSystemTypefaceFor (named);
}

bool SansSerifFallback::ownerIsDefaultLook() const
{
    // A fallback built without an owner counts as the default look's, so each of its changes
    // empties the cache; otherwise the owner's address is compared with the current default.
    return owner == nullptr || &juce::LookAndFeel::getDefaultLookAndFeel() == owner;
}

juce::Typeface::Ptr SansSerifFallback::choose (const juce::Font& font, juce::Typeface::Ptr chosen) const
{
    // Order of preference: the framework's found face, then the face handed in, then the installed
    // sans-serif pick; a null chosen fails canDraw and falls through.
    if (canDraw (chosen))
        return chosen;

    if (typeface != nullptr)
        return typeface;

    // The framework resolves its sans-serif placeholder to the best installed
    // sans-serif family, in the font's style where that style exists.
    juce::Font installed (font);
    installed.setTypefaceName (juce::Font::getDefaultSansSerifFontName());
    return juce::Font::getDefaultTypefaceForFont (installed);
}

bool SansSerifFallback::canDraw (const juce::Typeface::Ptr& face)
{
    // Where a family is missing (Linux), the framework builds an empty face
    // without a name; a face it found, or one made from font data, carries its
    // family name. No glyph is looked at: this runs inside the framework's
    // typeface lookup, and glyph lookups may re-enter it.
    return face != nullptr && face->getName().isNotEmpty();
}

//==============================================================================
QRNLook::QRNLook()
{
    // The framework's own setter makes placeholder fonts look up this family in the V4 lookup;
    // where that family cannot be found, canDraw rejects the result and the fallback is used.
    setDefaultSansSerifTypefaceName ("Verdana");

    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff262626));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff262626));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff303030));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff262626));
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff262626));
}

QRNLook::~QRNLook() = default;

juce::Typeface::Ptr QRNLook::getTypefaceForFont (const juce::Font& font)
{
    // The V4 lookup runs first, so a face it found, installed or embedded, comes back unchanged
    // and only a nameless one is replaced.
    return sansSerifFallback.choose (font, juce::LookAndFeel_V4::getTypefaceForFont (font));
}

void QRNLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    constexpr auto cornerSize = 4.0f;
    // Inset by half a pixel so the 1-pixel outline, centred on the path, falls fully inside the
    // button.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f, 0.5f);

    // Without keyboard focus the colour is drawn 1.2 times as saturated, with focus unchanged; a
    // disabled button keeps 80% of the alpha.
    auto baseColour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.0f : 1.2f)
                                      .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.8f);

    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    const auto flatOnLeft = button.isConnectedOnLeft();
    const auto flatOnRight = button.isConnectedOnRight();
    const auto flatOnTop = button.isConnectedOnTop();
    const auto flatOnBottom = button.isConnectedOnBottom();

    if (flatOnLeft || flatOnRight || flatOnTop || flatOnBottom)
    {
        juce::Path path;
        // A corner stays rounded only when neither side it touches is connected: a button
        // connected on the left alone gets square left corners and rounded right ones.
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                  cornerSize, cornerSize,
                                  ! (flatOnLeft || flatOnTop),
                                  ! (flatOnRight || flatOnTop),
                                  ! (flatOnLeft || flatOnBottom),
                                  ! (flatOnRight || flatOnBottom));

        g.setColour (baseColour);
        g.fillPath (path);

        // A row of connected buttons is separated by plain black lines.
        g.setColour (juce::Colours::black);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.setColour (baseColour);
        g.fillRoundedRectangle (bounds, cornerSize);

        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (bounds, cornerSize, 1.0f);
    }
}

void QRNLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The text grows with the button, without the framework's upper limit.
    const auto fontSize = (float) button.getHeight() * 0.75f;
    // For a 24-pixel button: text height 18, a 19.8-pixel tick box at x 4 and y 2.1, and text
    // starting at x 30.
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f,
                 tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(),
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);

    // setOpacity changes the alpha of the colour just set, so it must follow setColour.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    const auto textX = juce::roundToInt (tickWidth) + 10;

    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (textX, 0, juce::jmax (button.getWidth() - textX - 2, 0), button.getHeight()),
                      juce::Justification::centredLeft, 10, 0.0f);
}

void QRNLook::drawTickBox (juce::Graphics& g, juce::Component& component,
                           float x, float y, float w, float h,
                           bool ticked, bool, bool, bool)
{
    // The enabled, highlighted and pressed flags are ignored: every state draws the same box.
    drawSquareTickBox (g, component, x, y, w, h, ticked);
}

void QRNLook::drawSquareTickBox (juce::Graphics& g, juce::Component& component,
                                 float x, float y, float w, float h, bool ticked)
{
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    // Square corners; the line is centred on the box's edge.
    g.drawRoundedRectangle (x, y, w, h, 0.0f, 1.0f);

    if (ticked)
    {
        g.setColour (juce::Colours::white);
        // The fill is inset 2 pixels on each side. A 19.8-pixel box gets a 15.8-pixel square, and
        // a box of 4 pixels or less gets none.
        g.fillRect (juce::Rectangle<float> (x + 2.0f, y + 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f)));
    }
}

void QRNLook::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

void QRNLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // Boxes inside property panels sit in a grid of square cells.
    const auto cornerSize = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 0.5f;
    const auto bounds = juce::Rectangle<int> (0, 0, juce::jmax (width, 0), juce::jmax (height, 0)).toFloat();

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, cornerSize);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds, cornerSize, 1.0f);
}

juce::Font QRNLook::getComboBoxFont (juce::ComboBox& box)
{
    // Font height follows the box height up to 16: a 12-pixel box gets 12, a 24-pixel box 16.
    return juce::Font (juce::jmin ((float) box.getHeight(), 16.0f));
}

juce::Label* QRNLook::createComboBoxTextBox (juce::ComboBox&)
{
    auto* label = new juce::Label (juce::String(), juce::String());
    label->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return label;
}

void QRNLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // No arrow: the text takes the whole box.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() + 1);
    label.setFont (getComboBoxFont (box));
}

void QRNLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // For a 100 by 100 area: bounds 80 square, radius 40, line width 6, value line radius 37,
    // track radius 29.6.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (10.0f);
    const auto centre = bounds.getCentre();
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto lineW = radius * 0.15f;
    const auto arcRadius = radius - lineW * 0.5f;
    const auto innerRadius = arcRadius * 0.8f;
    const juce::Point<float> discCentre ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);
    // Linear between the two angles: position 0.25 from -2.5 to 2.5 radians gives -1.25.
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto enabled = slider.isEnabled();
    const auto fillColour = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const juce::PathStrokeType arcStroke (lineW * 1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::square);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, innerRadius, innerRadius, 0.0f, rotaryStartAngle - 0.01f, rotaryEndAngle, true);
    g.setColour (juce::Colours::grey.withBrightness (0.2f));
    g.strokePath (track, arcStroke);

    if (enabled)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (centre.x, centre.y, innerRadius, innerRadius, 0.0f, rotaryStartAngle - 0.01f, toAngle + 0.18f, true);
        g.setColour (fillColour);
        g.strokePath (valueArc, arcStroke);
    }

    const auto knobRadius = innerRadius * 0.99f;
    g.setColour (juce::Colours::grey);
    // The disc covers the inner part of both arc strokes. In the example it reaches 29.3, while
    // the 6.6-pixel strokes centred at 29.6 extend to 32.9, leaving an outer band visible.
    g.fillEllipse (juce::Rectangle<float> (knobRadius * 2.0f, knobRadius * 2.0f).withCentre (discCentre));

    // A ring with a small gap facing the pointer.
    const auto ringRadius = innerRadius * 0.75f;
    juce::Path ring;
    // The rotation makes the angles relative to the value angle, so the 0.16-radian gap is centred
    // on the pointer.
    ring.addCentredArc (centre.x, centre.y, ringRadius, ringRadius, toAngle, 0.08f, juce::MathConstants<float>::twoPi - 0.08f, true);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xb2000000), discCentre.x - 15.0f, discCentre.y - 15.0f,
                                             juce::Colour (0x99000000), bounds.getWidth(), bounds.getHeight(), false));
    g.strokePath (ring, juce::PathStrokeType (1.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x99ffffff), discCentre.x - ringRadius, discCentre.y - ringRadius,
                                             juce::Colour (0x00ffffff), discCentre.x, discCentre.y, false));
    g.fillEllipse (juce::Rectangle<float> (ringRadius * 2.0f, ringRadius * 2.0f).withCentre (discCentre));

    const auto pointerTip = centre.getPointOnCircumference (innerRadius * 0.7f, toAngle - 0.01f);

    juce::Path wedge;
    // The wedge spans 0.3 radians either side of the value angle on the track radius and closes at
    // the tip, 0.7 of that radius from the centre.
    wedge.addCentredArc (centre.x, centre.y, innerRadius, innerRadius, 0.0f, toAngle + 0.3f, toAngle - 0.3f, true);
    wedge.lineTo (pointerTip);
    wedge.closeSubPath();
    g.setColour (fillColour);
    g.fillPath (wedge);

    juce::Path rim;
    // Follows the knob edge except for the 0.6 radians around the pointer, then runs to the tip
    // and back, outlining the knob and the wedge's sides as one shape.
    rim.addCentredArc (centre.x, centre.y, knobRadius, knobRadius, toAngle, 0.3f, juce::MathConstants<float>::twoPi - 0.3f, true);
    rim.lineTo (pointerTip);
    rim.closeSubPath();
    g.setColour (juce::Colours::black);
    g.strokePath (rim, juce::PathStrokeType (1.1f));

    if (enabled)
    {
        juce::Path valueLine;
        // A thin line runs along the outer arc from start to value, ending in a tick toward the
        // centre at three quarters of its radius.
        valueLine.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle - 0.01f, toAngle, true);
        valueLine.lineTo (centre.getPointOnCircumference (arcRadius * 0.75f, toAngle - 0.01f));
        g.setColour (slider.findColour (juce::Slider::textBoxTextColourId));
        g.strokePath (valueLine, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::square));
    }
}

juce::Label* QRNLook::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);

    // A slider without the SliderFontSize property keeps the V4 text box font; a value of 14 gives
    // font height 14.
    if (const auto* fontSize = slider.getProperties().getVarPointer (sliderFontSizeIdt))
        label->setFont (juce::Font ((float) *fontSize));

    return label;
}

void QRNLook::drawCornerResizer (juce::Graphics&, int, int, bool, bool)
{
}
} // namespace qrn
