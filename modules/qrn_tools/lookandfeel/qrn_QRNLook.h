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

    It can also hold the look's name for the framework's sans-serif placeholder
    (`setSansSerifName`, `findNamedSansSerif`) in place of the framework's own
    setter, which empties the process-wide cache whenever it is called.

    The cache holds the choices of the framework's default look-and-feel only, so
    a change here empties it only when it can matter: when the owning look is the
    default one, or (for a look about to be installed) when the fallback face
    differs from the one the cache was last emptied for. An editor's 108 note-strip
    looks, all with the same face, thus empty it at most once per process.
*/
class SansSerifFallback
{
public:
    /** ownerLook: the look-and-feel this belongs to; without one, every change
        empties the cache. */
    explicit SansSerifFallback (const juce::LookAndFeel* ownerLook = nullptr) noexcept : owner (ownerLook) {}

    /** Sets the face drawn with in place of a missing one (typically an embedded
        face); nullptr leaves the choice to the installed faces. Message thread. */
    void setTypeface (juce::Typeface::Ptr newTypeface);

    /** The face handed in with setTypeface, or nullptr. */
    juce::Typeface::Ptr getTypeface() const noexcept { return typeface; }

    /** Sets the family that the framework's sans-serif placeholder stands for in the
        owning look (empty: the framework's choice). Message thread. */
    void setSansSerifName (const juce::String& newName);

    /** The family set with setSansSerifName. */
    const juce::String& getSansSerifName() const noexcept { return sansSerifName; }

    /** For a font that asks for the framework's sans-serif placeholder, the installed
        face of the family set here; nullptr for any other font or when none is set. */
    juce::Typeface::Ptr findNamedSansSerif (const juce::Font& font) const;

    /** Returns `chosen` when it can draw the font's text, otherwise the face
        handed in, otherwise the installed sans-serif face the framework picks
        for the font's style. */
    juce::Typeface::Ptr choose (const juce::Font& font, juce::Typeface::Ptr chosen) const;

    /** True when the face was found: an installed family or a face made from
        font data. The empty face built for a missing family has no name. */
    static bool canDraw (const juce::Typeface::Ptr& face);

private:
    bool ownerIsDefaultLook() const;

    const juce::LookAndFeel* owner = nullptr;
    juce::Typeface::Ptr typeface;
    juce::String sansSerifName;

    // Identity only, never dereferenced: the face the cache was last emptied for.
    static inline std::atomic<const juce::Typeface*> lastFaceClearedFor { nullptr };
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
    SansSerifFallback sansSerifFallback { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QRNLook)
};
} // namespace qrn
