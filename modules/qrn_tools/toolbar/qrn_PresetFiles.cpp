#include <filesystem>
#include <set>

namespace qrn
{
namespace PresetFiles
{
namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!"
} // namespace

juce::MemoryBlock readFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maximumFileSize)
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

    const auto* bytes = static_cast<const char*> (data.getData());

    if (isBinarySaveData (data))
    {
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
        return StateXml::parse (juce::String::fromUTF8 (bytes + 8, (int) length));
    }

    if (! allowText)
        return {};

    // Parsed from a string: no external entity is resolved and no file opened.
    return StateXml::parse (juce::String::fromUTF8 (bytes, (int) data.getSize()));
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
    juce::String patterns;
    int entries = 0;
    bool limited = false;
    std::set<std::string> visited;

    /** False when the folder was seen before (a link back up) or cannot be resolved. */
    bool firstVisit (const juce::File& folder)
    {
        std::error_code error;
        const auto canonical = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
        if (error)
            return false;

        return visited.insert (canonical.string()).second;
    }

    /** Lists folder's entries, counting them against the entry limit. */
    void list (const juce::File& folder, juce::Array<juce::File>& folders, juce::Array<juce::File>& files)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            if (++entries > maximumScanEntries)
            {
                limited = true;
                return;
            }

            const auto& file = entry.getFile();
            if (entry.isDirectory())
                folders.add (file);
            else
                files.add (file);
        }
    }

    /** Fills node from its folder; depth counts the levels below the presets folder. */
    void scanFolder (Folder& node, int depth, juce::Array<juce::File>& found)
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
            scanFolder (child, depth + 1, found);
            node.subFolders.push_back (std::move (child));
        }

        for (auto& file : files)
            if (matchesPattern (file.getFileName(), patterns))
            {
                node.presets.add (file);
                found.add (file);
            }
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
    scanner.patterns = patterns;
    scanner.firstVisit (folder);

    juce::Array<juce::File> belowSubFolders;
    scanner.scanFolder (result.root, 0, belowSubFolders);

    // The flat list: the folder's own presets first, then those below its sub-folders.
    result.allPresets.addArray (result.root.presets);
    for (auto& file : belowSubFolders)
        if (! result.root.presets.contains (file))
            result.allPresets.add (file);

    result.limited = scanner.limited;
    return result;
}

juce::Result writeFile (const juce::File& target, const juce::MemoryBlock& data, bool overwrite)
{
    if (data.isEmpty())
        return juce::Result::fail ("There was no state to write.");

    if (target.isDirectory())
        return juce::Result::fail ("A folder of that name is in the way.");

    const auto folder = target.getParentDirectory();
    if (! folder.createDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " could not be created.");

    if (! overwrite && target.exists())
        return juce::Result::fail ("The file " + target.getFileName() + " exists already.");

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen())
            return juce::Result::fail ("The folder " + folder.getFullPathName() + " cannot be written.");

        if (! out.write (data.getData(), data.getSize()))
            return juce::Result::fail ("Writing failed: " + out.getStatus().getErrorMessage());

        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail ("Writing failed: " + out.getStatus().getErrorMessage());
    }

    juce::MemoryBlock check;
    if (! temporary.getFile().loadFileAsData (check) || check != data)
        return juce::Result::fail ("The written file did not read back correctly.");

    if (! overwrite && target.exists())
        return juce::Result::fail ("The file " + target.getFileName() + " exists already.");

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("The file " + target.getFullPathName() + " could not be replaced.");

    check.reset();
    if (! target.loadFileAsData (check) || check != data)
        return juce::Result::fail ("The saved file did not read back correctly.");

    return juce::Result::ok();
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
