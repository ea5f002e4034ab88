#pragma once

namespace qrn
{
/**
    Keeps a look-and-feel's text visible when the typeface it names is not
    installed.

    On Linux the framework builds a face it cannot find as an empty one, and
    text drawn with it leaves no ink at all; Verdana and Arial are seldom
    installed there. A look-and-feel asks `choose` with the face the framework
    picked for a font: a face that was found (installed or embedded) is kept, a
    missing one is replaced by the face handed in with `setTypeface`, or, when
    none was handed in, by the framework's pick among the installed sans-serif
    faces.

    `choose` runs only when the framework's process-wide typeface cache misses
    (once per family and style until the cache is cleared), never per paint, and
    looks at names only.
*/
class SansSerifFallback
{
public:
    /** Sets the face drawn with in place of a missing one (typically an embedded
        face); nullptr leaves the choice to the installed faces. Changing it
        clears the framework's typeface cache so that the next text uses it. */
    void setTypeface (juce::Typeface::Ptr newTypeface);

    /** The face handed in with setTypeface, or nullptr. */
    juce::Typeface::Ptr getTypeface() const noexcept { return typeface; }

    /** Returns `chosen` when it can draw the font's text, otherwise the face
        handed in, otherwise the installed sans-serif face the framework picks
        for the font's style. */
    juce::Typeface::Ptr choose (const juce::Font& font, juce::Typeface::Ptr chosen) const;

    /** True when the face was found: an installed family or a face made from
        font data. The empty face built for a missing family has no name. */
    static bool canDraw (const juce::Typeface::Ptr& face);

private:
    juce::Typeface::Ptr typeface;
};

//==============================================================================
/**
    The library's look-and-feel for toolbars, menus, dialogs and text editors.

    Near-black windows, menus, text editors and alert windows; Verdana as the
    default sans-serif face (see setFallbackTypeface for systems without it);
    flat buttons with small corners, square tick boxes, text editors without an
    outline, combo boxes without an arrow and a vector knob with a wedge pointer.
    A slider chooses its text box font height through its component property
    "SliderFontSize". Everything else is the framework's V4 drawing with the
    colours set here.

    Install it with juce::Component::setLookAndFeel,
    juce::LookAndFeel::setDefaultLookAndFeel or a pop-up menu's look-and-feel
    option; it must outlive every component and menu that uses it.
*/
class QRNLook : public juce::LookAndFeel_V4
{
public:
    /** Sets Verdana as the default sans-serif face and the dark background colours. */
    QRNLook();
    ~QRNLook() override;

    /** Sets the face drawn with when a named face (Verdana by default) is not
        installed; the product hands in its embedded regular sans-serif face.
        Without one, the framework's pick among the installed sans-serif faces
        is used. */
    void setFallbackTypeface (juce::Typeface::Ptr newTypeface) { sansSerifFallback.setTypeface (std::move (newTypeface)); }

    /** The component property from which a slider's text box takes its font height. */
    static inline const juce::Identifier sliderFontSizeIdt { "SliderFontSize" };

    /** Draws a square tick box: a 1-pixel outline in the component's
        ToggleButton::tickDisabledColourId, filled white 2 pixels inside when
        ticked. Other looks that want the same box call this from their own
        drawTickBox. */
    static void drawSquareTickBox (juce::Graphics&, juce::Component&,
                                   float x, float y, float w, float h, bool ticked);

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawTickBox (juce::Graphics&, juce::Component&,
                      float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

private:
    SansSerifFallback sansSerifFallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QRNLook)
};
} // namespace qrn
