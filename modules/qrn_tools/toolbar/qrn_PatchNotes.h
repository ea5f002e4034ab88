#pragma once

namespace qrn
{
/**
    A modal view of the release notes under the maker's logo, with an "Ok"
    button, laid over the middle of the editor. An empty text gives a view
    without children that paints nothing. Message thread only.
*/
class PatchNotes : public juce::Component
{
public:
    explicit PatchNotes (const juce::String& text);
    ~PatchNotes() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows a view of text over the editor that holds component (the first
        juce::AudioProcessorEditor among its parents); it is deleted when "Ok" or
        the return key closes it. Without such an editor nothing is created and
        nullptr is returned. */
    static PatchNotes* showFor (juce::Component& component, const juce::String& text);

    /** The maker's logo, when the product's images carry one. */
    static juce::Image loadLogo();

    juce::String text;
    QRNLook look;
    juce::TextEditor textEditor;
    juce::TextButton okButton;
    juce::Image logo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchNotes)
};
} // namespace qrn
