#pragma once

namespace qrn
{
/**
    The plug-in's two settings files: one per user (editor zoom, presets folder)
    and one for the whole machine (the root tags a saved state may carry).

    Both live in "quarnel/<application name>/<application name>.config" below
    the platform's settings folders:
      - macOS: ~/Library/Application Support and /Library/Application Support
      - Windows: the per-user and the machine-wide application-data folders
      - Linux: $XDG_CONFIG_HOME (default ~/.config) and the first folder of
        $XDG_CONFIG_DIRS (default /etc/xdg), which a normal user cannot write

    When the machine-wide file cannot be written, values meant for it go to the
    per-user file instead.

    Settings files of the earlier layout, which lay directly in the "quarnel"
    folder, are merged into the per-user file on construction; an old file is
    deleted only once everything in it is safely stored in the new one.

    The files are opened on first use and saved three seconds after a change,
    and when this object is destroyed. Message thread only.
*/
class QRNApplicationProperties : public juce::ApplicationProperties
{
public:
    /** The two folders below which the settings files live. */
    struct Locations
    {
        juce::File userFolder;
        juce::File machineFolder;
    };

    explicit QRNApplicationProperties (const juce::String& applicationName);
    QRNApplicationProperties (const juce::String& applicationName, const Locations& locations);
    ~QRNApplicationProperties();

    /** The settings folders of this platform, or the process-wide override when one is set. */
    static Locations getDefaultLocations();

    /** Points every object constructed afterwards at other folders (for tests and
        sandboxed hosts); an empty optional restores the platform's folders. */
    static void setLocationOverride (std::optional<Locations> locations);

    /** The per-user settings file, opened on first use. */
    juce::PropertiesFile* getUserSettings();

    /** The machine-wide settings file, opened on first use; with
        returnUserPropsIfReadOnly, the per-user file when the machine-wide one
        cannot be written (tested once by saving it, for this object's life). */
    juce::PropertiesFile* getCommonSettings (bool returnUserPropsIfReadOnly);

    /** Saves whichever file has unsaved changes; true when all saves succeeded. */
    bool saveIfNeeded();

    /** Saves pending changes and closes both files; the next use opens them again. */
    void closeFiles();

    /** Where the per-user and the machine-wide file are. */
    juce::File getUserSettingsFile() const;
    juce::File getCommonSettingsFile() const;

    /** The root tags a saved state of this product may carry, comma-separated. */
    static juce::String getSaveDataTags();

    /** Stores getSaveDataTags() under "SaveDataAppTag" in the machine-wide file
        (the per-user file when the machine-wide one is read-only). */
    void writeSaveDataTags();

private:
    void migrateEarlierLayout();
    void openFiles();

    Locations locations;
    juce::String applicationName;
    std::unique_ptr<juce::PropertiesFile> userProps, commonProps;
    int commonSettingsAreReadOnly = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QRNApplicationProperties)
};

} // namespace qrn
