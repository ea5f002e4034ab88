#pragma once

namespace qrn
{
/**
    The editable text of one parameter's value: a cached label bound by
    parameter ID through a label attachment. Typed values reach the parameter as
    one change gesture on the next 60 Hz tick; parameter changes reach the text
    on the tick after they happen.

    Typing is never thrown away: while the inline editor is open a parameter
    change is held back (showing it would close the editor) and shown once the
    editor has closed, unless the user's own commit replaces it. The hover text
    (its pop-up) is always the text shown.

    In draggable mode the box is also the drag handle of a hidden rate-limited
    slider bound to the same parameter, and edits on a double click.

    An ID the tree does not hold asserts in debug builds; the box then stays
    unbound (no attachment, empty text). Message thread only.
*/
class APVTSValueBox : public LabelCached
{
public:
    APVTSValueBox (juce::AudioProcessorValueTreeState* tree, const juce::String& id);
    ~APVTSValueBox() override;

    /** Rebinds the box; the draggable mode carries over to the new parameter. */
    void setParameter (const juce::String& id);

    /** Switches the draggable mode. */
    void setIsDraggableParamBox (bool shouldBeDraggable);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** True while the box has a label attachment. */
    bool isBound() const noexcept { return labelAttachment != nullptr; }

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::String parameterID;
    std::unique_ptr<APVTSLabelAttachment> labelAttachment;
    bool isDraggable = false;
    std::unique_ptr<APVTSComponent<SliderUpdater::RateLimitedSlider>> dragSlider;

protected:
    void editorAboutToBeHidden (juce::TextEditor* outgoingEditor) override;

private:
    void handleTextChange();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (APVTSValueBox)
};
} // namespace qrn
