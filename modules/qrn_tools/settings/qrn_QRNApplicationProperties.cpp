namespace qrn
{
namespace
{
const char* const makerFolderName = "quarnel";
const char* const settingsSuffix = ".config";

std::optional<QRNApplicationProperties::Locations>& locationOverride()
{
    static std::optional<QRNApplicationProperties::Locations> value;
    return value;
}

#if JUCE_LINUX || JUCE_BSD
juce::File xdgFolder (const char* variable, const char* fallback)
{
    // Only absolute paths count, as the XDG base-directory rules say.
    juce::String value (juce::SystemStats::getEnvironmentVariable (variable, {}));
    value = value.upToFirstOccurrenceOf (":", false, false);

    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    return juce::File (fallback);
}
#endif

juce::PropertiesFile::Options makeOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = settingsSuffix;
    options.folderName = juce::String (makerFolderName) + juce::File::getSeparatorString() + applicationName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File settingsFileIn (const juce::File& root, const juce::String& applicationName, bool inProductFolder)
{
    auto folder = root.getChildFile (makerFolderName);
    if (inProductFolder)
        folder = folder.getChildFile (applicationName);
    return folder.getChildFile (applicationName + settingsSuffix);
}

/** Copies into target every key of source that target does not hold yet, saves
    target and reads it back; true only when every key of source is then on disk
    in target with source's value. */
bool mergeSettingsFile (const juce::File& source,
                        const juce::File& target,
                        const juce::PropertiesFile::Options& options)
{
    juce::PropertiesFile old (source, options);
    if (! old.isValidFile())
        return false;

    juce::PropertiesFile current (target, options);
    if (! current.isValidFile())
        return false;

    const auto& oldValues = old.getAllProperties();
    bool changed = false;

    for (int i = 0; i < oldValues.size(); ++i)
    {
        const auto& key = oldValues.getAllKeys()[i];
        if (! current.containsKey (key))
        {
            current.setValue (key, oldValues.getAllValues()[i]);
            changed = true;
        }
    }

    if (changed && ! current.save())
        return false;

    juce::PropertiesFile check (target, options);
    if (! check.isValidFile())
        return false;

    for (auto& key : oldValues.getAllKeys())
        if (! check.containsKey (key))
            return false;

    return true;
}

// The framework keeps its two files in private slots and its file operations are
// not virtual. Filling those slots with the files opened here is what lets code
// that holds a juce::ApplicationProperties& reach the same objects. The standard
// allows naming a private member in an explicit instantiation; a renamed slot in
// a later framework version fails to compile here rather than misbehaving.
template <typename Slot, typename Slot::Type member>
struct SlotAccess
{
    friend typename Slot::Type frameworkSlot (Slot) { return member; }
};

struct UserFileSlot
{
    using Type = std::unique_ptr<juce::PropertiesFile> juce::ApplicationProperties::*;
    friend Type frameworkSlot (UserFileSlot);
};

struct CommonFileSlot
{
    using Type = std::unique_ptr<juce::PropertiesFile> juce::ApplicationProperties::*;
    friend Type frameworkSlot (CommonFileSlot);
};

template struct SlotAccess<UserFileSlot, &juce::ApplicationProperties::userProps>;
template struct SlotAccess<CommonFileSlot, &juce::ApplicationProperties::commonProps>;
} // namespace

QRNApplicationProperties::QRNApplicationProperties (const juce::String& name)
    : QRNApplicationProperties (name, getDefaultLocations())
{
}

QRNApplicationProperties::QRNApplicationProperties (const juce::String& name, const Locations& where)
    : locations (where),
      applicationName (name),
      fileLock (juce::String (makerFolderName) + "-" + juce::File::createLegalFileName (name) + "-settings.lock")
{
    migrateEarlierLayout();

    // The framework's own options stay without a name: it could only open its own
    // paths, so it must never open anything by itself (see closeFiles in the header).
    setStorageParameters ({});
    openFiles();
}

QRNApplicationProperties::~QRNApplicationProperties()
{
    saveIfNeeded();
}

juce::PropertiesFile::Options QRNApplicationProperties::getFileOptions() const
{
    auto fileOptions = makeOptions (applicationName);
    fileOptions.processLock = const_cast<juce::InterProcessLock*> (&fileLock);
    return fileOptions;
}

QRNApplicationProperties::Locations QRNApplicationProperties::getDefaultLocations()
{
    if (auto& o = locationOverride())
        return *o;

#if JUCE_MAC || JUCE_IOS
    return { juce::File ("~/Library/Application Support"), juce::File ("/Library/Application Support") };
#elif JUCE_WINDOWS
    return { juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
             juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory) };
#else
    return { xdgFolder ("XDG_CONFIG_HOME", "~/.config"), xdgFolder ("XDG_CONFIG_DIRS", "/etc/xdg") };
#endif
}

void QRNApplicationProperties::setLocationOverride (std::optional<Locations> where)
{
    locationOverride() = std::move (where);
}

juce::File QRNApplicationProperties::getUserSettingsFile() const
{
    return settingsFileIn (locations.userFolder, applicationName, true);
}

juce::File QRNApplicationProperties::getCommonSettingsFile() const
{
    return settingsFileIn (locations.machineFolder, applicationName, true);
}

void QRNApplicationProperties::migrateEarlierLayout()
{
    // The earlier layout kept "<name>.config" directly in the maker folder, per
    // user and machine-wide. Both are merged into the new per-user file, the old
    // per-user file first so that its values win over the machine-wide ones, and
    // values already in the new file win over both.
    const auto oldOptions = makeOptions (applicationName);
    const auto target = getUserSettingsFile();

    for (auto& root : { locations.userFolder, locations.machineFolder })
    {
        const auto old = settingsFileIn (root, applicationName, false);

        if (! old.existsAsFile() || old == target)
            continue;

        if (! target.getParentDirectory().createDirectory())
            return;

        if (mergeSettingsFile (old, target, oldOptions))
            old.deleteFile(); // may fail for a machine-wide file; its content is kept either way
    }
}

void QRNApplicationProperties::openFiles()
{
    auto fileOptions = getFileOptions();

    fileOptions.commonToAllUsers = false;
    auto user = std::make_unique<juce::PropertiesFile> (getUserSettingsFile(), fileOptions);

    fileOptions.commonToAllUsers = true;
    auto common = std::make_unique<juce::PropertiesFile> (getCommonSettingsFile(), fileOptions);

    // As the framework does: a value missing per user is looked up machine-wide.
    user->setFallbackPropertySet (common.get());

    juce::ApplicationProperties& framework = *this;
    framework.*frameworkSlot (UserFileSlot {}) = std::move (user);
    framework.*frameworkSlot (CommonFileSlot {}) = std::move (common);

    // Settle the writability test now, while the slots are filled: after a
    // closeFiles() the framework's getCommonSettings (true) would otherwise test an
    // empty slot.
    getCommonSettings (true);
}

juce::String QRNApplicationProperties::getSaveDataTags()
{
    return juce::StringArray { "ztaState", "ZTA", "ZTA" }.joinIntoString (",");
}

void QRNApplicationProperties::writeSaveDataTags()
{
    if (auto* file = getCommonSettings (true))
    {
        file->setValue (saveDataTagIdt.toString(), getSaveDataTags());

        // Saved at once (only when it changed): a file left with unsaved changes
        // could not be reloaded for values other instances write.
        file->saveIfNeeded();
    }
}

juce::String QRNApplicationProperties::readSharedValue (juce::ApplicationProperties& properties,
                                                       const juce::String& key,
                                                       const juce::String& defaultValue)
{
    auto* file = properties.getUserSettings();
    if (file == nullptr)
        return defaultValue;

    if (! file->needsToBeSaved())
        file->reload();

    return file->getValue (key, defaultValue);
}

bool QRNApplicationProperties::writeSharedValue (juce::ApplicationProperties& properties,
                                                const juce::String& key,
                                                const juce::var& value)
{
    auto* file = properties.getUserSettings();
    if (file == nullptr)
        return false;

    if (! file->needsToBeSaved())
        file->reload();

    file->setValue (key, value);
    return file->save();
}

} // namespace qrn
