#include <filesystem>
#include <cstring>
#include <set>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC || JUCE_IOS || JUCE_ANDROID
 #define QRN_POSIX_FILES 1
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
 #if JUCE_LINUX || JUCE_ANDROID
  #include <sys/syscall.h>
 #endif
#else
 #define QRN_POSIX_FILES 0
#endif

namespace qrn
{
namespace PresetFiles
{
namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!"

std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

/** True when the framework's strings hold text of these bytes safely: every character it
    reads from them takes the bytes its first byte announces, which are the bytes the
    framework writes for it. A file name may hold any bytes; of others (a sequence cut
    short, an overlong form, a lone continuation byte) the framework's own string code
    reads fewer characters than it copies bytes, and writes past its buffers. */
bool frameworkHoldsSafely (const std::string& bytes)
{
    for (auto p = juce::CharPointer_UTF8 (bytes.c_str()); ! p.isEmpty();)
    {
        const auto* start = p.getAddress();
        const auto first = (unsigned char) *start;
        const auto announced = first < 0xc0 ? (size_t) 1 : first < 0xe0 ? (size_t) 2 : first < 0xf0 ? (size_t) 3 : (size_t) 4;
        const auto c = p.getAndAdvance();
        const auto taken = (size_t) (p.getAddress() - start);

        if (c == 0 || (first >= 0x80 && c < 0x80) || taken != announced
            || juce::CharPointer_UTF8::getBytesRequiredFor (c) != taken)
            return false;
    }
    return true;
}

/** The file at path; an empty file when the framework cannot hold its path safely. */
juce::File fromPath (const std::filesystem::path& path)
{
    const auto bytes = path.u8string();
    if (! frameworkHoldsSafely (bytes))
        return {};

    return juce::File (juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size())));
}
} // namespace

bool isRegularFile (const juce::File& file)
{
#if QRN_POSIX_FILES
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#else
    std::error_code error;
    return std::filesystem::is_regular_file (toPath (file), error);
#endif
}

bool userMayWrite (const juce::File& file)
{
#if QRN_POSIX_FILES
    // The effective user's rights, as a write would use them (root may write anything
    // the file system lets it write).
    return ::faccessat (AT_FDCWD, file.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) == 0;
#else
    return file.hasWriteAccess();
#endif
}

juce::File resolveLinks (const juce::File& target)
{
    if (! target.isSymbolicLink())
        return target;

    std::error_code error;
    const auto resolved = std::filesystem::canonical (toPath (target), error);
    const auto file = error ? juce::File() : fromPath (resolved);
    return file == juce::File() ? target : file;
}

juce::MemoryBlock readFile (const juce::File& file)
{
#if QRN_POSIX_FILES
    // The type is checked before the open, and again on what was opened: a FIFO or a
    // device would block or never end. The open itself never waits for a writer.
    const auto path = file.getFullPathName();
    struct stat info;
    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maximumFileSize)
        return {};

    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};

    juce::MemoryBlock data;
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    char buffer[65536];

    // Bounded even when the file grows while it is read.
    while (ok)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));
        if (n == 0)
            break;

        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }

        data.append (buffer, (size_t) n);
        if ((juce::int64) data.getSize() > maximumFileSize)
            ok = false;
    }

    ::close (fd);
    return ok ? data : juce::MemoryBlock();
#else
    if (! isRegularFile (file) || file.getSize() > maximumFileSize)
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    juce::MemoryBlock data;
    // Bounded even when the file grows while it is read.
    in.readIntoMemoryBlock (data, (ssize_t) maximumFileSize + 1);

    if ((juce::int64) data.getSize() > maximumFileSize)
        return {};

    return data;
#endif
}

bool isBinarySaveData (const juce::MemoryBlock& data)
{
    if (data.getSize() <= 8)
        return false;

    const auto* bytes = static_cast<const char*> (data.getData());
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return false;

    const auto length = (juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    return length > 0 && length <= (juce::int64) data.getSize() - 8;
}

std::unique_ptr<juce::XmlElement> parseSaveData (const juce::MemoryBlock& data, bool allowText)
{
    if (data.isEmpty() || (juce::int64) data.getSize() > maximumFileSize)
        return {};

    if (isBinarySaveData (data))
        return StateXml::fromBinary (data.getData(), (int) data.getSize());

    if (! allowText)
        return {};

    // The bytes as they are: no external entity is resolved and no file opened.
    return StateXml::parse (data);
}

juce::StringArray splitTags (const juce::String& tags)
{
    juce::StringArray pieces;
    int start = 0;

    for (;;)
    {
        const auto comma = tags.indexOfChar (start, ',');
        if (comma < 0)
        {
            pieces.add (tags.substring (start));
            return pieces;
        }

        pieces.add (tags.substring (start, comma));
        start = comma + 1;
    }
}

bool tagIsAccepted (const juce::String& tags, const juce::String& tag)
{
    for (auto& piece : splitTags (tags))
        if (piece == tag) // exact, case included
            return true;

    return false;
}

bool matchesPattern (const juce::String& fileName, const juce::String& patterns)
{
    const auto ignoreCase = ! juce::File::areFileNamesCaseSensitive();

    for (auto& pattern : juce::StringArray::fromTokens (patterns, ",", {}))
        if (pattern.isNotEmpty() && fileName.matchesWildcard (pattern, ignoreCase))
            return true;

    return false;
}

namespace
{
struct Scanner
{
    juce::StringArray patterns;
    bool ignoreCase = ! juce::File::areFileNamesCaseSensitive();
    int entries = 0;
    bool limited = false;
    std::set<std::string> visited;

    bool matches (const juce::String& fileName) const
    {
        for (auto& pattern : patterns)
            if (pattern.isNotEmpty() && fileName.matchesWildcard (pattern, ignoreCase))
                return true;

        return false;
    }

    /** False when the folder was seen before (a link back up) or cannot be resolved. */
    bool firstVisit (const juce::File& folder)
    {
        std::error_code error;
        const auto canonical = std::filesystem::canonical (toPath (folder), error);
        if (error)
            return false;

        return visited.insert (canonical.string()).second;
    }

    /** Lists folder's folders and regular files (links followed), counting the entries
        against the entry limit. Anything else (FIFOs, devices, sockets, broken links)
        is left out. The types come from the listing itself where the system gives them. */
    void list (const juce::File& folder, juce::Array<juce::File>& folders, juce::Array<juce::File>& files)
    {
        std::error_code error;
        std::filesystem::directory_iterator it (toPath (folder), std::filesystem::directory_options::skip_permission_denied, error);

        for (const std::filesystem::directory_iterator end; ! error && it != end; it.increment (error))
        {
            if (++entries > maximumScanEntries)
            {
                limited = true;
                return;
            }

            // A name the framework cannot hold safely is left out.
            const auto file = fromPath (it->path());
            if (file == juce::File())
                continue;

            std::error_code typeError;
            if (it->is_directory (typeError))
                folders.add (file);
            else if (it->is_regular_file (typeError))
                files.add (file);
        }
    }

    /** Fills node from its folder; depth counts the levels below the presets folder.
        below receives the presets of the sub-folders, not those of node itself. */
    void scanFolder (Folder& node, int depth, juce::Array<juce::File>& below)
    {
        juce::Array<juce::File> folders, files;
        list (node.folder, folders, files);

        // Sub-folders first, as the menu shows them, then this folder's files.
        for (auto& sub : folders)
        {
            if (depth + 1 > maximumScanDepth)
            {
                limited = true;
                break;
            }

            if (! firstVisit (sub))
                continue;

            Folder child;
            child.folder = sub;
            scanFolder (child, depth + 1, below);
            below.addArray (child.presets);
            node.subFolders.push_back (std::move (child));
        }

        for (auto& file : files)
            if (matches (file.getFileName()))
                node.presets.add (file);
    }
};
} // namespace

ScanResult scan (const juce::File& folder, const juce::String& patterns)
{
    ScanResult result;
    result.root.folder = folder;

    if (! folder.isDirectory())
        return result;

    Scanner scanner;
    scanner.patterns = juce::StringArray::fromTokens (patterns, ",", {});
    scanner.firstVisit (folder);

    juce::Array<juce::File> belowSubFolders;
    scanner.scanFolder (result.root, 0, belowSubFolders);

    // The flat list: the folder's own presets first, then those below its sub-folders.
    // Each folder is scanned once, so no file comes twice.
    result.allPresets.ensureStorageAllocated (result.root.presets.size() + belowSubFolders.size());
    result.allPresets.addArray (result.root.presets);
    result.allPresets.addArray (belowSubFolders);

    result.limited = scanner.limited;
    return result;
}

namespace
{
/** A hidden temporary file beside a target, with a short name (any name the target
    may have still fits beside it), deleted unless it was moved into place. */
struct TemporaryBeside
{
    explicit TemporaryBeside (const juce::File& folder)
    {
        auto& random = juce::Random::getSystemRandom();
        do
            file = folder.getChildFile (".preset-" + juce::String::toHexString (random.nextInt()) + ".tmp");
        while (file.exists() || file.isSymbolicLink());
    }

    ~TemporaryBeside()
    {
        if (! moved)
            file.deleteFile();
    }

    juce::File file;
    bool moved = false;
};

juce::String tooLongMessage (const juce::File& target)
{
    return "The name \"" + target.getFileName() + "\" is too long for the file system.";
}

} // namespace

MoveResult moveInto (const juce::File& from, const juce::File& to, bool overwrite, juce::String& failure)
{
#if QRN_POSIX_FILES
    const auto source = from.getFullPathName().toRawUTF8();
    const auto destination = to.getFullPathName().toRawUTF8();
    auto failed = [&]
    {
        failure = errno == ENAMETOOLONG ? tooLongMessage (to)
                                        : "The file " + to.getFullPathName() + " could not be written: " + juce::String (std::strerror (errno)) + ".";
        return MoveResult::failed;
    };

    if (overwrite)
        return ::rename (source, destination) == 0 ? MoveResult::moved : failed();

   #if (JUCE_LINUX || JUCE_ANDROID) && defined (SYS_renameat2)
    // The kernel refuses to replace: nothing can slip in between a check and the rename.
    constexpr unsigned int renameNoReplace = 1u; // RENAME_NOREPLACE
    if (::syscall (SYS_renameat2, AT_FDCWD, source, AT_FDCWD, destination, renameNoReplace) == 0)
        return MoveResult::moved;
    if (errno == EEXIST)
        return MoveResult::exists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return failed();
   #elif JUCE_MAC || JUCE_IOS
    if (::renamex_np (source, destination, RENAME_EXCL) == 0)
        return MoveResult::moved;
    if (errno == EEXIST)
        return MoveResult::exists;
    if (errno != ENOTSUP && errno != EINVAL)
        return failed();
   #endif

    // A file system without that rename: a hard link fails just as surely when the name exists.
    if (::link (source, destination) == 0)
    {
        ::unlink (source);
        return MoveResult::moved;
    }
    if (errno == EEXIST)
        return MoveResult::exists;
    if (errno != EPERM && errno != ENOTSUP && errno != EXDEV)
        return failed();

    // Neither is offered here: the check just before the rename is all there is.
    if (to.exists() || to.isSymbolicLink())
        return MoveResult::exists;

    return ::rename (source, destination) == 0 ? MoveResult::moved : failed();
#else
    if (! overwrite && to.exists())
        return MoveResult::exists;

    if (from.replaceFileIn (to))
        return MoveResult::moved;

    failure = "The file " + to.getFullPathName() + " could not be replaced.";
    return MoveResult::failed;
#endif
}

juce::Result writeFile (const juce::File& requested, const juce::MemoryBlock& data, bool overwrite, bool* targetExists,
                        const std::function<bool (const juce::MemoryBlock&)>& readsBack)
{
    if (targetExists != nullptr)
        *targetExists = false;

    if (data.isEmpty())
        return juce::Result::fail ("There was no state to write.");

    // Over an existing preset through a link, the linked file is written and the link stays.
    const auto target = overwrite ? resolveLinks (requested) : requested;

    if (target.isDirectory())
        return juce::Result::fail ("A folder of that name is in the way.");

    if (overwrite && target.exists() && ! isRegularFile (target))
        return juce::Result::fail (target.getFullPathName() + " is not a regular file.");

    // A file the user may not write is not replaced behind its back through its folder.
    if (overwrite && target.exists() && ! userMayWrite (target))
        return juce::Result::fail (target.getFullPathName() + " is write-protected.");

    const auto folder = target.getParentDirectory();
    if (! folder.createDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " could not be created.");

   #if QRN_POSIX_FILES
    // A replaced file keeps its permission bits; a new one gets the usual ones.
    int keptMode = -1;
    {
        struct stat info;
        if (overwrite && ::stat (target.getFullPathName().toRawUTF8(), &info) == 0)
            keptMode = (int) (info.st_mode & 07777);
    }
   #endif

    TemporaryBeside temporary (folder);
    {
        juce::FileOutputStream out (temporary.file);

        if (out.failedToOpen())
            return juce::Result::fail ("The folder " + folder.getFullPathName() + " cannot be written.");

        if (! out.write (data.getData(), data.getSize()))
            return juce::Result::fail ("Writing failed: " + out.getStatus().getErrorMessage());

        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail ("Writing failed: " + out.getStatus().getErrorMessage());
    }

   #if QRN_POSIX_FILES
    if (keptMode >= 0 && ::chmod (temporary.file.getFullPathName().toRawUTF8(), (mode_t) keptMode) != 0)
        return juce::Result::fail ("The permissions of " + target.getFullPathName() + " could not be kept.");
   #endif

    const auto written = readFile (temporary.file);
    if (written != data)
        return juce::Result::fail ("The written file did not read back correctly.");

    if (readsBack && ! readsBack (written))
        return juce::Result::fail ("The written file could not be loaded again.");

    juce::String failure;
    switch (moveInto (temporary.file, target, overwrite, failure))
    {
        case MoveResult::moved:
            temporary.moved = true;
            break;

        case MoveResult::exists:
            if (targetExists != nullptr)
                *targetExists = true;
            return juce::Result::fail ("The file " + target.getFileName() + " exists already.");

        case MoveResult::failed:
            return juce::Result::fail (failure);
    }

    if (readFile (target) != data)
        return juce::Result::fail ("The saved file did not read back correctly.");

    return juce::Result::ok();
}

juce::Result createFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return juce::Result::ok();

    const auto created = folder.createDirectory();
    if (created.wasOk() && folder.isDirectory())
        return juce::Result::ok();

    // The part of the path that stands in the way, when it is a file.
    auto blocker = folder;
    while (blocker.getParentDirectory() != blocker && ! blocker.getParentDirectory().isDirectory())
        blocker = blocker.getParentDirectory();

    auto message = folder.getFullPathName() + " could not be created";
    if (blocker.exists() && ! blocker.isDirectory())
        message << ": " << blocker.getFullPathName() << " is a file, not a folder.";
    else if (created.failed())
        message << ": " << created.getErrorMessage() << ".";
    else
        message << ".";

    return juce::Result::fail (message);
}

juce::MemoryBlock convertLegacySaveData (const juce::MemoryBlock& bytes, juce::XmlElement& xml, const juce::String& tags,
                                         const juce::String& parameterTreeType)
{
    juce::MemoryBlock converted;
    if (isBinarySaveData (bytes))
    {
        converted = bytes;
        return converted;
    }

    StateXml::removeTextElements (xml);
    const auto rootTag = splitTags (tags)[0];

    if (xml.getTagName() != rootTag && xml.getTagName() == parameterTreeType && rootTag.isNotEmpty())
    {
        juce::XmlElement root (rootTag);
        root.addChildElement (new juce::XmlElement (xml));
        juce::AudioProcessor::copyXmlToBinary (root, converted);
    }
    else
    {
        juce::AudioProcessor::copyXmlToBinary (xml, converted);
    }

    return converted;
}

juce::File writeUnderFreeName (const juce::File& preferred, const juce::MemoryBlock& data, juce::String& failure)
{
    auto target = preferred;
    for (int number = 2;; ++number)
    {
        bool taken = false;
        const auto written = writeFile (target, data, false, &taken);

        if (written.wasOk())
            return target;

        if (! taken)
        {
            failure = written.getErrorMessage();
            return {};
        }

        target = preferred.getSiblingFile (preferred.getFileNameWithoutExtension() + " (" + juce::String (number) + ")"
                                           + preferred.getFileExtension());
    }
}

juce::File getDefaultFolder (const juce::String& productName)
{
#if JUCE_MAC || JUCE_IOS
    const juce::File base ("/Users/Shared");
#elif JUCE_WINDOWS
    const auto base = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
#else
    juce::String dataHome (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}));
    // Only absolute paths count, as the XDG base-directory rules say.
    const auto base = juce::File::isAbsolutePath (dataHome) ? juce::File (dataHome) : juce::File ("~/.local/share");
#endif
    return base.getChildFile ("quarnel").getChildFile (productName);
}
} // namespace PresetFiles

bool checkSaveDataForValidTag (const juce::String& tags, const juce::File& file)
{
    const auto xml = PresetFiles::parseSaveData (PresetFiles::readFile (file));
    return xml != nullptr && PresetFiles::tagIsAccepted (tags, xml->getTagName());
}
} // namespace qrn
