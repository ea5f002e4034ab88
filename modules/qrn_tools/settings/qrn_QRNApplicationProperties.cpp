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

/** What a settings file holds, read through the shared XML reader. */
struct SettingsContent
{
    bool exists = false;
    std::unique_ptr<juce::XmlElement> xml; // nullptr for a file that is refused
};

/** Settings files are small: a larger one is refused unread. */
constexpr juce::int64 maximumSettingsFileSize = 256 * 1024;

/** True when the framework, which parses a value that looks like XML when it saves the
    file, would find nothing in it that the shared reader refuses. */
bool valueIsSafeToSave (const juce::String& value)
{
    return ! value.trimStart().startsWithChar ('<') || StateXml::parse (value) != nullptr;
}

SettingsContent readSettingsContent (const juce::File& file)
{
    SettingsContent content;
    content.exists = file.exists() || file.isSymbolicLink();
    if (! content.exists)
        return content;

    // Regular files only, and no larger than settings ever are.
    const auto bytes = PresetFiles::readFile (file);
    if (bytes.isEmpty() || (juce::int64) bytes.getSize() > maximumSettingsFileSize)
        return content;

    auto xml = StateXml::parse (bytes);
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return content;

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getFirstChildElement() == nullptr && ! valueIsSafeToSave (value->getStringAttribute ("val")))
            return content;

    content.xml = std::move (xml);
    return content;
}

/** Sets the values the file holds, as the framework's own loading does (a value that is an
    element is kept as its text). */
void setValuesFrom (const juce::XmlElement& xml, juce::PropertiesFile& file)
{
    for (auto* e : xml.getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");
        if (name.isNotEmpty())
            file.getAllProperties().set (name, e->getFirstChildElement() != nullptr
                                                   ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                   : e->getStringAttribute ("val"));
    }
}

/** Moves a refused settings file to the first free name of "<name>.unreadable",
    "<name>.unreadable-2", ...; an earlier copy is never replaced. */
bool setAside (const juce::File& file)
{
    for (int number = 1; number <= 1000; ++number)
    {
        const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable"
                                                + (number > 1 ? "-" + juce::String (number) : juce::String()));
        juce::String failure;
        const auto moved = PresetFiles::moveInto (file, aside, false, failure);
        if (moved == PresetFiles::MoveResult::moved)
            return true;
        if (moved == PresetFiles::MoveResult::failed)
            return false;
    }
    return false;
}

/** A settings file opened with the values the shared reader found in it. A refused file
    counts as absent: it is set aside when setAsideWhenRefused says so (and nullptr is
    returned when it could not be), otherwise nullptr is returned and the file is left. */
std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& file,
                                                        const juce::PropertiesFile::Options& options,
                                                        bool setAsideWhenRefused)
{
    // Other instances save under the same lock: the check and the framework's read see one file.
    std::unique_ptr<juce::InterProcessLock::ScopedLockType> lock;
    if (options.processLock != nullptr)
        lock = std::make_unique<juce::InterProcessLock::ScopedLockType> (*options.processLock);

    const auto content = readSettingsContent (file);
    if (content.exists && content.xml == nullptr && ! (setAsideWhenRefused && setAside (file)))
        return {};

    // The framework reads the file in its constructor; it finds nothing there or text the
    // shared reader accepted. Its values are then replaced by the shared reader's.
    auto opened = std::make_unique<juce::PropertiesFile> (file, options);
    opened->getAllProperties().clear();
    if (content.xml != nullptr)
        setValuesFrom (*content.xml, *opened);
    return opened;
}

/** The framework's reload, through the shared reader: a refused file is set aside and
    counts as absent (the values in memory stay, as for a missing file). Saves replace the
    file in one rename, so a read sees one whole file without the lock. */
void reloadSettingsFile (juce::PropertiesFile& file)
{
    const auto content = readSettingsContent (file.getFile());
    if (content.xml != nullptr)
        setValuesFrom (*content.xml, file);
    else if (content.exists)
        setAside (file.getFile());
}

/** Copies into target every key of source that target does not hold yet, saves
    target and reads it back; true only when every key of source is then on disk
    in target with source's value. */
bool mergeSettingsFile (const juce::File& source,
                        const juce::File& target,
                        const juce::PropertiesFile::Options& options)
{
    // An old file that is refused stays where it is; a refused new file is set aside.
    const auto old = openSettingsFile (source, options, false);
    if (old == nullptr || ! old->isValidFile())
        return false;

    const auto opened = openSettingsFile (target, options, true);
    if (opened == nullptr || ! opened->isValidFile())
        return false;

    auto& current = *opened;
    const auto& oldValues = old->getAllProperties();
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

    const auto check = openSettingsFile (target, options, false);
    if (check == nullptr || ! check->isValidFile())
        return false;

    for (auto& key : oldValues.getAllKeys())
        if (! check->containsKey (key))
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

    // A file that the shared reader refuses and that cannot be set aside is neither read
    // nor written: its values live in memory only.
    auto open = [] (const juce::File& file, juce::PropertiesFile::Options options)
    {
        if (auto opened = openSettingsFile (file, options, true))
            return opened;

        options.doNotSave = true;
        return std::make_unique<juce::PropertiesFile> (juce::File(), options);
    };

    fileOptions.commonToAllUsers = false;
    auto user = open (getUserSettingsFile(), fileOptions);

    fileOptions.commonToAllUsers = true;
    auto common = open (getCommonSettingsFile(), fileOptions);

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
        reloadSettingsFile (*file);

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
        reloadSettingsFile (*file);

    file->setValue (key, value);
    return file->save();
}

} // namespace qrn
