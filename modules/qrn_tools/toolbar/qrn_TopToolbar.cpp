/*
 * Presents a plugin's presets through a name label and four buttons: a menu of the presets folder,
 * loading, legacy conversion, saving and a settings menu. The current preset's name and path live
 * as two properties of a bound state tree, written under getStateLock because the host may save or
 * restore on another thread. Value-tree callbacks turn those properties into the label and
 * currentPresetFile. When a restore swaps the processor's tree, the toolbar rebinds to the new
 * one. Loading and saving go through PresetFiles; a file counts as a preset only when its root tag
 * is one of the accepted tags, and a failed save puts the old name and path back.
 */
namespace qrn
{
namespace
{
// Property names in the bound state tree: the location drives currentPresetFile, the name drives
// the label.
const juce::Identifier presetNameId ("CurrentPresetName");
const juce::Identifier presetLocationId ("CurrentPresetFileLocation");
const char* const defaultPresetName = "No Preset";
// Key of the folder shared between instances: written when the user picks a folder or the default
// is first chosen, read fresh before every scan.
const char* const presetFolderKey = "DefPresetFP";
} // namespace

// The chooser was built with its title and start folder already, so both are unused here; onResult
// gets whatever the chooser returns, and folderChosen treats an empty path as a cancel.
TopToolbar::FileDialogLauncher TopToolbar::defaultFileDialogLauncher()
{
    return [] (juce::FileChooser& chooser, const juce::String&, const juce::File&, int flags, std::function<void (const juce::File&)> onResult)
    {
        chooser.launchAsync (flags, [onResult = std::move (onResult)] (const juce::FileChooser& c)
                             { onResult (c.getResult()); });
    };
}

//==============================================================================
TopToolbar::SettingsMenu::SettingsMenu (juce::AudioProcessorValueTreeState& tree,
                                        juce::ApplicationProperties& props,
                                        juce::String& folder,
                                        juce::Array<juce::File>& files,
                                        const juce::String& extension)
    : openLinkFn ([] (const juce::URL& url) { url.launchInDefaultBrowser(); }),
      parameterTree (tree),
      presetFolder (folder),
      presetFiles (files),
      properties (props),
      presetExtension (extension)
{
}

TopToolbar::SettingsMenu::~SettingsMenu() = default;

void TopToolbar::SettingsMenu::mouseMove (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TopToolbar::SettingsMenu::paint (juce::Graphics&) {}
void TopToolbar::SettingsMenu::resized() {}

const std::array<TopToolbar::SettingsMenu::Link, 3>& TopToolbar::SettingsMenu::getLinks()
{
    // Reserved example addresses: this build names no real site.
    static const std::array<Link, 3> links { {
        { "quarnel.example", "https://quarnel.example/" },
        { "Community Chat", "https://chat.quarnel.example/invite" },
        { "Support Docs", "https://quarnel.example/support" },
    } };
    return links;
}

// buildMenuFn, when set, replaces the whole menu. Otherwise each item captures a SafePointer, so
// an item chosen after this component is deleted does nothing. The Tooltips item appears only with
// tooltipSwitchFn and is ticked by tooltipsEnabled; addMenuItemsFn appends its items last.
juce::PopupMenu TopToolbar::SettingsMenu::buildSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    if (buildMenuFn)
    {
        buildMenuFn (menu);
        return menu;
    }

    const juce::Component::SafePointer<SettingsMenu> safeThis (this);

    menu.addSectionHeader ("GENERAL");
    for (auto& link : getLinks())
    {
        const juce::URL url (link.address);
        menu.addItem (link.text, [safeThis, url]
                      {
                          if (safeThis != nullptr && safeThis->openLinkFn)
                              safeThis->openLinkFn (url);
                      });
    }

    menu.addSectionHeader ("USER PREFERENCES");
    menu.addItem ("Set Presets Folder Path", [safeThis]
                  {
                      if (safeThis != nullptr)
                          safeThis->chooseFolder();
                  });

    if (tooltipSwitchFn)
        menu.addItem ("Tooltips", true, tooltipsEnabled, [safeThis]
                      {
                          if (safeThis != nullptr)
                              safeThis->switchTooltips();
                      });

    if (addMenuItemsFn)
        addMenuItemsFn (menu);

    return menu;
}

void TopToolbar::SettingsMenu::showSettingsMenu()
{
    // The deletion check dismisses the open menu when this component is deleted first.
    buildSettingsMenu().showMenuAsync (juce::PopupMenu::Options()
                                           .withTargetComponent (this)
                                           .withDeletionCheck (*this));
}

void TopToolbar::SettingsMenu::chooseFolder()
{
    const juce::String title ("Select Presets File Path");
    const auto start = juce::File::isAbsolutePath (presetFolder) ? juce::File (presetFolder) : juce::File();
    // Kept in a member because the asynchronous dialog outlives this call; it starts in the
    // current folder only when that is an absolute path.
    folderChooser = std::make_unique<juce::FileChooser> (title, start, juce::String(), true, false);

    const juce::Component::SafePointer<SettingsMenu> safeThis (this);
    launchFileDialogFn (*folderChooser, title, start,
                        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                        [safeThis] (const juce::File& result)
                        {
                            if (safeThis != nullptr)
                                safeThis->folderChosen (result);
                        });
}

// The path is stored without a trailing separator; nothing is rescanned here, because the preset
// menu rescans each time it opens.
void TopToolbar::SettingsMenu::folderChosen (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return;

    presetFolder = folder.getFullPathName();
    QRNApplicationProperties::writeSharedValue (properties, presetFolderKey, presetFolder);
}

void TopToolbar::SettingsMenu::switchTooltips()
{
    tooltipsEnabled = ! tooltipsEnabled;

    if (tooltipSwitchFn)
        tooltipSwitchFn (tooltipsEnabled);
}

//==============================================================================
TopToolbar::TopToolbar (juce::AudioProcessorValueTreeState& tree,
                        juce::ApplicationProperties& props,
                        const juce::String& name,
                        const juce::String& notes,
                        bool customGraphics)
    : productName (name),
      presetExtension (name.trim().removeCharacters (" ").toLowerCase() + "patch"),
      settingsMenu (tree, props, presetFolder, presetFiles, presetExtension),
      loadPreset (tree, props, presetFolder, presetFiles, presetExtension),
      saveAs (tree, props, presetFolder, presetFiles, presetExtension),
      save (tree, props, presetFolder, presetFiles, presetExtension),
      properties (props),
      patchNotesText (notes),
      parameterTree (tree),
      hasCustomGraphics (customGraphics)
{
    // All five parts are shown and owned by the toolbar; resized places them.
    for (auto* c : std::initializer_list<juce::Component*> { &settingsMenu, &loadPreset, &saveAs, &save, &presetNameLabel })
    {
        c->setVisible (true);
        addChildComponent (c);
    }

    // Clicks on the label fall through to the toolbar beneath it.
    presetNameLabel.setInterceptsMouseClicks (false, false);

    if (! hasCustomGraphics)
    {
        presetNameLabel.setFont (juce::Font (13.0f, juce::Font::plain));
        presetNameLabel.setJustificationType (juce::Justification::centred);
    }

    if (patchNotesText.isNotEmpty())
    {
        const juce::Component::SafePointer<TopToolbar> safeThis (this);
        // Set only when there are notes; the SafePointer keeps a late call from reaching a deleted
        // toolbar.
        settingsMenu.patchNotesFn = [safeThis]
        {
            if (safeThis != nullptr)
                PatchNotes::showFor (*safeThis, safeThis->patchNotesText);
        };
    }

    // Fills presetFiles and lastScan before the first menu or button uses them.
    getPresetFiles();
}

// Passes each change broadcast on to followCurrentStateTree, so a restore that replaces the
// processor's tree rebinds the toolbar.
class TopToolbar::RestoreFollower : public ChangeListenerRAII
{
public:
    explicit RestoreFollower (TopToolbar& t) : toolbar (t) {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override { toolbar.followCurrentStateTree(); }

private:
    TopToolbar& toolbar;
};

TopToolbar::~TopToolbar()
{
    // The follower goes first so that no broadcast reaches a toolbar being torn down; the
    // callbacks, which capture this, are cleared last.
    restoreFollower.reset();

    // An open alert refers to this toolbar (it is centred on it): it goes first.
    if (alertWindow != nullptr)
    {
        alertWindow->exitModalState (0);
        alertWindow.reset();
    }

    stateCallbacks.clear();
}

void TopToolbar::mouseMove (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TopToolbar::paint (juce::Graphics& g)
{
    if (hasCustomGraphics)
        return;

    // The default look only outlines the label; custom graphics draw nothing here.
    g.setColour (juce::Colours::white);
    g.drawRect (presetNameLabel.getBounds().toFloat(), 1.0f);
}

void TopToolbar::resized()
{
    // The width is 5.5 units: the label takes 1.5, then save, save as, load and settings one each.
    // For a width of 550, u is 100, the label spans 0 to 150 and the buttons start at 150, 250,
    // 350 and 450.
    const auto u = getWidth() / 5.5;
    presetNameLabel.setBounds (0, 0, (int) (1.5 * u), getHeight());

    auto x = presetNameLabel.getRight();
    for (auto* c : std::initializer_list<juce::Component*> { &save, &saveAs, &loadPreset, &settingsMenu })
    {
        c->setBounds (x, 0, (int) u, getHeight());
        x = c->getRight();
    }
}

//==============================================================================
void TopToolbar::writePresetProperties (const juce::String& name, const juce::String& path)
{
    // The host may save the state on another thread meanwhile.
    const juce::ScopedLock lock (getStateLock());
    stateTree.setProperty (presetNameId, name, nullptr);
    stateTree.setProperty (presetLocationId, path, nullptr);
}

// Without a bound tree only the label changes; with one, the label follows through the name
// callback, and currentPresetFile is left to the caller.
void TopToolbar::setPresetNameAndFile (const juce::String& name, const juce::File& file)
{
    if (! stateTree.isValid())
    {
        presetNameLabel.setText (name, juce::sendNotificationSync);
        return;
    }

    writePresetProperties (name, file.getFullPathName());
}

void TopToolbar::setPresetNameAndFileTree (juce::ValueTree tree)
{
    // The old tree's callbacks go before the tree is swapped, so none of them fires for a tree no
    // longer bound.
    stateCallbacks.clear();
    stateTree = tree;

    if (! stateTree.isValid())
        return;

    // Nothing of an earlier tree stays: the label and the file Save writes are the new tree's.
    currentPresetFile = juce::File();
    presetNameLabel.setText (defaultPresetName, juce::sendNotificationSync);

    {
        const juce::ScopedLock lock (getStateLock());
        // Properties are added only when missing, so a name and path saved with a project survive
        // the rebind.
        if (! stateTree.hasProperty (presetNameId))
            stateTree.setProperty (presetNameId, defaultPresetName, nullptr);
        if (! stateTree.hasProperty (presetLocationId))
            stateTree.setProperty (presetLocationId, juce::var(), nullptr);
    }

    stateCallbacks.add (new ValueTreeCallback<juce::var> (stateTree, presetLocationId, [this] (juce::var value)
    {
        // The path comes from saved projects and preset files: only an absolute path
        // of an existing file is taken, and Save checks it again before writing.
        const auto path = value.toString();
        if (! juce::File::isAbsolutePath (path))
            return;

        const juce::File file (path);
        if (file.existsAsFile())
            currentPresetFile = file;
    }));

    stateCallbacks.add (new ValueTreeCallback<juce::var> (stateTree, presetNameId, [this] (juce::var value)
    {
        // An empty name leaves the label as it is.
        const auto text = value.toString();
        if (text.isNotEmpty())
            presetNameLabel.setText (text, juce::sendNotificationSync);
    }));
}

//==============================================================================
juce::String TopToolbar::getScanPattern() const
{
    // For a product "My Synth" the extension is "mysynthpatch" and the pattern is
    // "*xml,*mysynthpatch"; the patterns hold no dot, so any name merely ending in those letters
    // also matches.
    return "*xml,*" + presetExtension;
}

juce::String TopToolbar::getAcceptedTags()
{
    // The comma-separated tags under saveDataTagIdt; with no common settings the result is empty,
    // which splits into a single empty piece.
    if (auto* common = properties.getCommonSettings (true))
        return common->getValue (saveDataTagIdt.toString());

    return {};
}

bool TopToolbar::isWritablePreset (const juce::File& file) const
{
    // Only the product's own extension counts, never a legacy .xml file, and only a regular file
    // the effective user may write.
    return file.getFileName().isNotEmpty()
        && file.getFileExtension() == "." + presetExtension
        && PresetFiles::isRegularFile (file)
        && PresetFiles::userMayWrite (file);
}

// Returns the folder, created when needed, or an empty File with failure set; createFolder's
// message begins with the path, so the result reads "The presets folder <path> could not be
// created…".
juce::File TopToolbar::preparePresetFolder (juce::String& failure)
{
    if (! juce::File::isAbsolutePath (presetFolder))
    {
        failure = "No presets folder is set.";
        return {};
    }

    const juce::File folder (presetFolder);
    const auto created = PresetFiles::createFolder (folder);
    if (created.wasOk())
        return folder;

    failure = "The presets folder " + created.getErrorMessage();
    return {};
}

void TopToolbar::getPresetFiles()
{
    // Without user settings nothing changes, and the earlier lists stay.
    if (properties.getUserSettings() == nullptr)
        return;

    // Read fresh: another instance may have chosen a folder since.
    const auto stored = QRNApplicationProperties::readSharedValue (properties, presetFolderKey);

    if (stored.isNotEmpty())
    {
        presetFolder = stored;
    }
    else
    {
        // The default folder gets a trailing separator and is stored at once, so every later scan
        // reads the same value.
        presetFolder = PresetFiles::getDefaultFolder (productName).getFullPathName() + juce::File::getSeparatorString();
        QRNApplicationProperties::writeSharedValue (properties, presetFolderKey, presetFolder);
    }

    // lastScan keeps the folder tree for the menu; presetFiles, the flat list the four buttons
    // share by reference, is its allPresets. A stored path that is not absolute yields an empty
    // scan.
    lastScan = juce::File::isAbsolutePath (presetFolder) ? PresetFiles::scan (juce::File (presetFolder), getScanPattern())
                                                         : PresetFiles::ScanResult {};
    presetFiles = lastScan.allPresets;
}

void TopToolbar::addPresetItems (juce::PopupMenu& menu, const PresetFiles::Folder& folder)
{
    const juce::Component::SafePointer<TopToolbar> safeThis (this);

    for (auto& file : folder.presets)
        menu.addItem (file.getFileNameWithoutExtension(), [safeThis, file]
                      {
                          if (safeThis != nullptr)
                              safeThis->loadPresetFile (file);
                      });
}

// Built recursively in scan order: each sub-folder becomes an enabled submenu, empty ones
// included, followed by this folder's own presets.
void TopToolbar::addFolderToMenu (juce::PopupMenu& menu, const PresetFiles::Folder& folder)
{
    for (auto& sub : folder.subFolders)
    {
        juce::PopupMenu subMenu;
        addFolderToMenu (subMenu, sub);
        menu.addSubMenu (sub.folder.getFileName(), subMenu, true);
    }

    addPresetItems (menu, folder);
}

juce::PopupMenu TopToolbar::buildPresetMenu()
{
    // Rescanned on every opening, so files added meanwhile show up; with none anywhere the menu
    // holds one disabled item.
    getPresetFiles();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    if (presetFiles.isEmpty())
        menu.addItem ("No Presets Found", false, false, nullptr);
    else
        addFolderToMenu (menu, lastScan.root);

    return menu;
}

void TopToolbar::showPresetDropdown()
{
    buildPresetMenu().showMenuAsync (juce::PopupMenu::Options()
                                         .withTargetComponent (&presetNameLabel)
                                         .withDeletionCheck (*this));
}

//==============================================================================
void TopToolbar::showAlert (const juce::String& title,
                            const juce::String& message,
                            const juce::StringArray& buttons,
                            std::function<void (int)> onAnswer)
{
    // One alert at a time: an open one is ended with result 0 before a new one replaces it.
    if (alertWindow != nullptr)
        alertWindow->exitModalState (0);

    alertWindow = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, this);
    alertMessage = message;

    // Return codes: the first button gives 1, the second 0, any later one its index; for { "Okay",
    // "Cancel" }, Okay gives 1 and Cancel 0.
    for (int i = 0; i < buttons.size(); ++i)
        alertWindow->addButton (buttons[i], i == 0 ? 1 : (i == 1 ? 0 : i));

    auto* action = new ModalComponentAction();
    const juce::Component::SafePointer<TopToolbar> safeThis (this);
    auto* shown = alertWindow.get();

    action->modalStateFinishedFn = [safeThis, shown, onAnswer = std::move (onAnswer)] (int result)
    {
        if (safeThis == nullptr)
            return;

        // The answered alert goes now, before the answer perhaps opens the next one.
        std::unique_ptr<juce::AlertWindow> finished;
        // Only the alert that was answered is released, so a newer alert opened meanwhile stays.
        if (safeThis->alertWindow.get() == shown)
            finished = std::move (safeThis->alertWindow);

        if (onAnswer)
            onAnswer (result);
    };

    // The unique pointer owns the window, so it is not deleted on dismissal.
    alertWindow->enterModalState (true, action, false);
}

void TopToolbar::showInvalidSaveData()
{
    showAlert ("Invalid Save Data", "Save data could not be read!", { "Okay" }, nullptr);
}

// Checks run from cheap to costly: "a.txt" is ignored, a missing file is ignored, a FIFO named
// "a.xml" is invalid, and a regular "a.xml" is legacy and left unread here for the user to decide
// on.
TopToolbar::LoadResult TopToolbar::tryLoadPresetFile (const juce::File& file)
{
    const auto extension = file.getFileExtension();
    const auto isLegacy = extension == ".xml";

    if (! isLegacy && extension != "." + presetExtension)
        return LoadResult::ignored;

    if (! file.existsAsFile() || file.getFileName().isEmpty())
        return LoadResult::ignored;

    // A FIFO, a device or a socket is never opened.
    if (! PresetFiles::isRegularFile (file))
        return LoadResult::invalid;

    if (isLegacy)
        return LoadResult::legacy;

    const auto bytes = PresetFiles::readFile (file);

    // The restore runs only after the root tag has been accepted.
    if (! isAcceptedSaveData (bytes) || ! restoreFromFile (file, bytes))
        return LoadResult::invalid;

    return LoadResult::loaded;
}

bool TopToolbar::isAcceptedSaveData (const juce::MemoryBlock& bytes)
{
    const auto xml = PresetFiles::parseSaveData (bytes);
    return xml != nullptr && PresetFiles::tagIsAccepted (getAcceptedTags(), xml->getTagName());
}

void TopToolbar::loadPresetFile (const juce::File& file)
{
    // Ignored and loaded need no message: an ignored file is not a preset at all.
    switch (tryLoadPresetFile (file))
    {
        case LoadResult::legacy:
        {
            const juce::Component::SafePointer<TopToolbar> safeThis (this);
            showAlert ("Old File Format",
                       "This file type is an old format and possibly invalid. Would you like to resave the file with "
                       "the appropriate extension and attempt to load it?",
                       { "Okay", "Cancel" },
                       [safeThis, file] (int result)
                       {
                           if (safeThis != nullptr && result == 1)
                               safeThis->convertLegacyFile (file);
                       });
            return;
        }

        case LoadResult::invalid:
            showInvalidSaveData();
            return;

        case LoadResult::ignored:
        case LoadResult::loaded:
            return;
    }
}

bool TopToolbar::restoreFromFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    bool restored = false;

    if (setStateFn)
    {
        // The hook gets the bytes as read, in binary or text form.
        restored = setStateFn (bytes.getData(), (int) bytes.getSize());
    }
    else if (auto xml = PresetFiles::parseSaveData (bytes))
    {
        // Without a state hook only the parameter tree can be restored.
        if (xml->getTagName().equalsIgnoreCase (parameterTree.state.getType().toString()))
        {
            parameterTree.replaceState (juce::ValueTree::fromXml (*xml));
            restored = true;
        }
    }

    if (restored)
        followLoadedPreset (file);

    return restored;
}

void TopToolbar::followLoadedPreset (const juce::File& file)
{
    // The restore replaced the processor's tree: name and path go into the new one
    // (not the path stored inside the file, which may name any file), and the
    // toolbar follows that tree from now on.
    if (getStateTreeFn)
    {
        juce::ValueTree current;
        {
            const juce::ScopedLock lock (getStateLock());
            current = getStateTreeFn();
        }

        // The name and path go into the new tree before the rebind, so setPresetNameAndFileTree
        // finds them and does not set the defaults.
        if (current.isValid() && current != stateTree)
        {
            stateCallbacks.clear();
            stateTree = current;
            writePresetProperties (file.getFileNameWithoutExtension(), file.getFullPathName());
            setPresetNameAndFileTree (current);
        }
    }

    setPresetNameAndFile (file.getFileNameWithoutExtension(), file);
    // Set directly instead of through the location callback.
    currentPresetFile = file;
}

// Results: invalid when the file is unreadable, its tag is rejected or the converted preset fails
// to restore; ignored with failure set when nothing could be written; loaded, with failure set
// when the old file remains. "Pad.xml" becomes "Pad.<extension>", or "Pad (2).<extension>" when
// that name is taken.
TopToolbar::LoadResult TopToolbar::tryConvertLegacyFile (const juce::File& xmlFile, juce::String& failure)
{
    const auto bytes = PresetFiles::readFile (xmlFile);
    const auto xml = PresetFiles::parseSaveData (bytes);
    const auto tags = getAcceptedTags();

    // The tag is checked before anything is written.
    if (xml == nullptr || ! PresetFiles::tagIsAccepted (tags, xml->getTagName()))
        return LoadResult::invalid;

    const auto converted = PresetFiles::convertLegacySaveData (bytes, *xml, tags, parameterTree.state.getType().toString());

    // Never over an existing preset, even one that appears meanwhile.
    juce::String writeFailure;
    const auto target = PresetFiles::writeUnderFreeName (xmlFile.withFileExtension (presetExtension), converted, writeFailure);
    if (target == juce::File())
    {
        failure = writeFailure;
        return LoadResult::ignored;
    }

    if (! restoreFromFile (target, converted))
    {
        // A converted file that does not load is not left among the presets.
        target.deleteFile();
        return LoadResult::invalid;
    }

    // The old file counts as removed only when the delete reports success and the file is really
    // gone.
    if (! xmlFile.deleteFile() || xmlFile.exists())
        failure = "The old file could not be removed. It is still at " + xmlFile.getFullPathName();

    return LoadResult::loaded;
}

void TopToolbar::convertLegacyFile (const juce::File& xmlFile)
{
    juce::String failure;
    const auto result = tryConvertLegacyFile (xmlFile, failure);

    // Ignored with no failure, such as a file that vanished before it was read, shows nothing.
    if (result == LoadResult::invalid)
        showInvalidSaveData();
    else if (result == LoadResult::loaded && failure.isNotEmpty())
        showAlert ("Old file could not be removed", "The preset was converted and loaded. " + failure, { "Okay" }, nullptr);
    else if (failure.isNotEmpty())
        showAlert ("Preset could not be converted",
                   failure + "\n" + xmlFile.getFullPathName() + " was left as it is.",
                   { "Okay" },
                   nullptr);
}

void TopToolbar::followRestoresFrom (juce::ChangeBroadcaster& broadcaster)
{
    // Made on first use; each call adds another broadcaster to the same follower.
    if (restoreFollower == nullptr)
        restoreFollower = std::make_unique<RestoreFollower> (*this);

    restoreFollower->addAsChangeListenerTo (broadcaster);
}

void TopToolbar::followCurrentStateTree()
{
    if (! getStateTreeFn)
        return;

    juce::ValueTree current;
    {
        // The lock is held only while the tree is fetched; the rebind happens after it.
        const juce::ScopedLock lock (getStateLock());
        current = getStateTreeFn();
    }

    if (current.isValid() && current != stateTree)
        setPresetNameAndFileTree (current);
}

TopToolbar::WriteResult TopToolbar::writePreset (juce::File target, bool overwrite)
{
    // The previous file, label and path are kept so that a failed save leaves everything as it
    // was.
    const auto previousFile = currentPresetFile;
    juce::String previousName, previousPath;
    juce::MemoryBlock state;

    {
        // Held until the state is captured, so that a restore on another thread cannot
        // come between the name going into the tree and the capture of that tree.
        const juce::ScopedLock lock (getStateLock());

        // The host may have restored a state (a new tree) since the toolbar was bound:
        // the name and path must go into the tree that is saved.
        followCurrentStateTree();

        previousName = presetNameLabel.getText();
        previousPath = stateTree.isValid() ? stateTree.getProperty (presetLocationId).toString() : juce::String();

        // Name and path go into the state before it is captured.
        setPresetNameAndFile (target.getFileNameWithoutExtension(), target);

        // Without getStateFn the state stays empty, and writeFile then refuses with "There was no
        // state to write."
        if (getStateFn)
            getStateFn (state);
    }

    // Reported saved only when Load would take the file as it lies on disk.
    bool exists = false;
    // The read-back check means a file whose root tag Load would reject is never put in place.
    const auto result = PresetFiles::writeFile (target, state, overwrite, &exists,
                                                [this] (const juce::MemoryBlock& bytes) { return isAcceptedSaveData (bytes); });

    if (result.wasOk())
    {
        currentPresetFile = target;
        return WriteResult::written;
    }

    // The old name and path go back into the tree, so a later capture does not record a save that
    // failed.
    if (stateTree.isValid())
        writePresetProperties (previousName, previousPath);
    presetNameLabel.setText (previousName, juce::sendNotificationSync);
    currentPresetFile = previousFile;

    // A name that is taken returns without an alert, so the choice of what to do next stays with
    // the caller.
    if (exists)
        return WriteResult::exists;

    showAlert ("Preset could not be saved", result.getErrorMessage(), { "Okay" }, nullptr);
    return WriteResult::failed;
}
} // namespace qrn
