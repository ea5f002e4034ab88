#pragma once

namespace qrn
{
class PopUpDisplay;

/**
    Style overrides for the hover pop-up. Every member is optional: an unset
    member leaves whatever is in force untouched.
*/
struct PopUpStyle
{
    /** Font of the pop-up's text. */
    std::optional<juce::Font> font;
    /** Colour of the pop-up's text. */
    std::optional<juce::Colour> textColour;
    /** juce::Justification flags: which corner or edge of the box sits at the pointer. */
    std::optional<int> justification;
    /** Distance of the box from the pointer. */
    std::optional<juce::Point<int>> offset;
    /** Delay before the box shows after the pointer enters a component. */
    std::optional<int> showDelayMs;
    /** Component whose area the box must stay inside; nullptr means no limit. */
    std::optional<juce::Component*> constrainWithin;
    /** Whether the box follows the pointer while a mouse button is held. */
    std::optional<bool> moveWithDrag;

    /** Copies every member that other sets over this one. */
    void overrideWith (const PopUpStyle& other);
};

//==============================================================================
/**
    What a component offers to the editor's hover pop-up: its text, whether
    to show it at all, how to paint the box's background and style overrides.

    Every cached-image component and every cached label carries one. The
    pop-up manager finds the holder of the component under the pointer by a
    dynamic cast. Message thread only.
*/
class PopUpDisplayHolder
{
public:
    PopUpDisplayHolder() = default;

    /** Makes sure no pop-up display keeps serving a holder that no longer exists. */
    virtual ~PopUpDisplayHolder();

    /** Stores the text the pop-up shows for this component and, when this holder
        is being served, shows it at once. */
    void setPopUpText (const juce::String& newText);

    /** The text the pop-up shows for this component. */
    juce::String getPopUpText() const;

    /** The editor's shared pop-up, not owned. It reads null once that display has
        been deleted, so a holder that outlives an editor (one owned by the
        processor) never points at a freed display. */
    juce::Component::SafePointer<PopUpDisplay> popUpDisplay;

    /** The pop-up is shown for this component only while this is set. */
    bool showPopUp = false;

    /** Paints the box's background while this component is served; empty means
        the display's default background. */
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> backgroundFn;

    /** Style overrides applied while this component is served. */
    PopUpStyle popUpStyle;

private:
    mutable juce::SpinLock textLock;
    juce::String popUpText;

    JUCE_DECLARE_NON_COPYABLE (PopUpDisplayHolder)
};
} // namespace qrn
