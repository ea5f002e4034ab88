#pragma once

namespace qrn
{
/** True when file is a preset whose root tag is one of the comma-separated
    tags (compared exactly, case included; pieces are not trimmed). The file is
    read whole only when it is at most PresetFiles::maximumFileSize bytes; its
    bytes are taken as the framework's binary XML form or, failing that, as XML
    text. Unreadable, empty and oversized files are not valid. */
bool checkSaveDataForValidTag (const juce::String& tags, const juce::File& file);

/** Reading, checking, listing and writing preset files. Message thread, or any
    one thread at a time: nothing here keeps state. */
namespace PresetFiles
{
/** Files above this size are rejected without being read. */
constexpr juce::int64 maximumFileSize = 16 * 1024 * 1024;

/** How deep the folder scan goes below the presets folder, and how many entries it looks at in all. */
constexpr int maximumScanDepth = 8;
constexpr int maximumScanEntries = 10000;

/** The bytes of a regular file of at most maximumFileSize bytes; empty for a
    missing, unreadable, empty or larger file, and for anything that is not a
    regular file (a FIFO, a device, a socket). The type is checked before the
    file is opened, and no read waits for a writer. */
juce::MemoryBlock readFile (const juce::File& file);

/** True when file is a regular file, following symbolic links. */
bool isRegularFile (const juce::File& file);

/** True when the current (effective) user may write into file itself, as
    opposed to replacing it in its folder. */
bool userMayWrite (const juce::File& file);

/** The file a write through target changes: the file its symbolic links lead to,
    or target itself when it is no link or its links lead nowhere. */
juce::File resolveLinks (const juce::File& target);

/** A saved state's root element, from the framework's binary XML form (magic
    number, length, UTF-8 text; the length field must fit the data) or, when
    allowText is true and the bytes are not in that form, from the bytes read as
    XML text. External entities and files are never resolved. */
std::unique_ptr<juce::XmlElement> parseSaveData (const juce::MemoryBlock& data, bool allowText = true);

enum class MoveResult
{
    moved,
    exists,
    failed
};

/** Moves from over to, replacing it (overwrite) or failing when it exists (without
    replacing it where the system can tell, even when it appears meanwhile); failure
    receives the reason a move failed. */
MoveResult moveInto (const juce::File& from, const juce::File& to, bool overwrite, juce::String& failure);

/** True when the bytes start like the framework's binary XML form with a length that fits. */
bool isBinarySaveData (const juce::MemoryBlock& data);

/** The comma-separated list split into its pieces, untrimmed. */
juce::StringArray splitTags (const juce::String& tags);

/** True when tag equals one of the pieces of tags exactly. */
bool tagIsAccepted (const juce::String& tags, const juce::String& tag);

/** True when fileName matches one of the comma-separated wildcard patterns, with
    the file system's case rule. */
bool matchesPattern (const juce::String& fileName, const juce::String& patterns);

/** One folder of a scan: its folders (scanned the same way) and its matching files,
    both in the order the file system lists them. */
struct Folder
{
    juce::File folder;
    std::vector<Folder> subFolders;
    juce::Array<juce::File> presets;
};

struct ScanResult
{
    Folder root;

    /** Every matching file: first those directly in the folder, then those below its sub-folders. */
    juce::Array<juce::File> allPresets;

    /** True when a limit (depth, entry count) cut the scan short. */
    bool limited = false;
};

/** Lists folder for the preset menu. A folder reached twice (through a link) is
    scanned only once, depth is at most maximumScanDepth levels below folder and
    at most maximumScanEntries entries are looked at. An entry whose name's bytes
    the framework's strings cannot hold safely (a UTF-8 sequence cut short, an
    overlong form, a lone continuation byte) is left out: its string code would
    write past its buffers. */
ScanResult scan (const juce::File& folder, const juce::String& patterns);

/** Writes data as the whole content of target: into a new temporary file (a
    short hidden name) beside it, checked by reading it back, then renamed over
    target (so a reader sees the old or the new file, never a part). Refuses
    empty data. When readsBack is given, the bytes read back from the temporary
    file must also pass it (the reader that loads them), or nothing is replaced.

    With overwrite true a linked target's own file is written (the link stays),
    and a replaced file keeps its permission bits. With overwrite false the
    final step itself fails when target exists (where the system can tell), so a
    file that appears meanwhile is never replaced; targetExists is then set. */
juce::Result writeFile (const juce::File& target, const juce::MemoryBlock& data, bool overwrite,
                        bool* targetExists = nullptr,
                        const std::function<bool (const juce::MemoryBlock&)>& readsBack = {});

/** Creates folder (and its parents) unless it exists; the failure names the folder
    and, when a file stands in its path, that file. */
juce::Result createFolder (const juce::File& folder);

/** A legacy preset's content (bytes, parsed as xml, its tag accepted) in the form the
    state hook reads: bytes in the binary form are kept as they are; XML text (text
    nodes removed) is written in that form, a bare parameter tree (parameterTreeType)
    wrapped in the saved-state root, the first of tags. */
juce::MemoryBlock convertLegacySaveData (const juce::MemoryBlock& bytes, juce::XmlElement& xml, const juce::String& tags,
                                         const juce::String& parameterTreeType);

/** Writes data to preferred, or, when that name is taken (even by a file that appears
    meanwhile), to "name (2)", "name (3)"... beside it. The file written, or an empty
    file with failure set. */
juce::File writeUnderFreeName (const juce::File& preferred, const juce::MemoryBlock& data, juce::String& failure);

/** The presets folder used when none is chosen: on Linux
    $XDG_DATA_HOME/quarnel/<product>/ (~/.local/share by default), on macOS
    /Users/Shared/quarnel/<product>/, on Windows quarnel\<product>\ in the
    public documents folder. */
juce::File getDefaultFolder (const juce::String& productName);
} // namespace PresetFiles
} // namespace qrn
