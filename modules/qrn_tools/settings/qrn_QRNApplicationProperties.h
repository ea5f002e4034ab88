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

    The class has one face only: it adds no operation of its own over the
    framework's getUserSettings / getCommonSettings / saveIfNeeded / closeFiles.
    The two files are opened in the constructor and handed to the framework's
    own file slots, so code holding a juce::ApplicationProperties& and code
    holding this class reach the same two objects. (The framework would put its
    own files elsewhere on Linux, ~/<folder> and /var/<folder>, and would open a
    second object on the same file for the two faces.) After closeFiles() the
    framework could only reopen its own paths, so closeFiles() leaves no files
    to reopen: getUserSettings() then returns nullptr. Nothing here calls it;
    the files live as long as this object.

    When the machine-wide file cannot be written, values meant for it go to the
    per-user file instead.

    Both files are read through StateXml, never by the framework's reader (unless
    code calls the framework's reload), and written by this class: every value as an attribute, so that any text reads
    back as it was stored (the framework's own save, which the framework's face
    still offers, stores a value that parses as XML as an element, and such
    elements read back as the framework's loading reads them). A save writes only
    a document that reads back with every value unchanged.

    A file at a settings path counts as absent when it cannot be read (missing,
    not permitted, a link that leads nowhere); nothing is done to it. A file whose
    content is refused (not read by StateXml with the root PROPERTIES, larger than
    settings ever are, or not a regular file) counts as absent too, and is kept:
    under the lock it is read again and, when it is still refused, renamed to
    "<name>.unreadable" beside it (or "-2", "-3" ... appended, so an earlier copy
    is never replaced); only the entry that was read is moved. A refused file is
    never saved over: while one stands there that cannot be set aside, the values
    live in memory only, and every save checks again.

    Settings files of the earlier layout, which lay directly in the "quarnel"
    folder, are merged into the per-user file on construction; an old file is
    deleted only once everything in it is safely stored in the new one.

    Every processor has one of these over the same files, and so may other
    processes. Values that instances share are therefore read and written
    through readSharedValue() / writeSharedValue(), which reload before reading
    and save right after writing. Saves, set-asides and the reload of a write
    take the settings lock: "<name>.lock" beside the file, which only its owner
    can open, locked by each object on its own (instances in one process wait
    for each other as well as processes). The wait is bounded: after three
    seconds the plug-in goes on without the lock, and saves nothing then.

    Changes made directly through the files are saved three seconds later, and
    when this object is destroyed. Each object is used on one thread at a time
    (the message thread in the plug-in); objects over the same files may act at
    the same time.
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

    /** Where the per-user and the machine-wide file are. */
    juce::File getUserSettingsFile() const;
    juce::File getCommonSettingsFile() const;

    /** The options both files are opened with (the framework's own storage
        parameters stay empty). They name no lock: the framework's lock is a
        file any local user may hold, and its wait has no end. */
    juce::PropertiesFile::Options getFileOptions() const;

    /** The root tags a saved state of this product may carry, comma-separated. */
    static juce::String getSaveDataTags();

    /** Stores getSaveDataTags() under "SaveDataAppTag" in the machine-wide file
        (the per-user file when the machine-wide one is read-only). */
    void writeSaveDataTags();

    /** A per-user value as it is on disk now: the file is reloaded first unless it
        holds changes of this object that are not saved yet. Default when the
        file cannot be had or lacks the key. */
    static juce::String readSharedValue (juce::ApplicationProperties& properties,
                                         const juce::String& key,
                                         const juce::String& defaultValue = {});

    /** Writes a per-user value and saves the file at once, after reloading it so
        that values other instances saved meanwhile are kept (all under the
        settings lock). False when the file cannot be had or could not be saved;
        a value that could not be saved is kept in memory and saved with the
        next save. */
    static bool writeSharedValue (juce::ApplicationProperties& properties,
                                  const juce::String& key,
                                  const juce::var& value);

private:
    void migrateEarlierLayout();
    void openFiles();

    Locations locations;
    juce::String applicationName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QRNApplicationProperties)
};

} // namespace qrn
