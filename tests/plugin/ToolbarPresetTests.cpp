/*
 * End-to-end tests of preset handling in the plugin toolbar. They cover the tag check and binary
 * parsing of save data, the folder scan behind the preset menu, loading, Save and Save As, host
 * restores while the editor is open, legacy XML conversion, lifetime, threads and shared settings.
 * Most tests build a ToolbarRig that owns a processor, a toolbar and a temporary presets folder.
 * The rig records dialog and alert titles and lets a test answer them. Written files are compared
 * byte for byte with rig.state(). Tests that open alerts require a display; those using FIFOs,
 * links, file modes or user switching run only on Linux and macOS.
 */
#include "EditorTestSupport.h"
#include "ToolbarTestSupport.h"

#include <fstream>
#include <random>
#include <set>
#include <thread>

#if JUCE_LINUX || JUCE_MAC
 #include <fcntl.h>
#endif

using namespace zentara::test;

namespace
{
// Property names in the plugin state tree that hold the shown preset's name and its full path;
// tests read them through rig.stateProperty.
const juce::Identifier nameId ("CurrentPresetName");
const juce::Identifier locationId ("CurrentPresetFileLocation");

// Reads a whole file into a fresh block. A file that cannot be read leaves the block empty, so a
// byte comparison with a non-empty state also fails for a missing file.
juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

//==============================================================================
// Tag check
TEST (PresetTagCheck, TagsMatchExactlyAndOnlyWholeCommaSeparatedPieces)
{
    const auto folder = makeTemporaryFolder ("tags");
    // Writes a file holding the framework's binary form of an empty element with the given tag.
    auto binaryWithRoot = [&] (const juce::String& name, const juce::String& tag)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement (tag), block);
        auto f = folder.getChildFile (name);
        f.replaceWithData (block.getData(), block.getSize());
        return f;
    };

    // Each case gives the comma-separated accepted tags, the root element written, whether it is
    // written in binary form or as XML text, and the expected answer. Together they show that
    // matching is exact, case-sensitive and over whole, untrimmed pieces.
    const struct
    {
        juce::String tags, root;
        bool binary, expected;
    } cases[] = {
        { "ztaState,ZTA,ZTA", "ztaState", true, true },
        { "ztaState,ZTA,ZTA", "ZTA", true, true },
        { "ztaState,ZTA,ZTA", "ZTASTATE", true, false }, // case counts
        { "ztaState,ZTA,ZTA", "zta", false, false },
        { "ztaState,ZTA,ZTA", "ztaState", false, true },  // XML text passes the tag check
        { "ztaState, ZTA", "ZTA", true, false },           // pieces are not trimmed
        { "", "ztaState", true, false },
        { "ztaState,ZTA,ZTA", "Sta", true, false },        // no partial matches
    };

    int i = 0;
    for (auto& c : cases)
    {
        const auto name = "case" + juce::String (i++) + ".zentarapatch";
        juce::File file;
        if (c.binary)
            file = binaryWithRoot (name, c.root);
        else
        {
            file = folder.getChildFile (name);
            file.replaceWithText ("<?xml version=\"1.0\"?>\n<" + c.root + "/>");
        }

        EXPECT_EQ (qrn::checkSaveDataForValidTag (c.tags, file), c.expected) << c.tags << " / " << c.root;
    }

    // Missing, empty, and larger than the limit: not valid.
    EXPECT_FALSE (qrn::checkSaveDataForValidTag ("ztaState", folder.getChildFile ("missing.zentarapatch")));
    // A zero-byte file with a preset's name must be refused.
    auto empty = folder.getChildFile ("empty.zentarapatch");
    empty.create();
    EXPECT_FALSE (qrn::checkSaveDataForValidTag ("ztaState", empty));

    auto huge = folder.getChildFile ("huge.zentarapatch");
    {
        juce::FileOutputStream out (huge);
        juce::MemoryBlock head;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("ztaState"), head);
        out.write (head.getData(), head.getSize());
        // Zero padding of maximumFileSize bytes after a valid binary head puts the file over the
        // size limit, so it must be refused on size alone although its head parses.
        juce::MemoryBlock padding ((size_t) qrn::PresetFiles::maximumFileSize, true);
        out.write (padding.getData(), padding.getSize());
    }
    EXPECT_FALSE (qrn::checkSaveDataForValidTag ("ztaState", huge));
}

TEST (PresetTagCheck, BinaryLengthFieldsThatDoNotFitAreRejected)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("ztaState"), block);
    ASSERT_NE (qrn::PresetFiles::parseSaveData (block, false), nullptr);

    // Overwrites the length field, the four little-endian bytes after the first word, with zero,
    // two values far past the data, and the block's whole size, which is 8 more than what follows
    // the header. parseSaveData must return null for each rather than read beyond the block.
    for (auto length : { 0u, 0x7fffffffu, 0xffffffffu, (juce::uint32) block.getSize() })
    {
        auto copy = block;
        const auto le = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (static_cast<char*> (copy.getData()) + 4, &le, 4);
        EXPECT_EQ (qrn::PresetFiles::parseSaveData (copy, false), nullptr) << length;
    }
}

//==============================================================================
// Folder scan and preset menu
TEST (PresetMenu, AnEmptyFolderOrOneWithOnlyOtherFilesShowsNoPresetsFound)
{
    ToolbarRig rig;
    // With nothing to list, the menu must hold exactly one entry, reading "No Presets Found",
    // disabled and without an action.
    auto check = [&]
    {
        const auto entries = listMenu (rig.toolbar->buildPresetMenu());
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].path, "No Presets Found");
        EXPECT_FALSE (entries[0].enabled);
        EXPECT_FALSE (entries[0].action);
    };

    check();
    // Neither a file without the preset extension nor an empty sub-folder may turn into a preset
    // entry.
    rig.folder.getChildFile ("readme.txt").replaceWithText ("hello");
    rig.folder.getChildFile ("empty folder").createDirectory();
    check();
}

TEST (PresetMenu, SubFoldersComeBeforePresetsAtEveryLevel)
{
    ToolbarRig rig;
    rig.writePreset ("a/p.zentarapatch");

    // Menu paths are the folder levels joined by slashes, with the extension dropped.
    EXPECT_EQ (menuPaths (rig.toolbar->buildPresetMenu()), juce::StringArray ({ "a", "a/p" }));

    rig.writePreset ("top.zentarapatch");
    rig.writePreset ("a/b/deep.zentarapatch");
    rig.folder.getChildFile ("a/c").createDirectory(); // a folder without presets still shows
    rig.folder.getChildFile ("a/ignored.txt").replaceWithText ("x");

    const auto entries = listMenu (rig.toolbar->buildPresetMenu());
    juce::StringArray paths;
    for (auto& e : entries)
        paths.add (e.path);

    // Sub-folders (in file-system order) before the presets of each level.
    EXPECT_TRUE (paths.contains ("a/b/deep"));
    EXPECT_TRUE (paths.contains ("a/c"));
    EXPECT_LT (paths.indexOf ("a"), paths.indexOf ("top"));
    EXPECT_LT (paths.indexOf ("a/b"), paths.indexOf ("a/p"));
    EXPECT_LT (paths.indexOf ("a/c"), paths.indexOf ("a/p"));
    EXPECT_FALSE (paths.contains ("a/ignored"));
    // presetFiles holds only the three presets, with the top folder's own preset first, although
    // the menu itself puts sub-folders first.
    EXPECT_EQ (rig.toolbar->presetFiles.size(), 3);
    EXPECT_EQ (rig.toolbar->presetFiles[0].getFileName(), "top.zentarapatch"); // the folder's own first

    // The framework shows a sub-menu without items disabled.
    for (auto& e : entries)
        EXPECT_EQ (e.enabled, e.path != "a/c") << e.path;
}

TEST (PresetMenu, NamesThatOnlyMatchThePatternAreListedButDoNothing)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    // notes.txtxml has neither the preset extension nor an .xml one, and p.ZENTARAPATCH differs
    // from the preset extension only in case.
    const auto notes = rig.writePreset ("notes.txtxml");
    const auto shouting = rig.writePreset ("p.ZENTARAPATCH");

    const auto entries = listMenu (rig.toolbar->buildPresetMenu());
    ASSERT_NE (findEntry (entries, "notes"), nullptr);

    // The pattern follows the file system's case rule; the extension test is exact everywhere.
    EXPECT_EQ (findEntry (entries, "p") != nullptr, ! juce::File::areFileNamesCaseSensitive());

    const auto before = rig.state();
    rig.set ("outputGain", -12.0f);
    const auto changed = rig.state();

    // The state after the gain change is the reference. Neither the menu action nor the direct
    // load may restore anything, open an alert or set a current preset.
    findEntry (entries, "notes")->action();
    rig.toolbar->loadPresetFile (shouting);

    EXPECT_EQ (rig.toolbar->alertWindow, nullptr);
    EXPECT_EQ (rig.state(), changed);
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "No Preset");
    EXPECT_EQ (rig.toolbar->currentPresetFile, juce::File());
    juce::ignoreUnused (before);
}

// File names may hold any bytes. Those the framework's strings hold in their own shape
// (surrogates, values above U+10FFFF) are listed and load; the others, whose copies the
// framework's string code sizes wrongly, are left out instead of corrupting memory.
TEST (PresetMenu, FileNamesThatAreNotUTF8AreListedOnlyWhenTheFrameworkHoldsThemSafely)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    const auto state = rig.state();
    const std::pair<std::string, bool> names[] = {
        { "\xED\xA0\x80", true },      // a surrogate
        { "\xF5\x80\x80\x80x", true }, // above U+10FFFF
        { "\xC1\x81", false },          // overlong
        { "\xE4" "A", false },           // cut short
        { "a\x80", false },              // a lone continuation byte, read as zero
        { "\xF0\x80\x80\x80", false },  // read as zero
    };

    // Removed by their bytes: the framework's own folder listing would overrun on them too.
    struct Files
    {
        std::vector<std::string> paths;
        ~Files()
        {
            for (auto& path : paths)
                std::remove (path.c_str());
        }
    } files;

    for (const auto& [name, listed] : names)
    {
        // The paths are built as std::string and written with std::ofstream, so the raw bytes
        // reach the file system without passing through the framework's string conversion.
        files.paths.push_back (rig.folder.getFullPathName().toStdString() + "/" + name + ".zentarapatch");
        std::ofstream out (files.paths.back(), std::ios::binary);
        out.write (static_cast<const char*> (state.getData()), (std::streamsize) state.getSize());
        ASSERT_TRUE (out.good()) << files.paths.back();
    }

    // A fresh scan. Every file it lists must also load through tryLoadPresetFile and show its own
    // name.
    rig.toolbar->getPresetFiles();
    std::set<std::string> found;
    for (auto& file : rig.toolbar->presetFiles)
        found.insert (file.getFileNameWithoutExtension().toStdString());

    for (const auto& [name, listed] : names)
        EXPECT_EQ (found.count (name), listed ? 1u : 0u) << juce::String::toHexString (name.data(), (int) name.size());

    for (auto& file : rig.toolbar->presetFiles)
    {
        EXPECT_EQ (rig.toolbar->tryLoadPresetFile (file), qrn::TopToolbar::LoadResult::loaded);
        EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), file.getFileNameWithoutExtension());
    }
}

TEST (PresetMenu, ALinkBackUpTheTreeIsScannedOnceAndTheDepthIsBounded)
{
    ToolbarRig rig;
    rig.writePreset ("a/p.zentarapatch");
    const auto link = rig.folder.getChildFile ("a/loop");
    // A link inside a, pointing back to the presets folder itself, makes a cycle. The scan must
    // visit each real folder only once.
    ASSERT_TRUE (rig.folder.createSymbolicLink (link, true));

    juce::File deep = rig.folder;
    // Twelve nested folders put "too deep" past the depth bound, while ok.zentarapatch, eight
    // folders down, is still within it.
    for (int i = 0; i < 12; ++i)
        deep = deep.getChildFile ("d" + juce::String (i));
    deep.createDirectory();
    deep.getChildFile ("too deep.zentarapatch").replaceWithText ("x");
    rig.folder.getChildFile ("d0/d1/d2/d3/d4/d5/d6/d7/ok.zentarapatch").replaceWithText ("x");

    const auto scan = qrn::PresetFiles::scan (rig.folder, rig.toolbar->getScanPattern());
    // limited reports that the scan stopped short, here at the depth bound.
    EXPECT_TRUE (scan.limited);

    juce::StringArray names;
    for (auto& f : scan.allPresets)
        names.add (f.getFileName());
    names.sort (true);
    // Exactly two presets: p found once despite the loop, and ok. They are sorted first because
    // scan order follows the file system.
    EXPECT_EQ (names, juce::StringArray ({ "ok.zentarapatch", "p.zentarapatch" }));

    EXPECT_NE (rig.toolbar->buildPresetMenu().getNumItems(), 0);
}

TEST (PresetMenu, TheScanLooksAtNoMoreThanTheEntryLimit)
{
    const auto folder = makeTemporaryFolder ("many");
    // Fifty files more than the entry limit: the scan must stop with limited set and exactly
    // maximumScanEntries presets.
    for (int i = 0; i < qrn::PresetFiles::maximumScanEntries + 50; ++i)
        folder.getChildFile ("p" + juce::String (i) + ".zentarapatch").create();

    const auto scan = qrn::PresetFiles::scan (folder, "*xml,*zentarapatch");
    EXPECT_TRUE (scan.limited);
    EXPECT_EQ (scan.allPresets.size(), qrn::PresetFiles::maximumScanEntries);
}

#if JUCE_LINUX || JUCE_MAC
// A FIFO with a preset's name would block an open for reading until a writer comes.
TEST (PresetLoad, AFifoIsNeitherListedNorOpenedAndLoadingItReturnsAtOnce)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    rig.writePreset ("real.zentarapatch");
    const auto fifo = rig.folder.getChildFile ("x.zentarapatch");
    const auto legacyFifo = rig.folder.getChildFile ("y.xml");
    const auto linkToFifo = rig.folder.getChildFile ("link.zentarapatch");
    // One FIFO has the preset extension and one the legacy .xml name, and a link points to the
    // first.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::mkfifo (legacyFifo.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));

    // Should a read block after all, a writer comes after a generous limit, so that the
    // test fails instead of hanging.
    std::atomic<bool> finished { false }, unblocked { false };
    // The watchdog polls every 100 ms for up to 30 s. If the test has not finished by then, it
    // opens each FIFO for reading and writing without blocking, which gives a blocked reader its
    // writer, and records that it had to.
    std::thread watchdog ([&]
    {
        for (int i = 0; i < 300 && ! finished; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

        if (! finished)
        {
            unblocked = true;
            for (auto* f : { &fifo, &legacyFifo })
            {
                const auto fd = ::open (f->getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
                if (fd >= 0)
                    ::close (fd);
            }
        }
    });

    // Only the real preset is listed, neither FIFO nor the link to one.
    EXPECT_EQ (menuPaths (rig.toolbar->buildPresetMenu()), juce::StringArray ({ "real" }));
    EXPECT_EQ (rig.toolbar->presetFiles.size(), 1);

    EXPECT_FALSE (qrn::checkSaveDataForValidTag ("ztaState,ZTA,ZTA", fifo));
    // readFile on the link must return empty data instead of waiting on the FIFO behind it.
    EXPECT_TRUE (qrn::PresetFiles::readFile (linkToFifo).isEmpty());

    const auto before = rig.state();
    for (auto* f : { &fifo, &linkToFifo, &legacyFifo })
    {
        SCOPED_TRACE (f->getFileName());
        rig.toolbar->loadPresetFile (*f);
        EXPECT_EQ (rig.alertTitle(), "Invalid Save Data"); // never "Old File Format" for the legacy name
        ASSERT_TRUE (rig.answerAlert (1));
        EXPECT_EQ (rig.state(), before);
        EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "No Preset");
        EXPECT_EQ (rig.toolbar->currentPresetFile, juce::File());
    }

    finished = true;
    watchdog.join();
    // unblocked is set only if something waited on a FIFO until the watchdog released it.
    EXPECT_FALSE (unblocked.load()) << "a load waited for a writer";
}
#endif

//==============================================================================
// Loading
TEST (PresetLoad, AValidPresetRestoresTheStateAndShowsTheFileName)
{
    ToolbarRig rig;
    rig.set ("outputGain", -6.0f);
    // The name stored here is saved into the preset. On load it must be replaced by the file's own
    // name.
    rig.setStateProperty (nameId, "stored name");
    const auto preset = rig.writePreset ("My Sound.zentarapatch");

    rig.set ("outputGain", 3.0f);
    rig.toolbar->loadPresetFile (preset);

    EXPECT_FLOAT_EQ (rig.get ("outputGain"), -6.0f);
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "My Sound");
    EXPECT_EQ (rig.toolbar->currentPresetFile, preset);
    EXPECT_EQ (rig.stateProperty (nameId).toString(), "My Sound");
    EXPECT_EQ (rig.stateProperty (locationId).toString(), preset.getFullPathName());
    EXPECT_EQ (rig.toolbar->alertWindow, nullptr);
}

TEST (PresetLoad, SaveAfterLoadWritesTheLoadedFileNotThePathStoredInIt)
{
    ToolbarRig rig;
    const auto other = rig.writePreset ("Other.zentarapatch");
    const auto otherBytes = fileBytes (other);

    // A preset whose stored path names another existing preset.
    rig.setStateProperty (locationId, other.getFullPathName());
    const auto loaded = rig.writePreset ("Loaded.zentarapatch");

    rig.toolbar->loadPresetFile (loaded);
    EXPECT_EQ (rig.toolbar->currentPresetFile, loaded);

    rig.set ("inputGain", 4.0f);
    // Save must write currentPresetFile, not the path restored from the file. Other therefore
    // stays unchanged byte for byte, and no dialog opens.
    rig.toolbar->saveCurrentPreset();

    EXPECT_EQ (fileBytes (other), otherBytes);
    EXPECT_TRUE (rig.dialogTitles.isEmpty());

    // The saved file holds the new value and names itself.
    auto xml = juce::AudioProcessor::getXmlFromBinary (fileBytes (loaded).getData(), (int) fileBytes (loaded).getSize());
    ASSERT_NE (xml, nullptr);
    auto* state = xml->getChildByName ("PluginState");
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("CurrentPresetFileLocation"), loaded.getFullPathName());
    EXPECT_EQ (state->getStringAttribute ("CurrentPresetName"), "Loaded");

    // After reopening the editor (a new toolbar on the restored tree) Save still writes that file.
    rig.rebuildToolbar();
    // The rebuilt toolbar takes its current file from the restored tree, which now names Loaded
    // itself.
    EXPECT_EQ (rig.toolbar->currentPresetFile, loaded);
    rig.toolbar->saveCurrentPreset();
    EXPECT_EQ (fileBytes (other), otherBytes);
}

TEST (PresetLoad, AFileTheProcessorCannotRestoreIsReportedAndChangesNothing)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    const auto valid = rig.writePreset ("Valid.zentarapatch");
    rig.toolbar->loadPresetFile (valid);

    // The valid state's XML supplies files that parse but are not in the form a load accepts.
    auto state = rig.state();
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> write;
    } cases[] = {
        { "plain XML text with the saved-state root",
          [&] (const juce::File& f) { f.replaceWithText (xml->toString()); } },
        { "plain XML text of the parameter tree",
          [&] (const juce::File& f) { f.replaceWithText (xml->getChildByName ("ZTA")->toString()); } },
        { "binary form with the parameter tree as root (an accepted tag)",
          [&] (const juce::File& f)
          {
              juce::MemoryBlock b;
              juce::AudioProcessor::copyXmlToBinary (*xml->getChildByName ("ZTA"), b);
              f.replaceWithData (b.getData(), b.getSize());
          } },
        { "another root tag", [&] (const juce::File& f) { f.replaceWithText ("<Other/>"); } },
        { "not XML", [&] (const juce::File& f) { f.replaceWithText ("garbage"); } },
    };

    rig.set ("outputGain", 7.0f);
    const auto before = rig.state();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = rig.folder.getChildFile ("Bad.zentarapatch");
        c.write (file);

        // The same file name is rewritten for each case. After the alert is dismissed, the state,
        // label and current file must still be those of Valid, with outputGain at 7.
        rig.toolbar->loadPresetFile (file);

        EXPECT_EQ (rig.alertTitle(), "Invalid Save Data");
        ASSERT_NE (rig.toolbar->alertWindow, nullptr);
        EXPECT_EQ (rig.toolbar->alertMessage, "Save data could not be read!");
        EXPECT_TRUE (rig.answerAlert (1));

        EXPECT_EQ (rig.state(), before);
        EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "Valid");
        EXPECT_EQ (rig.toolbar->currentPresetFile, valid);
    }
}

//==============================================================================
// Saving
TEST (PresetSave, WithoutAPresetToWriteSaveOpensSaveAs)
{
    ToolbarRig rig;

    // With nothing writable, Save must open the Save As dialog within 10 s of message pumping.
    // Answering with an empty file cancels it.
    auto expectSaveAs = [&] (const char* what)
    {
        SCOPED_TRACE (what);
        rig.dialogTitles.clear();
        rig.toolbar->saveCurrentPreset();
        ASSERT_TRUE (pumpUntil ([&] { return rig.dialogTitles.size() > 0; }, 10000));
        EXPECT_EQ (rig.dialogTitles[0], "Save Preset As");
        rig.answerDialog ({}); // cancelled: nothing happens
    };

    expectSaveAs ("no current preset");

    const auto preset = rig.writePreset ("Gone.zentarapatch");
    rig.toolbar->loadPresetFile (preset);
    // The current preset is deleted after loading, so Save may not quietly recreate it.
    preset.deleteFile();
    expectSaveAs ("current preset deleted");

    // A path from a project that names something that is not a preset is never written.
    const auto notAPreset = rig.folder.getChildFile ("notes.txt");
    notAPreset.replaceWithText ("my notes");
    // rebuildToolbar makes the toolbar take its current file from the tree. A path to a text file,
    // and later one whose extension differs only in case, must both lead to Save As and stay
    // unwritten.
    rig.setStateProperty (locationId, notAPreset.getFullPathName());
    rig.rebuildToolbar();
    expectSaveAs ("current file is not a preset");
    EXPECT_EQ (notAPreset.loadFileAsString(), "my notes");

    const auto shouting = rig.folder.getChildFile ("Loud.ZENTARAPATCH");
    shouting.replaceWithText ("keep");
    rig.setStateProperty (locationId, shouting.getFullPathName());
    rig.rebuildToolbar();
    expectSaveAs ("extension differs in case");
    EXPECT_EQ (shouting.loadFileAsString(), "keep");
}

TEST (PresetSave, SaveAsAddsTheExtensionAndTheResultIsListed)
{
    ToolbarRig rig;
    // The extension is added unless the typed name already ends in it exactly. A dot elsewhere, as
    // in v1.2 or old.xml, stays part of the name.
    const struct
    {
        const char* typed;
        const char* written;
    } cases[] = {
        { "Bright", "Bright.zentarapatch" },
        { "Dark.zentarapatch", "Dark.zentarapatch" },
        { "v1.2", "v1.2.zentarapatch" },
        { "old.xml", "old.xml.zentarapatch" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        rig.toolbar->showSaveAsDialog();
        EXPECT_EQ (rig.dialogTitles.strings.getLast(), "Save Preset As");
        rig.answerDialog (rig.folder.getChildFile (c.typed));

        const auto written = rig.folder.getChildFile (c.written);
        ASSERT_TRUE (written.existsAsFile());
        EXPECT_EQ (fileBytes (written), rig.state());
        EXPECT_EQ (rig.toolbar->currentPresetFile, written);
        EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), written.getFileNameWithoutExtension());
        EXPECT_NE (findEntry (listMenu (rig.toolbar->buildPresetMenu()), written.getFileNameWithoutExtension()), nullptr);
    }

    // No file without the extension is left from the first case.
    EXPECT_FALSE (rig.folder.getChildFile ("Bright").exists());
}

TEST (PresetSave, TheFirstSaveCreatesTheDefaultPresetsFolder)
{
    ToolbarRig rig;
    // Clearing the stored folder makes the rebuilt toolbar fall back to the default folder and
    // store it back. The checks below expect it to lie in quarnel/Zentara under the folder that
    // XDG_DATA_HOME names.
    qrn::QRNApplicationProperties::writeSharedValue (rig.processor.settings, "DefPresetFP", "");
    rig.rebuildToolbar();

    const auto expected = qrn::PresetFiles::getDefaultFolder ("Zentara");
    EXPECT_EQ (juce::File (rig.toolbar->presetFolder), expected);
    EXPECT_TRUE (expected.getFullPathName().contains ("quarnel/Zentara"));
    EXPECT_TRUE (expected.isAChildOf (juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}))));
    EXPECT_EQ (qrn::QRNApplicationProperties::readSharedValue (rig.processor.settings, "DefPresetFP"),
               rig.toolbar->presetFolder);

    // Removed first, so the save must create the folder itself.
    expected.deleteRecursively();
    rig.toolbar->showSaveAsDialog();
    rig.answerDialog (expected.getChildFile ("First"));
    EXPECT_TRUE (expected.getChildFile ("First.zentarapatch").existsAsFile());
    expected.deleteRecursively();
}

TEST (PresetSave, TheDialogsStartInsideThePresetsFolderWhichTheyCreateFirst)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    const auto base = makeTemporaryFolder ("fresh-machine");
    // The presets folder lies two levels below a fresh base, so neither level exists yet.
    const auto presets = base.getChildFile ("quarnel").getChildFile ("Zentara");
    qrn::QRNApplicationProperties::writeSharedValue (rig.processor.settings, "DefPresetFP", presets.getFullPathName());
    rig.rebuildToolbar();

    // Each dialog, opened with the folder deleted, must create it and start in it, without any
    // alert.
    for (auto dialog : { &qrn::PluginMainToolbar::showSaveAsDialog, &qrn::PluginMainToolbar::showLoadDialog })
    {
        base.getChildFile ("quarnel").deleteRecursively();
        ASSERT_FALSE (presets.exists());

        ((*rig.toolbar).*dialog)();
        ASSERT_EQ (rig.dialogStartFolders.size(), rig.dialogTitles.size());
        ASSERT_FALSE (rig.dialogStartFolders.isEmpty());
        EXPECT_EQ (rig.dialogStartFolders.getLast(), presets) << rig.dialogTitles.strings.getLast();
        EXPECT_TRUE (presets.isDirectory()) << rig.dialogTitles.strings.getLast();
        EXPECT_EQ (rig.toolbar->alertWindow, nullptr);
        rig.answerDialog ({});
    }

    // Saved where the dialog started, the preset is listed.
    rig.toolbar->showSaveAsDialog();
    rig.answerDialog (rig.dialogStartFolders.getLast().getChildFile ("MyPreset"));
    EXPECT_TRUE (presets.getChildFile ("MyPreset.zentarapatch").existsAsFile());
    EXPECT_NE (findEntry (listMenu (rig.toolbar->buildPresetMenu()), "MyPreset"), nullptr);

    // A folder that cannot be created (a file stands in its path): the user is told
    // why, and then gets the dialog anyway.
    const auto blocker = base.getChildFile ("a file");
    blocker.replaceWithText ("x");
    // The stored folder's parent is a file, so the folder cannot be created.
    qrn::QRNApplicationProperties::writeSharedValue (rig.processor.settings, "DefPresetFP",
                                                     blocker.getChildFile ("Zentara").getFullPathName());
    rig.toolbar->getPresetFiles();
    // The dialog count before Save As: the alert must come first, and the dialog only once the
    // alert is answered.
    const auto launched = rig.dialogTitles.size();

    rig.toolbar->showSaveAsDialog();
    EXPECT_EQ (rig.alertTitle(), "Presets folder could not be created");
    EXPECT_TRUE (rig.toolbar->alertMessage.contains (blocker.getFullPathName() + " is a file")) << rig.toolbar->alertMessage;
    EXPECT_EQ (rig.dialogTitles.size(), launched);
    ASSERT_TRUE (rig.answerAlert (1));
    ASSERT_EQ (rig.dialogTitles.size(), launched + 1);
    EXPECT_EQ (rig.dialogTitles.strings.getLast(), "Save Preset As");
    rig.answerDialog ({});
}

TEST (PresetSave, AFileThatAppearsDuringSaveAsIsNeverReplaced)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    const auto target = rig.folder.getChildFile ("Race.zentarapatch");

    // Another program writes the name after the dialog's check, while the state is taken.
    auto capture = rig.toolbar->getStateFn;
    // Wraps the state hook so that the target appears between the dialog's check for an existing
    // file and the write. The save must then stop and ask instead of replacing the file.
    rig.toolbar->getStateFn = [&] (juce::MemoryBlock& block)
    {
        if (! target.exists())
            target.replaceWithText ("someone else's");
        capture (block);
    };

    rig.toolbar->showSaveAsDialog();
    rig.answerDialog (rig.folder.getChildFile ("Race"));

    EXPECT_EQ (rig.alertTitle(), "Replace Preset");
    EXPECT_EQ (target.loadFileAsString(), "someone else's");
    // Until the user answers, nothing names Race as the current preset.
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "No Preset");
    EXPECT_EQ (rig.toolbar->currentPresetFile, juce::File());
    EXPECT_EQ (rig.stateProperty (nameId).toString(), "No Preset");

    ASSERT_TRUE (rig.answerAlert (1)); // Replace
    EXPECT_EQ (fileBytes (target), rig.state());
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "Race");

    // The same final step, taken alone: an existing name is refused, and nothing is left behind.
    const auto taken = rig.folder.getChildFile ("Taken.zentarapatch");
    taken.replaceWithText ("kept");
    bool existed = false;
    // With the third argument false, as here, writeFile must fail and report through existed that
    // the target was already there.
    const auto written = qrn::PresetFiles::writeFile (taken, rig.state(), false, &existed);
    EXPECT_TRUE (written.failed());
    EXPECT_TRUE (existed);
    EXPECT_EQ (taken.loadFileAsString(), "kept");
    // Two files, Race and Taken. Counting again with hidden files included shows that no temporary
    // file remains.
    EXPECT_EQ (rig.folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 2);
    EXPECT_EQ (rig.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2); // no temporary file stays
}

TEST (PresetSave, EveryNameTheFileSystemTakesIsSavedAndALongerOneIsReportedAsTooLong)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;

    // 255 bytes with the extension: the longest name a usual file system takes.
    const auto longest = juce::String::repeatedString ("n", 255 - 13);
    juce::String cjk;
    // 80 characters of 3 bytes each make 240 bytes, or 253 with the extension, while being only 93
    // characters long.
    for (int i = 0; i < 80; ++i)
        cjk += juce::String::charToString ((juce::juce_wchar) (0x4e00 + i)); // 3 bytes each

    for (auto& name : { longest, cjk })
    {
        SCOPED_TRACE (name.getNumBytesAsUTF8());
        rig.toolbar->showSaveAsDialog();
        rig.answerDialog (rig.folder.getChildFile (name));
        EXPECT_EQ (rig.toolbar->alertWindow, nullptr) << rig.toolbar->alertMessage;
        const auto written = rig.folder.getChildFile (name + ".zentarapatch");
        ASSERT_TRUE (written.existsAsFile());
        EXPECT_EQ (fileBytes (written), rig.state());
        EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), name);

        // Saved again over itself.
        rig.toolbar->saveCurrentPreset();
        EXPECT_EQ (rig.toolbar->alertWindow, nullptr) << rig.toolbar->alertMessage;
    }

    rig.toolbar->showSaveAsDialog();
    // One letter more makes 256 bytes. This must be refused with a "too long" message, leaving the
    // CJK preset current.
    rig.answerDialog (rig.folder.getChildFile (longest + "n"));
    EXPECT_EQ (rig.alertTitle(), "Preset could not be saved");
    EXPECT_TRUE (rig.toolbar->alertMessage.contains ("too long")) << rig.toolbar->alertMessage;
    ASSERT_TRUE (rig.answerAlert (1));
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), cjk);
    EXPECT_EQ (rig.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2); // no temporary file stays
}

#if JUCE_LINUX || JUCE_MAC
TEST (PresetSave, SaveThroughALinkWritesTheLinkedFileAndKeepsTheLinkAndThePermissions)
{
    ToolbarRig rig;
    const auto elsewhere = makeTemporaryFolder ("linked-presets");
    const auto real = elsewhere.getChildFile ("Real.zentarapatch");
    real.replaceWithData (rig.state().getData(), rig.state().getSize());
    const auto link = rig.folder.getChildFile ("Linked.zentarapatch");
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    const auto plain = rig.writePreset ("Plain.zentarapatch");

    const struct
    {
        juce::File preset, written;
        int mode;
    } cases[] = { { link, real, 0640 }, { plain, plain, 0604 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.preset.getFileName());
        ASSERT_TRUE (setFileMode (c.written, c.mode));
        rig.toolbar->loadPresetFile (c.preset);
        ASSERT_EQ (rig.toolbar->currentPresetFile, c.preset);

        // A gain that differs per case: 0640 is 416, giving −7.5 + 4.16 = −3.34, and 0604 is 388,
        // giving −3.62.
        rig.set ("outputGain", -7.5f + (float) c.mode / 100.0f);
        rig.toolbar->saveCurrentPreset();

        EXPECT_EQ (rig.toolbar->alertWindow, nullptr) << rig.toolbar->alertMessage;
        EXPECT_EQ (fileBytes (c.written), rig.state());
        EXPECT_EQ (fileMode (c.written), c.mode);
        EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), c.preset.getFileNameWithoutExtension());
    }

    // The link must still be a link to Real, and no temporary file may be left beside Real.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), real);
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

// Root may write anything, so as root the test acts as an unprivileged user while it saves.
TEST (PresetSave, APresetTheUserMayNotWriteIsKeptAndSaveActsAsSaveAs)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    const auto locked = rig.writePreset ("Factory.zentarapatch");
    rig.toolbar->loadPresetFile (locked);
    // Read-only for everyone; only root could still write it, hence the unprivileged user around
    // the save.
    ASSERT_TRUE (setFileMode (locked, 0444));
    const auto kept = fileBytes (locked);
    rig.set ("outputGain", -4.0f);

    {
        ScopedUnprivilegedUser user;
        EXPECT_FALSE (rig.toolbar->isWritablePreset (locked));
        rig.dialogTitles.clear();
        rig.toolbar->saveCurrentPreset();
    }

    // The dialog may arrive after the user scope has ended, so messages are pumped until it
    // appears.
    ASSERT_TRUE (pumpUntil ([&] { return rig.dialogTitles.size() > 0; }, 10000));
    EXPECT_EQ (rig.dialogTitles[0], "Save Preset As");
    rig.answerDialog ({});
    EXPECT_EQ (fileBytes (locked), kept);
    EXPECT_EQ (fileMode (locked), 0444);

    // Chosen again in Save As and "Replace" answered: still not replaced, and the user is told.
    rig.toolbar->showSaveAsDialog();
    rig.answerDialog (locked);
    ASSERT_EQ (rig.alertTitle(), "Replace Preset");
    {
        ScopedUnprivilegedUser user;
        // Replace is answered as the unprivileged user, so the write fails and a second alert says
        // the file is write-protected.
        rig.toolbar->alertWindow->exitModalState (1);
        ASSERT_TRUE (pumpUntil ([&] { return rig.alertTitle() == "Preset could not be saved"; }, 10000));
    }
    EXPECT_TRUE (rig.toolbar->alertMessage.contains ("write-protected")) << rig.toolbar->alertMessage;
    ASSERT_TRUE (rig.answerAlert (1));
    EXPECT_EQ (fileBytes (locked), kept);
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "Factory");
}
#endif

//==============================================================================
// Restores by the host while the editor is open
struct EditorPresets
{
    // Opens a full editor with the presets folder set to a temporary one. It replaces the dialog
    // launcher with one that records the title and keeps the result callback, so saveAs can answer
    // it directly.
    EditorPresets()
    {
        qrn::QRNApplicationProperties::writeSharedValue (rig.processor.settings, "DefPresetFP", folder.getFullPathName());
        rig.open();
        toolbar().launchFileDialogFn = [this] (juce::FileChooser&, const juce::String& title, const juce::File&, int,
                                               std::function<void (const juce::File&)> onResult)
        {
            titles.add (title);
            pending = std::move (onResult);
        };
    }

    ZentaraToolbar& toolbar() { return rig.editor->toolbar; }

    // Runs Save As and answers with the given name. The callback is moved out before the call,
    // leaving pending empty afterwards.
    juce::File saveAs (const juce::String& name)
    {
        toolbar().showSaveAsDialog();
        auto answer = std::move (pending);
        answer (folder.getChildFile (name));
        return folder.getChildFile (name + ".zentarapatch");
    }

    // The processor's current state in save form, as a host would receive it.
    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        rig.processor.getStateInformation (block);
        return block;
    }

    juce::File folder = makeTemporaryFolder ("editor-restores");
    EditorRig rig;
    juce::StringArray titles;
    std::function<void (const juce::File&)> pending;
};

TEST (PresetRestore, AfterAHostRestoreTheNameShownIsTheRestoredOneAndSaveWritesThatFile)
{
    ZENTARA_REQUIRE_DISPLAY();

    // A restore on the message thread and one on another thread must both end with the same label.
    // From another thread the label changes later, so messages are pumped until it reads B.
    for (const bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread ? "restored on another thread" : "restored on the message thread");
        EditorPresets e;

        e.rig.set ("outputGain", -6.0f);
        const auto a = e.saveAs ("A");
        e.rig.set ("outputGain", -12.0f);
        const auto b = e.saveAs ("B");
        // Taken after saving B, so this state names B as its preset.
        const auto hostState = e.state();

        e.toolbar().loadPresetFile (a);
        ASSERT_EQ (e.toolbar().presetNameLabel.getText(), "A");
        ASSERT_FLOAT_EQ (e.rig.get ("outputGain"), -6.0f);
        const auto aBytes = fileBytes (a);

        if (fromAnotherThread)
        {
            std::thread host ([&] { e.rig.processor.setStateInformation (hostState.getData(), (int) hostState.getSize()); });
            host.join();
            EXPECT_TRUE (pumpUntil ([&] { return e.toolbar().presetNameLabel.getText() == "B"; }, 10000));
        }
        else
        {
            e.rig.processor.setStateInformation (hostState.getData(), (int) hostState.getSize());
        }

        EXPECT_EQ (e.toolbar().presetNameLabel.getText(), "B");
        EXPECT_EQ (e.toolbar().currentPresetFile, b);
        EXPECT_FLOAT_EQ (e.rig.get ("outputGain"), -12.0f);

        e.rig.set ("outputGain", -3.0f);
        e.toolbar().saveButton.onClick();

        // Two dialogs so far, both from saveAs. Save on the restored B must not open a third.
        EXPECT_TRUE (e.titles.size() == 2) << "Save opened a dialog";
        EXPECT_EQ (fileBytes (a), aBytes);
        EXPECT_EQ (fileBytes (b), e.state());
        EXPECT_EQ (e.toolbar().presetNameLabel.getText(), "B");

        // A restored state without a preset shows none, and Save then asks for a name.
        const auto bBytes = fileBytes (b);
        // A fresh processor's state holds no preset, so restoring it clears the name, and Save
        // must then ask for one.
        ZuboAudioProcessor fresh;
        juce::MemoryBlock freshState;
        fresh.getStateInformation (freshState);
        e.rig.processor.setStateInformation (freshState.getData(), (int) freshState.getSize());
        EXPECT_EQ (e.toolbar().presetNameLabel.getText(), "No Preset");
        e.toolbar().saveButton.onClick();
        EXPECT_TRUE (pumpUntil ([&] { return e.titles.size() == 3; }, 10000));
        EXPECT_EQ (fileBytes (b), bBytes);
    }
}

TEST (PresetSave, AfterTheHostRestoredAStateTheSavedPresetCarriesItsName)
{
    ToolbarRig rig;
    const auto hostState = rig.state();
    // The restore replaces the state tree. Save As must still write the new name into the tree
    // that is then current and into the file.
    rig.processor.setStateInformation (hostState.getData(), (int) hostState.getSize()); // a new tree

    rig.toolbar->showSaveAsDialog();
    rig.answerDialog (rig.folder.getChildFile ("After Restore"));

    const auto saved = fileBytes (rig.folder.getChildFile ("After Restore.zentarapatch"));
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("PluginState")->getStringAttribute ("CurrentPresetName"), "After Restore");
    EXPECT_EQ (rig.stateProperty (nameId).toString(), "After Restore");
}

TEST (PresetSave, ReplacingAnExistingFileIsAskedFirst)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    const auto existing = rig.folder.getChildFile ("Taken.zentarapatch");
    existing.replaceWithText ("previous");

    rig.toolbar->showSaveAsDialog();
    rig.answerDialog (rig.folder.getChildFile ("Taken"));
    EXPECT_EQ (rig.alertTitle(), "Replace Preset");
    EXPECT_EQ (existing.loadFileAsString(), "previous");

    ASSERT_TRUE (rig.answerAlert (0)); // Cancel
    EXPECT_EQ (existing.loadFileAsString(), "previous");
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "No Preset");

    rig.toolbar->showSaveAsDialog();
    rig.answerDialog (existing);
    ASSERT_TRUE (rig.answerAlert (1)); // Replace
    EXPECT_EQ (fileBytes (existing), rig.state());
    EXPECT_EQ (rig.toolbar->currentPresetFile, existing);
}

TEST (PresetSave, AFailedWriteIsReportedAndTheFormerPresetComesBack)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    const auto first = rig.writePreset ("First.zentarapatch");
    rig.toolbar->loadPresetFile (first);

    // A folder stands where the file should go.
    const auto blocked = rig.folder.getChildFile ("Blocked.zentarapatch");
    blocked.createDirectory();

    rig.toolbar->showSaveAsDialog();
    // Choosing the folder's own name asks to replace it. Agreeing makes the write fail, and the
    // former preset must come back everywhere.
    rig.answerDialog (blocked);
    ASSERT_TRUE (rig.answerAlert (1)); // replace it

    EXPECT_EQ (rig.alertTitle(), "Preset could not be saved");
    EXPECT_TRUE (rig.answerAlert (1));
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "First");
    EXPECT_EQ (rig.toolbar->currentPresetFile, first);
    EXPECT_EQ (rig.stateProperty (nameId).toString(), "First");
    EXPECT_EQ (rig.stateProperty (locationId).toString(), first.getFullPathName());

    // A state Load would refuse (here a document type): reported, and the preset stays.
    const auto firstBytes = fileBytes (first);
    // Written in the binary layout that parseSaveData checks, with the length field at byte 4: a
    // first word, the text length, the text and a terminating zero byte.
    rig.toolbar->getStateFn = [] (juce::MemoryBlock& block)
    {
        const std::string text = "<!DOCTYPE ztaState><ztaState/>";
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
    };
    rig.toolbar->saveCurrentPreset();
    EXPECT_EQ (rig.alertTitle(), "Preset could not be saved");
    EXPECT_TRUE (rig.answerAlert (1));
    EXPECT_EQ (fileBytes (first), firstBytes);
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "First");

    // No state to write (the hook unset): never an empty file over a preset.
    rig.toolbar->getStateFn = nullptr;
    rig.toolbar->saveCurrentPreset();
    EXPECT_EQ (rig.alertTitle(), "Preset could not be saved");
    EXPECT_TRUE (rig.answerAlert (1));
    EXPECT_EQ (fileBytes (first), firstBytes);
}

//==============================================================================
// Legacy presets
juce::File writeLegacy (ToolbarRig& rig, const juce::String& name, const juce::String& text)
{
    // Writes the text as is to a file of the given name in the rig's folder, as old presets were
    // stored.
    auto f = rig.folder.getChildFile (name);
    f.replaceWithText (text);
    return f;
}

// The current state's XML as text, the form of old presets.
juce::String legacyText (ToolbarRig& rig)
{
    auto state = rig.state();
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize())->toString();
}

TEST (PresetLegacy, OkayConvertsLoadsAndOnlyThenRemovesTheOldFile)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    rig.set ("outputGain", -9.0f);
    const auto old = writeLegacy (rig, "old.xml", legacyText (rig));
    rig.set ("outputGain", 2.0f);

    // Loading an .xml file asks to convert it; answer 1 is Okay.
    rig.toolbar->loadPresetFile (old);
    EXPECT_EQ (rig.alertTitle(), "Old File Format");
    ASSERT_TRUE (rig.answerAlert (1));

    const auto converted = rig.folder.getChildFile ("old.zentarapatch");
    EXPECT_FALSE (old.exists());
    ASSERT_TRUE (converted.existsAsFile());
    EXPECT_TRUE (qrn::PresetFiles::isBinarySaveData (fileBytes (converted))); // what the state hook reads
    EXPECT_FLOAT_EQ (rig.get ("outputGain"), -9.0f);
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "old");
    EXPECT_EQ (rig.toolbar->currentPresetFile, converted);
    EXPECT_EQ (rig.toolbar->alertWindow, nullptr);
}

TEST (PresetLegacy, ABareParameterTreeIsWrappedIntoASavedState)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    rig.set ("tuneFreq", 432.0f);
    auto state = rig.state();
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    // Only the parameter tree, without the saved-state root around it.
    const auto old = writeLegacy (rig, "params.xml", xml->getChildByName ("ZTA")->toString());
    rig.set ("tuneFreq", 440.0f);

    rig.toolbar->loadPresetFile (old);
    ASSERT_TRUE (rig.answerAlert (1));

    EXPECT_FLOAT_EQ (rig.get ("tuneFreq"), 432.0f);
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (rig.folder.getChildFile ("params.zentarapatch").existsAsFile());
}

TEST (PresetLegacy, CancelAndEveryFailureLeaveTheOldFileAsItIs)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    const auto text = legacyText (rig);

    {
        SCOPED_TRACE ("Cancel");
        const auto old = writeLegacy (rig, "old.xml", text);
        rig.toolbar->loadPresetFile (old);
        ASSERT_TRUE (rig.answerAlert (0));
        EXPECT_EQ (old.loadFileAsString(), text);
        EXPECT_FALSE (rig.folder.getChildFile ("old.zentarapatch").exists());
        EXPECT_EQ (rig.toolbar->alertWindow, nullptr);
    }
    {
        SCOPED_TRACE ("an existing preset of that name is kept; the conversion gets another name");
        const auto old = writeLegacy (rig, "twin.xml", text);
        const auto existing = rig.folder.getChildFile ("twin.zentarapatch");
        existing.replaceWithText ("the user's own preset");

        rig.toolbar->loadPresetFile (old);
        ASSERT_TRUE (rig.answerAlert (1));

        EXPECT_EQ (existing.loadFileAsString(), "the user's own preset");
        EXPECT_TRUE (rig.folder.getChildFile ("twin (2).zentarapatch").existsAsFile());
        EXPECT_FALSE (old.exists());
    }
    {
        SCOPED_TRACE ("the tag check fails");
        const auto old = writeLegacy (rig, "foreign.xml", "<?xml version=\"1.0\"?><SomethingElse a=\"1\"/>");
        rig.toolbar->loadPresetFile (old);
        // Okay first, then the Invalid Save Data alert. The old file stays and nothing new is
        // written.
        ASSERT_TRUE (rig.answerAlert (1));
        EXPECT_EQ (rig.alertTitle(), "Invalid Save Data");
        ASSERT_TRUE (rig.answerAlert (1));
        EXPECT_TRUE (old.existsAsFile());
        EXPECT_FALSE (rig.folder.getChildFile ("foreign.zentarapatch").exists());
    }
    {
        SCOPED_TRACE ("the new file cannot be written (its name is too long for the file system)");
        // Written directly: the usual replace goes through a temporary file whose name is longer still.
        const auto old = rig.folder.getChildFile (juce::String::repeatedString ("n", 245) + ".xml");
        {
            juce::FileOutputStream out (old);
            out.writeText (text, false, false, nullptr);
        }
        ASSERT_TRUE (old.existsAsFile());
        rig.toolbar->loadPresetFile (old);
        ASSERT_TRUE (rig.answerAlert (1));
        EXPECT_EQ (rig.alertTitle(), "Preset could not be converted");
        ASSERT_TRUE (rig.answerAlert (1));
        EXPECT_EQ (old.loadFileAsString(), text);
    }
}

#if JUCE_LINUX || JUCE_MAC
// Root writes into any folder, so as root the conversion runs as an unprivileged user.
TEST (PresetLegacy, AnUnwritableFolderLeavesTheOldFile)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    const auto sub = rig.folder.getChildFile ("locked");
    sub.createDirectory();
    const auto old = sub.getChildFile ("old.xml");
    const auto text = legacyText (rig);
    old.replaceWithText (text);
    // 0555 lets everyone read and enter the folder but not add files, so the conversion cannot
    // write its new file.
    ASSERT_TRUE (setFileMode (sub, 0555));

    {
        ScopedUnprivilegedUser user;
        rig.toolbar->convertLegacyFile (old);
    }

    EXPECT_EQ (rig.alertTitle(), "Preset could not be converted");
    rig.answerAlert (1);
    setFileMode (sub, 0755);
    EXPECT_EQ (old.loadFileAsString(), text);
    // Only old.xml is in the folder: no converted or temporary file was left.
    EXPECT_EQ (sub.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "No Preset");
}

// In a shared folder with the sticky bit a user may add files but not remove another
// user's file: the conversion works, the old file stays, and the user is told where.
TEST (PresetLegacy, AnOldFileThatCannotBeRemovedIsReportedAfterTheLoad)
{
    ZENTARA_REQUIRE_DISPLAY();
    if (! ScopedUnprivilegedUser::isRoot())
        GTEST_SKIP() << "needs a file of another user, which only root can make";

    ToolbarRig rig;
    const auto shared = rig.folder.getChildFile ("shared");
    shared.createDirectory();
    ASSERT_TRUE (setFileMode (shared, 01777));
    rig.set ("outputGain", -9.0f);
    const auto old = shared.getChildFile ("old.xml");
    old.replaceWithText (legacyText (rig));
    rig.set ("outputGain", 2.0f);

    {
        ScopedUnprivilegedUser user;
        rig.toolbar->convertLegacyFile (old);
    }

    EXPECT_EQ (rig.alertTitle(), "Old file could not be removed");
    EXPECT_TRUE (rig.toolbar->alertMessage.contains (old.getFullPathName())) << rig.toolbar->alertMessage;
    ASSERT_TRUE (rig.answerAlert (1));

    const auto converted = shared.getChildFile ("old.zentarapatch");
    EXPECT_TRUE (old.existsAsFile());
    EXPECT_TRUE (converted.existsAsFile());
    EXPECT_FLOAT_EQ (rig.get ("outputGain"), -9.0f);
    EXPECT_EQ (rig.toolbar->presetNameLabel.getText(), "old");
    EXPECT_EQ (rig.toolbar->currentPresetFile, converted);
}
#endif

//==============================================================================
// Lifetime and threads
TEST (PresetToolbarLifetime, AnAlertAnsweredAfterTheToolbarIsGoneDoesNothing)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    const auto old = writeLegacy (rig, "old.xml", legacyText (rig));

    rig.toolbar->loadPresetFile (old);
    ASSERT_EQ (rig.alertTitle(), "Old File Format");
    // A SafePointer becomes null once the alert is deleted, which shows whether closing the
    // toolbar removed it.
    juce::Component::SafePointer<juce::AlertWindow> alert (rig.toolbar->alertWindow.get());

    rig.toolbar.reset(); // the host closed the editor
    EXPECT_EQ (alert, nullptr);

    // Whatever answer was on its way arrives now.
    pumpMessages (100);
    // No modal component may remain, and the late answer must have converted nothing.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (old.existsAsFile());
    EXPECT_FALSE (rig.folder.getChildFile ("old.zentarapatch").exists());
}

TEST (PresetToolbarLifetime, DialogAndMenuAnswersForAGoneToolbarDoNothing)
{
    ToolbarRig rig;
    rig.writePreset ("p.zentarapatch");
    auto entries = listMenu (rig.toolbar->buildPresetMenu());
    rig.toolbar->showSaveAsDialog();
    // The result callback is taken before the toolbar goes and called afterwards, as is a menu
    // entry's action. Neither may write a file.
    auto answer = std::move (rig.pendingDialog);

    rig.toolbar.reset();
    answer (rig.folder.getChildFile ("late"));
    findEntry (entries, "p")->action();

    EXPECT_FALSE (rig.folder.getChildFile ("late.zentarapatch").exists());
}

TEST (PresetToolbarThreads, WritesToTheStateTreeWaitForTheProcessorsLock)
{
    ToolbarRig rig;
    std::atomic<bool> holding { false }, released { false };

    // The host thread holds the plugin state lock for 200 ms. setPresetNameAndFile on this thread
    // must block until the lock is released, so released is already true when it returns.
    std::thread host ([&]
    {
        const juce::ScopedLock lock (rig.processor.getPluginStateLock());
        holding = true;
        juce::Thread::sleep (200);
        released = true;
    });

    // Spins until the host thread holds the lock, so the write really meets it.
    while (! holding)
        juce::Thread::yield();

    rig.toolbar->setPresetNameAndFile ("Locked", rig.folder.getChildFile ("Locked.zentarapatch"));
    const auto waited = released.load();
    host.join();

    EXPECT_TRUE (waited);
    EXPECT_EQ (rig.stateProperty (nameId).toString(), "Locked");
}

TEST (PresetToolbarSettings, AFolderChosenInOneInstanceIsUsedByAnother)
{
    ToolbarRig first ("first");
    ToolbarRig second ("second");
    const auto chosen = makeTemporaryFolder ("chosen");
    chosen.getChildFile ("shared.zentarapatch").replaceWithText ("x");

    first.toolbar->settingsMenu.chooseFolder();
    EXPECT_EQ (first.dialogTitles[0], "Select Presets File Path");
    first.answerDialog (chosen);

    // The other processor's settings object saves its own copy meanwhile.
    qrn::QRNApplicationProperties::writeSharedValue (second.processor.settings, "SCALE", 120.0);

    // The second instance must see the folder chosen in the first, even though its own settings
    // object wrote after the choice. The first must still read the zoom value of 120 that the
    // second wrote.
    second.toolbar->getPresetFiles();
    EXPECT_EQ (second.toolbar->presetFolder, chosen.getFullPathName());
    EXPECT_EQ (second.toolbar->presetFiles.size(), 1);

    first.toolbar->getPresetFiles();
    EXPECT_EQ (first.toolbar->presetFolder, chosen.getFullPathName());
    EXPECT_FLOAT_EQ (qrn::PluginMainToolbar::getStoredZoomEntry (first.processor.settings), 120.0f);

    // A cancelled dialog keeps the folder.
    first.toolbar->settingsMenu.chooseFolder();
    first.answerDialog ({});
    // A cancelled folder dialog leaves the stored folder unchanged.
    EXPECT_EQ (qrn::QRNApplicationProperties::readSharedValue (first.processor.settings, "DefPresetFP"), chosen.getFullPathName());
}

//==============================================================================
// Round trip of everything a preset holds
TEST (PresetRoundTrip, EveryParameterAndTheModeSettingsComeBack)
{
    ToolbarRig rig;
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    auto& parameters = rig.processor.getParameters();
    // The round trip covers all 765 parameters; a change in the count fails here first.
    ASSERT_EQ (parameters.size(), 765);

    // Compared as the tree holds them: switches and steps snap to their own values.
    auto rawValues = [&]
    {
        std::vector<float> values;
        for (auto* p : parameters)
            values.push_back (rig.processor.parameters.getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID())->load());
        return values;
    };

    // Random normalised values for every parameter; the tree then holds them snapped to each
    // parameter's own steps.
    for (auto* p : parameters)
        p->setValueNotifyingHost (unit (random));
    const auto saved = rawValues();

    {
        const juce::ScopedLock lock (rig.processor.getPluginStateLock());
        rig.processor.pluginState.setProperty ("fugMode", true, nullptr);
        auto midSide = rig.processor.pluginState.getChildWithName ("midSideTree");
        midSide.setProperty ("msEncodeIn", true, nullptr);
        midSide.setProperty ("msEncodeOut", true, nullptr);
    }

    rig.toolbar->showSaveAsDialog();
    rig.answerDialog (rig.folder.getChildFile ("Everything"));
    const auto preset = rig.folder.getChildFile ("Everything.zentarapatch");
    ASSERT_TRUE (preset.existsAsFile());

    // Mirrors every normalised value about the midpoint so that nearly all change. A value at 0.5,
    // or one that snaps back to the same step, may stay put, so only more than 600 changes are
    // required.
    for (auto* p : parameters)
        p->setValueNotifyingHost (1.0f - p->getValue());
    {
        const juce::ScopedLock lock (rig.processor.getPluginStateLock());
        rig.processor.pluginState.setProperty ("fugMode", false, nullptr);
        auto midSide = rig.processor.pluginState.getChildWithName ("midSideTree");
        midSide.setProperty ("msEncodeIn", false, nullptr);
        midSide.setProperty ("msEncodeOut", false, nullptr);
    }

    const auto beforeLoad = rawValues();
    int moved = 0;
    for (size_t i = 0; i < saved.size(); ++i)
        moved += beforeLoad[i] != saved[i] ? 1 : 0;
    EXPECT_GT (moved, 600); // the change reached (nearly) every parameter

    rig.toolbar->loadPresetFile (preset);

    const auto changed = rawValues();
    int differing = 0;
    for (size_t i = 0; i < saved.size(); ++i)
    {
        // Relative tolerance: a saved value of 1000 may differ by up to about 0.1.
        if (std::abs (changed[i] - saved[i]) > 1.0e-4f * (1.0f + std::abs (saved[i])))
            ++differing;
    }
    EXPECT_EQ (differing, 0);

    const juce::ScopedLock lock (rig.processor.getPluginStateLock());
    EXPECT_TRUE ((bool) rig.processor.pluginState.getProperty ("fugMode"));
    EXPECT_TRUE ((bool) rig.processor.pluginState.getChildWithName ("midSideTree").getProperty ("msEncodeIn"));
    EXPECT_TRUE ((bool) rig.processor.pluginState.getChildWithName ("midSideTree").getProperty ("msEncodeOut"));
    // Loading must also reach the processor's own flags that follow the mode and mid/side
    // settings, not only the tree properties.
    EXPECT_TRUE (rig.processor.differenceRequested.load());
    EXPECT_TRUE (rig.processor.msEncodeInValue);
    EXPECT_TRUE (rig.processor.msEncodeOutValue);
}
} // namespace
