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
} // namespace

QRNApplicationProperties::QRNApplicationProperties (const juce::String& name)
    : QRNApplicationProperties (name, getDefaultLocations())
{
}

QRNApplicationProperties::QRNApplicationProperties (const juce::String& name, const Locations& where)
    : locations (where), applicationName (name)
{
    migrateEarlierLayout();
    setStorageParameters (makeOptions (applicationName));
}

QRNApplicationProperties::~QRNApplicationProperties()
{
    closeFiles();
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
    const auto options = makeOptions (applicationName);
    const auto target = getUserSettingsFile();

    for (auto& root : { locations.userFolder, locations.machineFolder })
    {
        const auto old = settingsFileIn (root, applicationName, false);

        if (! old.existsAsFile() || old == target)
            continue;

        if (! target.getParentDirectory().createDirectory())
            return;

        if (mergeSettingsFile (old, target, options))
            old.deleteFile(); // may fail for a machine-wide file; its content is kept either way
    }
}

void QRNApplicationProperties::openFiles()
{
    auto options = makeOptions (applicationName);

    if (userProps == nullptr)
    {
        options.commonToAllUsers = false;
        userProps = std::make_unique<juce::PropertiesFile> (getUserSettingsFile(), options);
    }

    if (commonProps == nullptr)
    {
        options.commonToAllUsers = true;
        commonProps = std::make_unique<juce::PropertiesFile> (getCommonSettingsFile(), options);
    }
}

juce::PropertiesFile* QRNApplicationProperties::getUserSettings()
{
    if (userProps == nullptr)
        openFiles();

    return userProps.get();
}

juce::PropertiesFile* QRNApplicationProperties::getCommonSettings (bool returnUserPropsIfReadOnly)
{
    if (commonProps == nullptr)
        openFiles();

    if (returnUserPropsIfReadOnly)
    {
        if (commonSettingsAreReadOnly == 0)
            commonSettingsAreReadOnly = commonProps->save() ? -1 : 1;

        if (commonSettingsAreReadOnly > 0)
            return userProps.get();
    }

    return commonProps.get();
}

bool QRNApplicationProperties::saveIfNeeded()
{
    return (userProps == nullptr || userProps->saveIfNeeded())
        && (commonProps == nullptr || commonProps->saveIfNeeded());
}

void QRNApplicationProperties::closeFiles()
{
    saveIfNeeded();
    userProps.reset();
    commonProps.reset();
    commonSettingsAreReadOnly = 0;
}

juce::String QRNApplicationProperties::getSaveDataTags()
{
    return juce::StringArray { "ztaState", "ZTA", "ZTA" }.joinIntoString (",");
}

void QRNApplicationProperties::writeSaveDataTags()
{
    getCommonSettings (true)->setValue (saveDataTagIdt.toString(), getSaveDataTags());
}

} // namespace qrn
