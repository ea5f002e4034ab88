#pragma once

#include <qrn_tools/qrn_tools.h>

/**
    The look-and-feel of the note strips' knobs, buttons and tick boxes.

    A vector knob (track and value arcs, a dark cap with a chevron-shaped window
    onto a coloured centre disc, a white value line outside the track), flat
    square buttons with a thin black outline and square tick boxes. Arial is the
    default sans-serif face; where it is not installed, text is drawn with the
    product's embedded regular face.

    The note strips' own look derives from this one and sets the three public
    members below, read at every knob paint, so a change shows from the next
    repaint. An instance must outlive every component that uses it.
*/
class QRNUIElements : public juce::LookAndFeel_V4
{
public:
    QRNUIElements();
    ~QRNUIElements() override;

    /** Value arc, centre disc (seen through the pointer window) and pointer bar. */
    juce::Colour valueColour;
    /** Track arc. */
    juce::Colour trackColour;
    /** Draws a black arc just outside the white value line. */
    bool drawValueOutline;

    /** Sets the face drawn with when a named face is not installed (the
        embedded regular face unless changed); nullptr leaves the choice to the
        installed sans-serif faces. */
    void setFallbackTypeface (juce::Typeface::Ptr newTypeface) { sansSerifFallback.setTypeface (std::move (newTypeface)); }

    /** Names the family drawn for the framework's default sans-serif font (Arial unless
        changed). Unlike the framework's setter of the same name, which empties the
        process-wide typeface cache on every call, this empties it only while this look
        is the default one, the only look whose choices that cache holds: each note strip
        builds a look, and the cache must not be emptied a hundred times per editor. A
        name set through the framework's setter is not used by this look. */
    void setDefaultSansSerifTypefaceName (const juce::String& newName) { sansSerifFallback.setSansSerifName (newName); }

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawTickBox (juce::Graphics&, juce::Component&,
                      float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

private:
    qrn::SansSerifFallback sansSerifFallback { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QRNUIElements)
};
