#pragma once

namespace qrn
{
/**
    The strip along the top of the editor: the current preset's name and the
    preset, Save, Save As, Load and Settings actions.

    TopToolbar keeps the preset state: the presets folder and its scan, the
    current preset file, the binding to the processor's "PluginState" tree, and
    the hooks through which preset bytes reach and leave the processor. Its four
    placeholder components carry no clicks; the settings one holds the settings
    menu's state and hooks.

    Preset files are the user's own: a preset is written only through a checked
    temporary file and a rename, Save writes only a regular preset file, a load
    changes the name, the file and the state only when the processor took the
    bytes, and every failure is reported and leaves things as they were.

    Every asynchronous answer (menus, alerts, file dialogs) checks that the
    toolbar still exists; the destructor closes an alert of its own that is still
    open. Message thread only.

    What the owner sets after construction:
      - setStateFn: restores the state from bytes, true when it did;
      - getStateFn: fills a block with the state;
      - getStateTreeFn: the processor's current "PluginState" tree (a restore
        replaces it), and stateTreeLock, the lock under which the processor's
        tree is read and written;
      - then setPresetNameAndFileTree (getStateTreeFn()), and followRestoresFrom
        with the processor's restore broadcaster, so that the name and the file
        follow every restore of the state.
*/
class TopToolbar : public juce::Component
{
public:
    /** Starts a file dialog (chooser, its title, the folder it starts in, the browser
        flags); onResult gets the chosen file, or an empty file when the dialog was
        cancelled. The default launches the dialog asynchronously; tests replace it
        and answer at once. */
    using FileDialogLauncher = std::function<void (juce::FileChooser&, const juce::String& title, const juce::File& startFolder,
                                                   int flags, std::function<void (const juce::File&)> onResult)>;

    static FileDialogLauncher defaultFileDialogLauncher();

    /** The settings menu's state and hooks; as a component, a click-transparent
        placeholder that draws nothing. */
    class SettingsMenu : public juce::Component
    {
    public:
        SettingsMenu (juce::AudioProcessorValueTreeState& parameterTree,
                      juce::ApplicationProperties& properties,
                      juce::String& presetFolder,
                      juce::Array<juce::File>& presetFiles,
                      const juce::String& presetExtension);
        ~SettingsMenu() override;

        void mouseMove (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        /** Builds the menu and shows it asynchronously at this component. */
        void showSettingsMenu();

        /** The menu showSettingsMenu shows. */
        juce::PopupMenu buildSettingsMenu();

        /** "Set Presets Folder Path": asks for a folder. */
        void chooseFolder();

        /** The folder dialog's answer: a non-empty folder becomes the presets folder and is stored under "DefPresetFP". */
        void folderChosen (const juce::File& folder);

        /** "Tooltips": inverts the switch and passes it on. */
        void switchTooltips();

        /** One web link of the menu. */
        struct Link
        {
            const char* text;
            const char* address;
        };

        /** The menu's links, in menu order. */
        static const std::array<Link, 3>& getLinks();

        bool tooltipsEnabled = true;
        std::function<void (bool)> tooltipSwitchFn;
        std::function<void (juce::PopupMenu&)> addMenuItemsFn;
        std::function<void()> patchNotesFn;
        std::function<void (juce::PopupMenu&)> buildMenuFn;

        /** Opens a link; the default asks the framework to open the default browser. */
        std::function<void (const juce::URL&)> openLinkFn;

        juce::AudioProcessorValueTreeState& parameterTree;
        juce::String& presetFolder;
        juce::Array<juce::File>& presetFiles;
        juce::ApplicationProperties& properties;
        juce::String presetExtension;
        std::unique_ptr<juce::FileChooser> folderChooser;
        FileDialogLauncher launchFileDialogFn = defaultFileDialogLauncher();

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsMenu)
    };

    class LoadPreset : public SettingsMenu
    {
    public:
        using SettingsMenu::SettingsMenu;
        void mouseDown (const juce::MouseEvent&) override {}
    };

    class SaveAs : public SettingsMenu
    {
    public:
        using SettingsMenu::SettingsMenu;
        void mouseDown (const juce::MouseEvent&) override {}
    };

    class Save : public SettingsMenu
    {
    public:
        using SettingsMenu::SettingsMenu;
        void mouseDown (const juce::MouseEvent&) override {}
    };

    TopToolbar (juce::AudioProcessorValueTreeState& parameterTree,
                juce::ApplicationProperties& properties,
                const juce::String& productName,
                const juce::String& patchNotesText,
                bool hasCustomGraphics);
    ~TopToolbar() override;

    void mouseMove (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Records a preset's name and file: in the bound tree (the label and
        currentPresetFile follow), or on the label alone when no tree is bound. */
    void setPresetNameAndFile (const juce::String& name, const juce::File& file);

    /** Binds the toolbar to a state tree: fills in missing preset properties and
        follows the name and the file from then on (replacing an earlier binding;
        the label and the current file then show only what the new tree holds). */
    void setPresetNameAndFileTree (juce::ValueTree tree);

    /** Follows the state tree that getStateTreeFn gives whenever broadcaster tells
        of a restore (on the message thread). broadcaster must outlive the toolbar. */
    void followRestoresFrom (juce::ChangeBroadcaster& broadcaster);

    /** Binds to the processor's current tree when a restore has replaced the bound one. */
    void followCurrentStateTree();

    /** Settles presetFolder from "DefPresetFP" (or the default folder) and rescans it. */
    void getPresetFiles();

    /** The preset menu, freshly scanned. */
    juce::PopupMenu buildPresetMenu();

    /** Scans the presets folder and shows the preset menu at the preset name. */
    void showPresetDropdown();

    /** Loads one preset, or offers to convert a legacy .xml one; a file that cannot
        be loaded is reported ("Invalid Save Data") and changes nothing. */
    void loadPresetFile (const juce::File& file);

    /** What a load came to. */
    enum class LoadResult
    {
        ignored, // not a preset name, missing, a folder; or (conversion) the new file could not be written
        legacy,  // an .xml file: to be converted after asking
        loaded,  // the state took it; name, file and current preset follow
        invalid  // not a preset the state could take; nothing changed
    };

    /** loadPresetFile without its dialogs: it neither asks nor reports. */
    LoadResult tryLoadPresetFile (const juce::File& file);

    /** convertLegacyFile without its dialogs; failure receives the reason a write failed,
        or, when the converted preset was loaded, why the old file is still there. */
    LoadResult tryConvertLegacyFile (const juce::File& xmlFile, juce::String& failure);

    /** The comma-separated accepted root tags from "SaveDataAppTag". */
    juce::String getAcceptedTags();

    /** The file pattern of the scan and the menu, "*xml,*" + the preset extension. */
    juce::String getScanPattern() const;

    /** True when Save may overwrite file: a regular file (links followed) with exactly
        the preset extension, which the user may write. */
    bool isWritablePreset (const juce::File& file) const;

    /** The presets folder, created when it does not exist yet. failure receives the
        reason when it cannot be created. */
    juce::File preparePresetFolder (juce::String& failure);

    /** The Old File Format answer: converts the .xml file, loads the result and,
        only when both worked, deletes the .xml file (telling the user when it cannot). */
    void convertLegacyFile (const juce::File& xmlFile);

    /** True when bytes, as Load reads them, hold save data with an accepted root tag. */
    bool isAcceptedSaveData (const juce::MemoryBlock& bytes);

    /** What writePreset came to. */
    enum class WriteResult
    {
        written,
        exists, // overwrite was false and the file exists: nothing reported, nothing changed
        failed  // reported; the previous name, path and current file are back
    };

    /** Writes the current state to target under its name. With overwrite false an
        existing file (even one that appears meanwhile) is never replaced. The file is
        written only when its bytes, read back from disk, pass Load's check. */
    WriteResult writePreset (juce::File target, bool overwrite);

    /** Shows an alert of the toolbar's own (one at a time; a new one replaces an open
        one). buttons: texts of the buttons, the first answering 1, the next 0, then 2... */
    void showAlert (const juce::String& title,
                    const juce::String& message,
                    const juce::StringArray& buttons,
                    std::function<void (int)> onAnswer);

    juce::String productName;
    juce::String presetFolder;
    juce::String presetExtension;
    juce::Label presetNameLabel { "presentName", "No Preset" };
    SettingsMenu settingsMenu;
    LoadPreset loadPreset;
    SaveAs saveAs;
    Save save;
    juce::File currentPresetFile;
    juce::Array<juce::File> presetFiles;
    juce::ApplicationProperties& properties;
    juce::String patchNotesText;
    juce::AudioProcessorValueTreeState& parameterTree;
    juce::ValueTree stateTree;
    juce::OwnedArray<ValueTreeCallbackUtility::ValueTreeCallbackBase> stateCallbacks;
    bool hasCustomGraphics = false;

    std::function<bool (const void*, int)> setStateFn;
    std::function<void (juce::MemoryBlock&)> getStateFn;
    std::function<juce::ValueTree()> getStateTreeFn;
    juce::CriticalSection* stateTreeLock = nullptr;

    /** The scan behind presetFiles, as the menu shows it. */
    PresetFiles::ScanResult lastScan;

    /** The toolbar's open alert, if any, and the message it shows. */
    std::unique_ptr<juce::AlertWindow> alertWindow;
    juce::String alertMessage;

protected:
    /** Loads a file whose extension and tag were checked. True when the state took it. */
    bool restoreFromFile (const juce::File& file, const juce::MemoryBlock& bytes);

    /** After a load: binds to the processor's current tree and records name and file there. */
    void followLoadedPreset (const juce::File& file);

    /** Writes both preset properties into the bound tree under the state lock. */
    void writePresetProperties (const juce::String& name, const juce::String& path);

    void addFolderToMenu (juce::PopupMenu& menu, const PresetFiles::Folder& folder);
    void addPresetItems (juce::PopupMenu& menu, const PresetFiles::Folder& folder);
    void showInvalidSaveData();

    juce::CriticalSection ownStateLock;

    /** The lock under which the bound tree is read and written. */
    juce::CriticalSection& getStateLock() { return stateTreeLock != nullptr ? *stateTreeLock : ownStateLock; }

private:
    class RestoreFollower;
    std::unique_ptr<RestoreFollower> restoreFollower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopToolbar)
};
} // namespace qrn
