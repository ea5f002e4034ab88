/*
 * Builds a read-only text view with an "Ok" button and the logo in a top band, and showFor lays it
 * over the plug-in editor as a modal view that deletes itself when dismissed. With an empty text
 * the constructor, paint and resized all return early, so nothing is shown. The binary data header
 * is optional: without it loadLogo returns an empty image and no logo is drawn.
 */
#if __has_include(<BinaryData.h>)
 #include <BinaryData.h>
 #define QRN_PATCH_NOTES_HAVE_BINARY_DATA 1
#endif

namespace qrn
{
PatchNotes::PatchNotes (const juce::String& notes)
    : text (notes)
{
    if (text.isEmpty())
        return;

    textEditor.setMultiLine (true, true);
    textEditor.setReadOnly (true);
    textEditor.setCaretVisible (true);
    textEditor.setScrollbarsShown (true);
    textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1a1a1a));
    textEditor.setFont (juce::Font (12.0f, juce::Font::plain));
    textEditor.setText (text, false);
    textEditor.setVisible (true);
    addChildComponent (textEditor);

    okButton.setButtonText ("Ok");
    okButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    okButton.setVisible (true);
    addChildComponent (okButton);

    // The click checks the SafePointer first, so a click delivered after the view is gone does
    // nothing.
    const juce::Component::SafePointer<PatchNotes> safeThis (this);
    okButton.onClick = [safeThis]
    {
        // Ending the modal state deletes the view, as showFor entered it with deletion on
        // dismissal.
        if (safeThis != nullptr)
            safeThis->exitModalState (1);
    };

    logo = loadLogo();
}

PatchNotes::~PatchNotes()
{
    setLookAndFeel (nullptr);
}

juce::Image PatchNotes::loadLogo()
{
#if QRN_PATCH_NOTES_HAVE_BINARY_DATA
    // Looked up by name: a build whose images carry no maker logo shows none.
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource ("quarnellogo_png", size))
        return juce::ImageCache::getFromMemory (data, size);
#endif
    return {};
}

void PatchNotes::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    g.fillAll (juce::Colour (0xff1a1a1a));
    g.setColour (juce::Colours::white);
    g.drawRect (textEditor.getBounds(), 1);

    const auto w = getWidth();
    const auto h = getHeight();
    // The logo is stretched into the top band: with h = 300 the band is 25 high and the image is
    // drawn 21 high and w / 6 wide.
    if (logo.isValid())
        g.drawImage (logo, 2, 1, w / 6, juce::jmin (h, 25) - 4, 0, 0, logo.getWidth(), logo.getHeight(), false);
}

void PatchNotes::resized()
{
    if (text.isEmpty())
        return;

    const auto w = getWidth();
    const auto h = getHeight();
    // A top band of at most 25 px for the logo and a bottom band of at most 30 px for the button;
    // the text gets the rest (h = 300 gives 25, 30 and 245).
    const auto top = juce::jmin (h, 25);
    const auto bottom = juce::jmin (h - top, 30);

    textEditor.setBounds (0, top, w, h - top - bottom);
    okButton.setBounds (w / 2 - 16, h - bottom, 40, 25);
}

PatchNotes* PatchNotes::showFor (juce::Component& component, const juce::String& notes)
{
    auto* editor = component.findParentComponentOfClass<juce::AudioProcessorEditor>();

    // Without an editor to lay it over, nothing is created: no invisible modal view is left behind.
    if (editor == nullptr)
        return nullptr;

    auto* view = new PatchNotes (notes);
    view->setVisible (true);
    editor->addChildComponent (view);
    // Called after the view joins the editor, so getLookAndFeel resolves through the editor's
    // chain.
    view->getLookAndFeel().setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1a1a1a));

    const auto b = editor->getBounds();
    // Offset by a sixth and sized to two thirds of the editor, which centres it: a 600 x 450
    // editor at the origin gives (100, 75, 400, 300).
    view->setBounds (b.getX() + b.getWidth() / 6, b.getY() + b.getHeight() / 6,
                     (int) (b.getWidth() / 1.5), (int) (b.getHeight() / 1.5));

    // Takes keyboard focus and deletes the view when the modal state ends.
    view->enterModalState (true, nullptr, true);
    return view;
}
} // namespace qrn
