#pragma once

namespace qrn
{
/**
    The main toolbar: the base's preset state with six image buttons (zoom,
    preset, Save, Save As, Load, Settings), their text labels, the zoom menu and
    the Load and Save As dialogs. A subclass places the zoom button.
*/
class PluginMainToolbar : public TopToolbar
{
public:
    PluginMainToolbar (juce::AudioProcessorValueTreeState& parameterTree,
                       juce::ApplicationProperties& properties,
                       const juce::String& productName,
                       const juce::String& patchNotesText,
                       bool hasCustomGraphics);
    ~PluginMainToolbar() override;

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    /** Wires each image button to its action. */
    void setUpButtons();

    //==============================================================================
    /** The zoom entries, in percent, in menu order. */
    static const std::array<float, 19>& getZoomEntries();

    /** A stored "SCALE": the entry, or 100 when it is missing, not a number or outside 50 ... 180. */
    static float getStoredZoomEntry (juce::ApplicationProperties& properties);

    /** The zoom menu, ticked at the editor's current zoom. */
    juce::PopupMenu buildZoomMenu();

    /** Shows the zoom menu at the zoom button. */
    void showZoomMenu();

    /** Stores entry under "SCALE" and applies (entry + zoomOffset) / 100 to every open editor. */
    void chooseZoom (float entry);

    //==============================================================================
    /** Load: scans, then asks for a preset file. */
    void showLoadDialog();

    /** Save As: asks for a file name. */
    void showSaveAsDialog();

    /** Save: writes over the current preset, or acts as Save As when there is none to write. */
    void saveCurrentPreset();

    /** The Save As dialog's answer: adds the extension, asks before replacing a file, writes. */
    void saveAsChosen (const juce::File& chosen);

    /** The "Replace Preset" question for target; "Replace" writes over it. */
    void askToReplace (const juce::File& target);

    /** Makes sure the presets folder exists (telling the user when it cannot be
        created), then launches a file dialog that starts in it. */
    void launchInPresetFolder (const juce::String& title, const juce::String& patterns, int flags,
                               std::function<void (const juce::File&)> onResult);

    juce::OwnedArray<juce::Label> buttonLabels;
    juce::ImageButton zoomButton, presetButton, settingsButton, loadButton, saveAsButton, saveButton;
    WindowOpenGLContext* windowContext = nullptr;
    juce::AudioProcessorEditor* editor = nullptr;
    int zoomOffset = 25;
    float presetLabelUnits = 1.5f;
    std::unique_ptr<juce::FileChooser> fileChooser;
    FileDialogLauncher launchFileDialogFn = defaultFileDialogLauncher();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginMainToolbar)
};
} // namespace qrn
