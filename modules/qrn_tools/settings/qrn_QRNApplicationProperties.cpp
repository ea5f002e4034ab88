#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#if JUCE_WINDOWS
 #define QRN_SETTINGS_POSIX 0
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #define QRN_SETTINGS_POSIX 1
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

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

//==============================================================================
// The framework keeps its two files in private slots, reads a properties file in its
// constructor and has no public way to stop it from saving. Reaching those members is
// what lets the files opened here be the framework's own objects, read without the
// framework's reader. The standard allows naming a private member in an explicit
// instantiation; a renamed member in a later framework version fails to compile here
// rather than misbehaving.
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

struct CommonReadOnlySlot
{
    using Type = int juce::ApplicationProperties::*;
    friend Type frameworkSlot (CommonReadOnlySlot);
};

struct PropertiesFilePathSlot
{
    using Type = juce::File juce::PropertiesFile::*;
    friend Type frameworkSlot (PropertiesFilePathSlot);
};

struct PropertiesFileOptionsSlot
{
    using Type = juce::PropertiesFile::Options juce::PropertiesFile::*;
    friend Type frameworkSlot (PropertiesFileOptionsSlot);
};

template struct SlotAccess<UserFileSlot, &juce::ApplicationProperties::userProps>;
template struct SlotAccess<CommonFileSlot, &juce::ApplicationProperties::commonProps>;
template struct SlotAccess<CommonReadOnlySlot, &juce::ApplicationProperties::commonSettingsAreReadOnly>;
template struct SlotAccess<PropertiesFilePathSlot, &juce::PropertiesFile::file>;
template struct SlotAccess<PropertiesFileOptionsSlot, &juce::PropertiesFile::options>;

//==============================================================================
/** How long the plug-in waits for the lock of a settings file before it goes on without it. */
constexpr int settingsLockTimeoutMs = 3000;

/** The process-wide mutex of one settings file: locks on the lock file keep processes
    apart, and this keeps apart the instances of one process wherever the system's file
    lock does not (a lock of one process on a network file system, for instance). */
std::shared_ptr<std::mutex> processMutexFor (const juce::File& settingsFile)
{
    static std::mutex registryLock;
    static std::map<juce::String, std::shared_ptr<std::mutex>> registry;

    const std::lock_guard<std::mutex> guard (registryLock);
    auto& entry = registry[settingsFile.getFullPathName()];
    if (entry == nullptr)
        entry = std::make_shared<std::mutex>();
    return entry;
}

/** The lock under which the plug-in saves a settings file, sets it aside and reads it for
    a change: "<file>.lock" beside it, a file only its owner can open, held for the
    lock's life. Waits at most settingsLockTimeoutMs, then counts as not taken. Taken
    and released on one thread. */
class SettingsLock
{
public:
    explicit SettingsLock (const juce::File& settingsFile)
        : mutex (processMutexFor (settingsFile))
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (settingsLockTimeoutMs);

        // Both waits poll with a deadline, as the file lock can only be tried.
        while (! mutex->try_lock())
            if (pastDeadline (deadline))
                return;

        mutexHeld = true;
        fileHeld = lockFile (settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock"), deadline);
    }

    ~SettingsLock()
    {
        unlockFile();

        if (mutexHeld)
            mutex->unlock();
    }

    bool isLocked() const noexcept { return mutexHeld && fileHeld; }

private:
    static bool pastDeadline (std::chrono::steady_clock::time_point deadline)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return false;
    }

#if QRN_SETTINGS_POSIX
    bool lockFile (const juce::File& lockFile, std::chrono::steady_clock::time_point deadline)
    {
        const auto path = lockFile.getFullPathName();
        descriptor = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (descriptor < 0)
            return false;

        // Only a lock file of this user counts, and nobody else may open it.
        struct stat info;
        if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid()
            || ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod (descriptor, S_IRUSR | S_IWUSR) != 0))
        {
            unlockFile();
            return false;
        }

        // flock belongs to the open file description: a second open in this process waits too.
        for (;;)
        {
            if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
                return true;

            if (errno == EINTR)
                continue;

            if (errno != EWOULDBLOCK || pastDeadline (deadline))
            {
                unlockFile();
                return false;
            }
        }
    }

    void unlockFile()
    {
        if (descriptor >= 0)
            ::close (descriptor); // releases the lock

        descriptor = -1;
    }

    int descriptor = -1;
#else
    bool lockFile (const juce::File& lockFile, std::chrono::steady_clock::time_point deadline)
    {
        handle = ::CreateFileW (lockFile.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;

        // LockFileEx belongs to the handle: a second handle in this process waits too.
        for (;;)
        {
            OVERLAPPED overlapped {};
            if (::LockFileEx (handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped))
                return true;

            if (::GetLastError() != ERROR_LOCK_VIOLATION || pastDeadline (deadline))
            {
                unlockFile();
                return false;
            }
        }
    }

    void unlockFile()
    {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle (handle); // releases the lock

        handle = INVALID_HANDLE_VALUE;
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
#endif

    std::shared_ptr<std::mutex> mutex;
    bool mutexHeld = false, fileHeld = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsLock)
};

//==============================================================================
/** Settings files are small: a larger one is refused unread. */
constexpr juce::int64 maximumSettingsFileSize = 256 * 1024;

/** What stands at a settings file's path. */
enum class Found
{
    absent,   // nothing, or nothing that could be read (removed, not permitted, a link that leads nowhere)
    accepted, // read by the shared XML reader, root PROPERTIES
    refused   // its content is not a settings file, or it is no regular file, or it is too large
};

/** The directory entry a file was read through, to tell it from one that replaced it. */
struct EntryIdentity
{
    bool known = false;
    juce::uint64 device = 0, inode = 0;

    bool operator== (const EntryIdentity& other) const noexcept
    {
        return ! known || ! other.known || (device == other.device && inode == other.inode);
    }
};

EntryIdentity identityOf (const juce::File& file)
{
#if QRN_SETTINGS_POSIX
    struct stat info;
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0)
        return { true, (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
#else
    juce::ignoreUnused (file);
#endif
    return {};
}

struct SettingsContent
{
    Found found = Found::absent;
    std::unique_ptr<juce::XmlElement> xml; // set when accepted
    EntryIdentity entry;
};

SettingsContent readSettingsContent (const juce::File& file)
{
    SettingsContent content;
    juce::MemoryBlock bytes;

    auto refused = [&content]
    {
        content.found = Found::refused;
        return std::move (content);
    };

#if QRN_SETTINGS_POSIX
    const auto path = file.getFullPathName();
    struct stat info;

    // The entry itself first: a link that leads nowhere is an entry, and still absent.
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return content;

    content.entry = { true, (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
    const auto isLink = S_ISLNK (info.st_mode);

    if (::stat (path.toRawUTF8(), &info) != 0)
        return content;

    if (! S_ISREG (info.st_mode) || info.st_size > maximumSettingsFileSize)
        return refused();

    // No read waits for a writer; what was opened must be what was looked at.
    const auto descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return content;

    struct stat opened;
    bool readable = ::fstat (descriptor, &opened) == 0 && S_ISREG (opened.st_mode)
                    && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino
                    && (isLink || (juce::uint64) opened.st_ino == content.entry.inode);
    bool tooLarge = false;
    char buffer[16384];

    while (readable && ! tooLarge)
    {
        const auto n = ::read (descriptor, buffer, sizeof (buffer));
        if (n == 0)
            break;

        if (n < 0)
        {
            readable = errno == EINTR;
            continue;
        }

        bytes.append (buffer, (size_t) n);
        tooLarge = (juce::int64) bytes.getSize() > maximumSettingsFileSize;
    }

    ::close (descriptor);

    if (! readable)
        return content;

    if (tooLarge)
        return refused();
#else
    if (! file.exists())
        return content;

    if (file.isDirectory() || file.getSize() > maximumSettingsFileSize)
        return refused();

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return content;

    if (in.readIntoMemoryBlock (bytes, maximumSettingsFileSize + 1) > (size_t) maximumSettingsFileSize)
        return refused();
#endif

    auto xml = StateXml::parse (bytes);
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return refused();

    content.found = Found::accepted;
    content.xml = std::move (xml);
    return content;
}

/** The text the framework's single-line writer makes of an element, built without the
    framework's fault: that writer writes an element that follows a text node as if it
    were indented and then writes a missing line ending (a crash) where such an element
    has element children or its attributes pass the wrap length. The framework's output is
    unchanged wherever it does not crash, since nothing indented is ever written there. */
void appendSingleLineText (const juce::XmlElement& element, juce::String& text)
{
    // A text node, and an element without children, are written by the framework's own
    // writer: alone, nothing of them is written as indented.
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    if (element.isTextElement())
    {
        text << element.toString (format);
        return;
    }

    juce::XmlElement tag (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
        tag.setAttribute (juce::Identifier (element.getAttributeName (i)), element.getAttributeValue (i));

    const auto emptyTag = tag.toString (format); // "<name attributes/>"
    if (element.getFirstChildElement() == nullptr)
    {
        text << emptyTag;
        return;
    }

    text << emptyTag.dropLastCharacters (2) << ">";
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        appendSingleLineText (*child, text);
    text << "</" << element.getTagName() << ">";
}

/** The values a settings document holds, as the framework's own loading reads them: a
    value given as an element is its text in one line. */
juce::StringPairArray valuesIn (const juce::XmlElement& xml)
{
    juce::StringPairArray values (false);

    for (auto* e : xml.getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");
        if (name.isEmpty())
            continue;

        if (auto* child = e->getFirstChildElement())
        {
            juce::String text;
            appendSingleLineText (*child, text);
            values.set (name, text);
        }
        else
        {
            values.set (name, e->getStringAttribute ("val"));
        }
    }

    return values;
}

/** The settings document of the values: each value as an attribute, never as an element
    (the framework stores a value that parses as XML as an element, whose text it reads
    back in another form), laid out as the framework writes its files. */
juce::String settingsDocument (const juce::StringPairArray& values)
{
    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = document.createNewChildElement ("VALUE");
        e->setAttribute ("name", values.getAllKeys()[i]);
        e->setAttribute ("val", values.getAllValues()[i]);
    }

    return document.toString();
}

bool sameValues (const juce::StringPairArray& a, const juce::StringPairArray& b)
{
    return a.getAllKeys() == b.getAllKeys() && a.getAllValues() == b.getAllValues();
}

enum class AsideResult
{
    setAside,
    gone,
    failed
};

/** Under the lock: moves the refused file to the first free name of "<name>.unreadable",
    "<name>.unreadable-2", ... (an earlier copy is never replaced). Only the entry that was
    read is moved: one that replaced it meanwhile is put back. */
AsideResult setAside (const juce::File& file, const SettingsContent& refused)
{
    for (int number = 1; number <= 1000; ++number)
    {
        const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable"
                                                + (number > 1 ? "-" + juce::String (number) : juce::String()));
        juce::String failure;

        switch (PresetFiles::moveInto (file, aside, false, failure))
        {
            case PresetFiles::MoveResult::moved:
                if (identityOf (aside) == refused.entry)
                    return AsideResult::setAside;

                PresetFiles::moveInto (aside, file, false, failure);
                return AsideResult::failed;

            case PresetFiles::MoveResult::exists:
                break;

            case PresetFiles::MoveResult::failed:
                return file.exists() || file.isSymbolicLink() ? AsideResult::failed : AsideResult::gone;
        }
    }

    return AsideResult::failed;
}

/** Under the lock: what is at the path now, with a refused file set aside (then absent).
    Refused only when a refused file is there and could not be set aside. */
SettingsContent readUnderLock (const juce::File& file)
{
    auto content = readSettingsContent (file);

    if (content.found == Found::refused && setAside (file, content) != AsideResult::failed)
        return {};

    return content;
}

//==============================================================================
/** A settings file as the framework's object, read and saved by the plug-in's own code:
    the shared XML reader reads it (the framework's reader never sees it), and it is saved
    under the settings lock, never over a file that is refused, with every value read back
    as it was. While a refused file stands at its path that could not be set aside, the
    framework's own save is blocked too. */
class SettingsFile final : public juce::PropertiesFile
{
public:
    SettingsFile (const juce::File& settingsFile, const juce::PropertiesFile::Options& fileOptions)
        : juce::PropertiesFile (juce::File(), fileOptions) // nothing there: the framework reads nothing
    {
        this->*frameworkSlot (PropertiesFilePathSlot {}) = settingsFile;
    }

    ~SettingsFile() override
    {
        saveIfChanged();

        // What could not be saved now is not saved by the framework's destructor either.
        blockFrameworkSaving (true);
    }

    void setValues (const juce::StringPairArray& values)
    {
        const juce::ScopedLock sl (getLock());
        for (int i = 0; i < values.size(); ++i)
            getAllProperties().set (values.getAllKeys()[i], values.getAllValues()[i]);
    }

    /** Takes the file's values, as the framework's reload would (a value missing on disk
        stays). A refused file is set aside under the lock (lockHeld: the caller holds it);
        false while it stays. */
    bool readFromDisk (bool lockHeld)
    {
        auto content = readSettingsContent (getFile());

        if (content.found == Found::refused)
        {
            std::optional<SettingsLock> settingsLock;
            if (! lockHeld)
                settingsLock.emplace (getFile());

            if (lockHeld || settingsLock->isLocked())
                content = readUnderLock (getFile());
        }

        if (content.found == Found::refused)
        {
            blockFrameworkSaving (true);
            return false;
        }

        blockFrameworkSaving (false);

        if (content.found == Found::accepted)
            setValues (valuesIn (*content.xml));

        return true;
    }

    bool saveIfChanged()
    {
        return ! needsToBeSaved() || saveToDisk (false);
    }

    /** Writes the values, under the lock (lockHeld: the caller holds it). */
    bool saveToDisk (bool lockHeld)
    {
        const auto target = getFile();
        if (target == juce::File())
            return false;

        std::optional<SettingsLock> settingsLock;
        if (! lockHeld)
        {
            if (! target.getParentDirectory().createDirectory().wasOk())
                return false;

            settingsLock.emplace (target);
            if (! settingsLock->isLocked())
                return false;
        }

        if (readUnderLock (target).found == Found::refused)
        {
            blockFrameworkSaving (true);
            return false;
        }

        juce::StringPairArray values;
        {
            const juce::ScopedLock sl (getLock());
            values = getAllProperties();
        }

        // Only a document that reads back with every value as it is here is written.
        const auto text = settingsDocument (values);
        const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const auto check = StateXml::parse (bytes);

        if ((juce::int64) bytes.getSize() > maximumSettingsFileSize || check == nullptr || ! sameValues (valuesIn (*check), values))
            return false;

        if (! PresetFiles::createFolder (target.getParentDirectory()).wasOk() || ! PresetFiles::writeFile (target, bytes, true).wasOk())
            return false;

        setNeedsToBeSaved (false);
        blockFrameworkSaving (false);
        return true;
    }

private:
    void blockFrameworkSaving (bool block)
    {
        if (block == blockedByRefusal)
            return;

        (this->*frameworkSlot (PropertiesFileOptionsSlot {})).doNotSave = block;
        blockedByRefusal = block;
    }

    // The framework's timer, started by a change: saved here instead.
    void timerCallback() override
    {
        saveIfChanged();
    }

    bool blockedByRefusal = false;
};

SettingsFile* asSettingsFile (juce::PropertiesFile* file)
{
    return dynamic_cast<SettingsFile*> (file);
}

/** Copies into target every key of source that target does not hold yet, saves target
    and reads it back; true only when every key of source is then on disk in target. */
bool mergeSettingsFile (const juce::File& source,
                        const juce::File& target,
                        const juce::PropertiesFile::Options& options)
{
    // An old file that is refused, or that cannot be read, stays where it is.
    const auto old = readSettingsContent (source);
    if (old.found != Found::accepted)
        return false;

    const auto oldValues = valuesIn (*old.xml);

    const SettingsLock lock (target);
    if (! lock.isLocked())
        return false;

    SettingsFile current (target, options);

    // Nothing is left for the destructor to save: it would wait for the lock held here.
    struct DiscardOnExit
    {
        SettingsFile& file;
        ~DiscardOnExit() { file.setNeedsToBeSaved (false); }
    } discard { current };

    if (! current.readFromDisk (true))
        return false;

    for (int i = 0; i < oldValues.size(); ++i)
        if (! current.containsKey (oldValues.getAllKeys()[i]))
            current.setValue (oldValues.getAllKeys()[i], oldValues.getAllValues()[i]);

    if (current.needsToBeSaved() && ! current.saveToDisk (true))
        return false;

    const auto check = readSettingsContent (target);
    if (check.found != Found::accepted)
        return false;

    const auto saved = valuesIn (*check.xml);
    for (auto& key : oldValues.getAllKeys())
        if (! saved.getAllKeys().contains (key))
            return false;

    return true;
}
} // namespace

QRNApplicationProperties::QRNApplicationProperties (const juce::String& name)
    : QRNApplicationProperties (name, getDefaultLocations())
{
}

QRNApplicationProperties::QRNApplicationProperties (const juce::String& name, const Locations& where)
    : locations (where),
      applicationName (name)
{
    migrateEarlierLayout();

    // The framework's own options stay without a name: it could only open its own
    // paths, so it must never open anything by itself (see closeFiles in the header).
    setStorageParameters ({});
    openFiles();
}

QRNApplicationProperties::~QRNApplicationProperties()
{
    // The files save their pending changes through the plug-in's own save when they go,
    // with the framework's slots.
}

juce::PropertiesFile::Options QRNApplicationProperties::getFileOptions() const
{
    return makeOptions (applicationName);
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

    auto open = [] (const juce::File& file, const juce::PropertiesFile::Options& openOptions)
    {
        auto opened = std::make_unique<SettingsFile> (file, openOptions);
        opened->readFromDisk (false);
        return opened;
    };

    fileOptions.commonToAllUsers = false;
    auto user = open (getUserSettingsFile(), fileOptions);

    fileOptions.commonToAllUsers = true;
    auto common = open (getCommonSettingsFile(), fileOptions);

    // As the framework does: a value missing per user is looked up machine-wide.
    user->setFallbackPropertySet (common.get());

    // The framework's writability test, one save of the machine-wide file, is made here
    // through the plug-in's own save; the framework's answer slot takes its result.
    const auto commonIsWritable = common->saveToDisk (false);

    juce::ApplicationProperties& framework = *this;
    framework.*frameworkSlot (UserFileSlot {}) = std::move (user);
    framework.*frameworkSlot (CommonFileSlot {}) = std::move (common);
    framework.*frameworkSlot (CommonReadOnlySlot {}) = commonIsWritable ? -1 : 1;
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
        if (auto* settingsFile = asSettingsFile (file))
            settingsFile->saveIfChanged();
        else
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

    if (auto* settingsFile = asSettingsFile (file); settingsFile != nullptr && ! file->needsToBeSaved())
        settingsFile->readFromDisk (false);

    return file->getValue (key, defaultValue);
}

bool QRNApplicationProperties::writeSharedValue (juce::ApplicationProperties& properties,
                                                const juce::String& key,
                                                const juce::var& value)
{
    auto* file = properties.getUserSettings();
    if (file == nullptr)
        return false;

    auto* settingsFile = asSettingsFile (file);
    if (settingsFile == nullptr)
    {
        file->setValue (key, value);
        return file->save();
    }

    // Reloaded, changed and saved under one lock, so that values other instances save
    // meanwhile are kept. Without the lock the value is kept in memory and saved later.
    const auto folderReady = file->getFile().getParentDirectory().createDirectory().wasOk();
    const SettingsLock lock (file->getFile());

    if (folderReady && lock.isLocked() && ! file->needsToBeSaved())
        settingsFile->readFromDisk (true);

    file->setValue (key, value);
    return folderReady && lock.isLocked() && settingsFile->saveToDisk (true);
}

} // namespace qrn
