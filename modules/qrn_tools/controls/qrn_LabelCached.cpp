/*
 * Sets up the label's background image, editor placement and callbacks, and paints the background
 * under the label's text.
 */
namespace qrn
{
LabelCached::~LabelCached() = default;

void LabelCached::setUp()
{
    backgroundImage.setImagePlacement (juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit));

    // The inline editor's focused outline is invisible.
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0x00000000));
    setRepaintsOnMouseActivity (false);

    onTextChange = [] {};
    onEditorShow = [this] { placeEditor(); };
}

int LabelCached::getEditorY (int labelHeight, float fontHeight, float editorHeight)
{
    // Centres the font's height on the label, less 4. For example, labelHeight 31, fontHeight 14
    // and editorHeight 20 give 15 - 7 - 4 = 4. A font at least as tall as the editor gives 0.
    if (fontHeight < editorHeight)
        return (int) ((float) (labelHeight / 2) - 0.5f * fontHeight - 4.0f);

    return 0;
}

void LabelCached::placeEditor()
{
    auto* textEditor = getCurrentTextEditor();

    if (textEditor == nullptr)
        return;

    textEditor->setJustification (juce::Justification (juce::Justification::centredTop));

    const auto y = getEditorY (getHeight(), textEditor->getFont().getHeight(), (float) textEditor->getHeight());
    // The editor keeps the label's full height, so it reaches y units below the label's bottom
    // edge.
    textEditor->setBounds (0, y, getWidth(), getHeight());
}

void LabelCached::paint (juce::Graphics& g)
{
    const auto image = backgroundImage.getImage();

    if (image.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImage (image, getLocalBounds().toFloat(), backgroundImage.getImagePlacement());
    }

    juce::Label::paint (g);
}
} // namespace qrn
