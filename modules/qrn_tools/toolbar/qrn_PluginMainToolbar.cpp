/*
 * Builds the main toolbar on top of TopToolbar's preset state: image buttons with text labels laid
 * over them, a zoom menu, and the Load, Save As and Save actions. The click handlers and the
 * asynchronous callbacks hold a SafePointer, so a menu, dialog or alert answered after the toolbar
 * is deleted does nothing. A zoom choice is stored as the menu entry under the shared "SCALE" key
 * and applied as a factor that adds zoomOffset. Load and Save As both go through
 * launchInPresetFolder, and Save falls back to Save As when the shown preset has no writable file.
 */
namespace qrn
{
namespace
{
// Holds the menu entry in percent, without zoomOffset added.
const char* const zoomKey = "SCALE";
} // namespace

PluginMainToolbar::PluginMainToolbar (juce::AudioProcessorValueTreeState& tree,
                                      juce::ApplicationProperties& props,
                                      const juce::String& name,
                                      const juce::String& notes,
                                      bool customGraphics)
    : TopToolbar (tree, props, name, notes, customGraphics)
{
    // The order save, saveAs, load, settings matters: resized puts label 0 to 3 over these buttons
    // by index.
    const std::pair<const char*, const char*> labels[] = {
        { "save", "Save" }, { "saveAs", "Save As" }, { "loadPreset", "Load" }, { "settings", "Settings" }
    };
    for (auto& [labelName, text] : labels)
        buttonLabels.add (new juce::Label (labelName, text));

    setUpButtons();

    zoomButton.setTooltip ("Zoom");
    // The zoom button opens a menu and never stays toggled.
    zoomButton.setClickingTogglesState (false);

    for (auto* b : { &zoomButton, &presetButton, &saveButton, &saveAsButton, &loadButton, &settingsButton })
    {
        b->setVisible (true);
        addChildComponent (b);
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    for (auto* label : buttonLabels)
    {
        // Labels let clicks through to the image button under them.
        label->setInterceptsMouseClicks (false, false);
        label->setVisible (true);
        addChildComponent (label);
    }

    presetNameLabel.toFront (false);

    // These base-class components take no clicks, so the image buttons receive them.
    for (auto* c : std::initializer_list<juce::Component*> { &settingsMenu, &loadPreset, &saveAs, &save })
        c->setInterceptsMouseClicks (false, false);
}

PluginMainToolbar::~PluginMainToolbar() = default;

// Empty: a click on the toolbar's own background does nothing.
void PluginMainToolbar::mouseDown (const juce::MouseEvent&) {}

void PluginMainToolbar::setUpButtons()
{
    const juce::Component::SafePointer<PluginMainToolbar> safeThis (this);
    // Turns a member function into a click handler that does nothing once the toolbar is deleted.
    auto action = [safeThis] (void (PluginMainToolbar::*member)())
    {
        return [safeThis, member]
        {
            if (safeThis != nullptr)
                (safeThis.getComponent()->*member)();
        };
    };

    zoomButton.onClick = action (&PluginMainToolbar::showZoomMenu);
    presetButton.onClick = action (&PluginMainToolbar::showPresetDropdown);
    // Written out because the target is a member object's method, not one of the toolbar's.
    settingsButton.onClick = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->settingsMenu.showSettingsMenu();
    };
    loadButton.onClick = action (&PluginMainToolbar::showLoadDialog);
    saveAsButton.onClick = action (&PluginMainToolbar::showSaveAsDialog);
    saveButton.onClick = action (&PluginMainToolbar::saveCurrentPreset);
}

void PluginMainToolbar::resized()
{
    // The base lays out first; the positions set below override it for these components.
    TopToolbar::resized();

    const auto w = getWidth();
    const auto h = getHeight();
    // The preset label takes presetLabelUnits fifths of the width and the four buttons share the
    // rest equally: w = 500 gives a 150 px label and 87 px buttons from 150 to 498, the last 2 px
    // lost to truncation.
    const auto lw = presetLabelUnits * (w / 5.0);

    presetNameLabel.setBounds (0, 0, (int) lw, h);
    presetButton.setBounds (presetNameLabel.getBounds());

    const auto q = (int) ((w - lw) * 0.25);
    auto x = presetNameLabel.getRight();
    for (auto* b : { &saveButton, &saveAsButton, &loadButton, &settingsButton })
    {
        b->setBounds (x, 0, q, h);
        x = b->getRight();
    }

    buttonLabels[0]->setBounds (saveButton.getBounds());
    buttonLabels[1]->setBounds (saveAsButton.getBounds());
    buttonLabels[2]->setBounds (loadButton.getBounds());
    buttonLabels[3]->setBounds (settingsButton.getBounds());
}

//==============================================================================
const std::array<float, 19>& PluginMainToolbar::getZoomEntries()
{
    // Steps of 5 from 50 to 100, then steps of 10 up to 180.
    static const std::array<float, 19> entries { 50.0f, 55.0f, 60.0f, 65.0f, 70.0f, 75.0f, 80.0f, 85.0f, 90.0f, 95.0f,
                                                  100.0f, 110.0f, 120.0f, 130.0f, 140.0f, 150.0f, 160.0f, 170.0f, 180.0f };
    return entries;
}

float PluginMainToolbar::getStoredZoomEntry (juce::ApplicationProperties& properties)
{
    // A number in range that is no menu entry, such as 103, is returned as it is.
    const auto text = QRNApplicationProperties::readSharedValue (properties, zoomKey).trim();

    // Only a plain number counts; anything else (or a value outside the menu's
    // range) falls back to 100.
    const auto value = StateXml::readNumber (text);
    if (! value.has_value() || *value < 50.0 || *value > 180.0)
        return 100.0f;

    return (float) *value;
}

juce::PopupMenu PluginMainToolbar::buildZoomMenu()
{
    // NaN means the current zoom is unknown, and then no entry is ticked.
    float current = std::numeric_limits<float>::quiet_NaN();
    if (auto* qrnEditor = dynamic_cast<Editor*> (editor))
        current = qrnEditor->getZoomFactor();
    else if (windowContext != nullptr)
        current = windowContext->scaleFactor.load();

    const juce::Component::SafePointer<PluginMainToolbar> safeThis (this);
    juce::PopupMenu menu;

    for (auto entry : getZoomEntries())
    {
        // An entry stands for the factor (entry + zoomOffset) / 100: with zoomOffset 25, the
        // "100%" entry is ticked when the current factor is 1.25.
        const auto ticked = std::isfinite (current) && WindowOpenGLContext::scalesAreEqual (current * 100.0f, entry + (float) zoomOffset);
        menu.addItem (juce::String (juce::roundToInt (entry)) + "%", true, ticked, [safeThis, entry]
                      {
                          if (safeThis != nullptr)
                              safeThis->chooseZoom (entry);
                      });
    }

    return menu;
}

void PluginMainToolbar::showZoomMenu()
{
    // showMenuAsync returns at once; the deletion check drops the choice if the toolbar is deleted
    // while the menu is open.
    buildZoomMenu().showMenuAsync (juce::PopupMenu::Options()
                                       .withTargetComponent (&zoomButton)
                                       .withDeletionCheck (*this));
    // Puts the button back to its normal look immediately, since the menu does not block.
    zoomButton.setState (juce::Button::buttonNormal);
}

void PluginMainToolbar::chooseZoom (float entry)
{
    QRNApplicationProperties::writeSharedValue (properties, zoomKey, (double) entry);

    // Entry 100 with zoomOffset 25 gives a factor of 1.25.
    const auto factor = (entry + (float) zoomOffset) * 0.01f;

    // Only an Editor spreads the zoom to every editor; any other editor is scaled alone, and with
    // no editor the value is only stored.
    if (dynamic_cast<Editor*> (editor) != nullptr)
        Editor::setZoomFactorForAllEditors (factor);
    else if (editor != nullptr)
        editor->setScaleFactor (factor);
}

//==============================================================================
void PluginMainToolbar::launchInPresetFolder (const juce::String& title, const juce::String& patterns, int flags,
                                              std::function<void (const juce::File&)> onResult)
{
    juce::String failure;
    // On failure the folder is still returned and failure holds the message to show.
    const auto folder = preparePresetFolder (failure);

    const juce::Component::SafePointer<PluginMainToolbar> safeThis (this);
    // Captures everything by value so it can run later from the alert's callback.
    auto launch = [safeThis, title, patterns, flags, folder, onResult]
    {
        if (safeThis == nullptr)
            return;

        // The chooser lives in a member so it outlives the asynchronous dialog; a new launch
        // replaces the previous one.
        safeThis->fileChooser = std::make_unique<juce::FileChooser> (title, folder, patterns, true, false);
        safeThis->launchFileDialogFn (*safeThis->fileChooser, title, folder, flags, onResult);
    };

    if (failure.isEmpty())
    {
        launch();
        return;
    }

    // The user learns why the dialog does not start in the presets folder, then gets it anyway.
    showAlert ("Presets folder could not be created", failure, { "Okay" }, [launch] (int) { launch(); });
}

void PluginMainToolbar::showLoadDialog()
{
    // Refreshes the preset list before the dialog opens.
    getPresetFiles();

    const juce::Component::SafePointer<PluginMainToolbar> safeThis (this);
    launchInPresetFolder ("Load Preset", "*.xml,*." + presetExtension,
                          juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis] (const juce::File& result)
                          {
                              // An empty path means the dialog returned no file, and nothing is
                              // loaded.
                              if (safeThis != nullptr && result.getFullPathName().isNotEmpty())
                                  safeThis->loadPresetFile (result);
                          });
}

void PluginMainToolbar::showSaveAsDialog()
{
    const juce::Component::SafePointer<PluginMainToolbar> safeThis (this);
    launchInPresetFolder ("Save Preset As", "*." + presetExtension,
                          juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis] (const juce::File& result)
                          {
                              if (safeThis != nullptr)
                                  safeThis->saveAsChosen (result);
                          });
}

void PluginMainToolbar::saveAsChosen (const juce::File& chosen)
{
    // An empty file name means nothing was chosen.
    if (chosen.getFileName().isEmpty())
        return;

    // A preset is only listed and loaded with its own extension.
    auto target = chosen;
    // The extension is appended, not swapped: "Bass" becomes "Bass.<ext>" and "Bass.xml" becomes
    // "Bass.xml.<ext>".
    if (target.getFileExtension() != "." + presetExtension)
        target = target.getSiblingFile (target.getFileName() + "." + presetExtension);

    // The write itself refuses to replace a file that appeared since this check.
    if ((target.exists() || target.isSymbolicLink()) || writePreset (target, false) == WriteResult::exists)
        askToReplace (target);
}

// Reached when the target already existed as a file or link, or when the write that may not
// replace reported that it exists.
void PluginMainToolbar::askToReplace (const juce::File& target)
{
    const juce::Component::SafePointer<PluginMainToolbar> safeThis (this);
    showAlert ("Replace Preset",
               target.getFileName() + " exists already. Do you want to replace it?",
               { "Replace", "Cancel" },
               [safeThis, target] (int result)
               {
                   // Only result 1 (Replace) writes, now with replacing allowed; any other answer
                   // leaves the file as it is.
                   if (safeThis != nullptr && result == 1)
                       safeThis->writePreset (target, true);
               });
}

void PluginMainToolbar::saveCurrentPreset()
{
    juce::File target;
    {
        // The lock covers only the choice of target; the file is written after it is released.
        const juce::ScopedLock lock (getStateLock());

        // A restore may have replaced the state since the toolbar last heard of it:
        // the label and the file are brought up to date first.
        followCurrentStateTree();

        // Only the file whose name is shown is written.
        if (isWritablePreset (currentPresetFile)
            && currentPresetFile.getFileNameWithoutExtension() == presetNameLabel.getText())
            target = currentPresetFile;
    }

    // A default File means the shown name has no writable preset, so Save runs the Save As
    // button's click.
    if (target == juce::File())
        saveAsButton.triggerClick();
    else
        writePreset (target, true);
}
} // namespace qrn
