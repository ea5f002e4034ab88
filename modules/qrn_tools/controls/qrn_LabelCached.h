#pragma once

namespace qrn
{
/**
    The text label of the interface: a framework label with an optional
    background image drawn under the text, a fixed placement of the inline text
    editor, and a pop-up holder so that it can carry a text for the editor's
    hover pop-up.

    It paints in the framework's normal paint pass; it is not a cached-image
    component. Owners add it with addChildComponent and make it visible.
    Message thread only.
*/
class LabelCached : public juce::Label,
                    public PopUpDisplayHolder
{
public:
    /** All arguments go on to juce::Label's constructor (component name, then text). */
    template <typename... Args>
    explicit LabelCached (Args&&... args)
        : juce::Label (std::forward<Args> (args)...)
    {
        setUp();
    }

    ~LabelCached() override;

    /** Draws the background image (if any) over the whole label, then the label. */
    void paint (juce::Graphics& g) override;

    /** Where the inline editor goes: y for a label of labelHeight whose editor has the
        given font height and height. */
    static int getEditorY (int labelHeight, float fontHeight, float editorHeight);

    /** Holds the background image and its placement (stretch-to-fit by default);
        never added as a child. Owners set the image, then repaint the label. */
    juce::ImageComponent backgroundImage;

    /** A cached image component that is never added anywhere, so never drawn. */
    CachedImage cachedImage;

    /** A dummy painter that draws nothing; owners may still signal it. */
    CachedImageDummyComponent dummyPainter { cachedImage };

    /** A mouse pass-through targeting this label; added to no parent. */
    MouseEventPassThrough passThrough { *this };

private:
    void setUp();
    void placeEditor();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelCached)
};
} // namespace qrn
