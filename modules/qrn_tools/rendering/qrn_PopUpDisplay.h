#pragma once

#include "../controls/qrn_LabelCached.h"

namespace qrn
{
/**
    The editor's hover pop-up: a small box holding one cached label, sized to its
    text, with a replaceable background. PopUpDisplayManager decides which
    component it serves. Message thread only.
*/
class PopUpDisplay : public CachedImageComponent<juce::Component>
{
public:
    /** Background painter type. */
    using BackgroundFunction = std::function<void (juce::Graphics&, juce::Rectangle<int>)>;

    PopUpDisplay();
    ~PopUpDisplay() override;

    /** Shows text: resizes the box to it (keeping its position), and shows the box
        unless the text is empty, in which case it hides it. */
    void updateText (const juce::String& text);

    /** Serves holder (nullptr: none, which hides the box). No effect when it is
        already the one served. */
    void setCurrentPopUpDisplay (PopUpDisplayHolder* holder);

    /** Takes holder's background painter when it is the one served and has one;
        otherwise the default background. */
    void updateBg (PopUpDisplayHolder* holder);

    /** The holder served, or nullptr (also once its component has been deleted). */
    PopUpDisplayHolder* getCurrentHolder() const;

    /** Called by a holder that is being destroyed: stops serving it. */
    void holderDeleted (PopUpDisplayHolder* holder);

    /** When the box has become hidden, the default background comes back. */
    void visibilityChanged() override;

    /** Paints the background over the whole box; the label paints the text. */
    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;

    /** The label takes the whole box. */
    void cachedResized() override;

    /** Shows the text. */
    LabelCached label { "PopUpDisplayLabel", "" };

    /** White fill with a one-pixel black outline. */
    BackgroundFunction defaultBg;

    /** The background painter in force; never empty. */
    BackgroundFunction backgroundFn;

private:
    PopUpDisplayHolder* currentHolder = nullptr;
    juce::Component::SafePointer<juce::Component> currentHolderComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopUpDisplay)
};
} // namespace qrn
