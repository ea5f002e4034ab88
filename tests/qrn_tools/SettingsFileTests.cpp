#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "ChosenCases.h"
#include "TestHelpers.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <csignal>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
using Props = qrn::QRNApplicationProperties;

const juce::String expectedTags = "ztaState,ZTA,ZTA";

/** A pair of empty settings roots in a fresh temporary folder. */
struct SettingsFolders
{
    juce::File root = zentara::test::makeTemporaryFolder ("settings");
    Props::Locations locations { root.getChildFile ("user"), root.getChildFile ("machine") };

    juce::File oldUserFile() const { return locations.userFolder.getChildFile ("quarnel/Zentara.config"); }
    juce::File oldMachineFile() const { return locations.machineFolder.getChildFile ("quarnel/Zentara.config"); }
    juce::File newUserFile() const { return locations.userFolder.getChildFile ("quarnel/Zentara/Zentara.config"); }
    juce::File newMachineFile() const { return locations.machineFolder.getChildFile ("quarnel/Zentara/Zentara.config"); }
};

juce::PropertiesFile::Options xmlOptions()
{
    juce::PropertiesFile::Options o;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

void writeSettings (const juce::File& file, std::initializer_list<std::pair<const char*, const char*>> values)
{
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile props (file, xmlOptions());
    for (auto& [key, value] : values)
        props.setValue (key, value);
    ASSERT_TRUE (props.save());
}

juce::StringPairArray readSettings (const juce::File& file)
{
    juce::PropertiesFile props (file, xmlOptions());
    return props.getAllProperties();
}

TEST (SettingsFile, FilesLiveInTheMakerAndProductFolderBelowEachRoot)
{
    SettingsFolders folders;
    Props settings ("Zentara", folders.locations);

    EXPECT_EQ (settings.getUserSettingsFile(), folders.newUserFile());
    EXPECT_EQ (settings.getCommonSettingsFile(), folders.newMachineFile());
    EXPECT_EQ (settings.getUserSettings()->getFile(), folders.newUserFile());
    EXPECT_EQ (settings.getCommonSettings (false)->getFile(), folders.newMachineFile());

    const auto options = settings.getFileOptions();
    EXPECT_EQ (options.applicationName, "Zentara");
    EXPECT_EQ (options.filenameSuffix, ".config");
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    // The framework's lock is a file any local user can hold, waited for without end:
    // the files name none, and the plug-in's saves take its own lock (see the tests of
    // a lock held by another process below).
    EXPECT_EQ (options.processLock, nullptr);
}

// Code that holds the settings as the framework's type must reach the very same
// files and objects as code holding the derived type.
TEST (SettingsFile, TheFrameworksFaceReachesTheSameFilesAndObjects)
{
    SettingsFolders folders;
    {
        Props settings ("Zentara", folders.locations);
        juce::ApplicationProperties& framework = settings;

        ASSERT_NE (framework.getUserSettings(), nullptr);
        EXPECT_EQ (framework.getUserSettings()->getFile(), folders.newUserFile());
        EXPECT_EQ (framework.getCommonSettings (false)->getFile(), folders.newMachineFile());

        settings.writeSaveDataTags();
        framework.getUserSettings()->setValue ("SCALE", 140.0);
        EXPECT_EQ (settings.getUserSettings()->getDoubleValue ("SCALE"), 140.0);

        // The tags written through the derived class are seen through the framework's face.
        EXPECT_EQ (framework.getCommonSettings (true)->getValue ("SaveDataAppTag"), expectedTags);

        EXPECT_TRUE (framework.saveIfNeeded());
        EXPECT_EQ (readSettings (folders.newUserFile())["SCALE"].getDoubleValue(), 140.0);
    }

    EXPECT_EQ (readSettings (folders.newUserFile())["SCALE"].getDoubleValue(), 140.0);
    EXPECT_EQ (readSettings (folders.newMachineFile())["SaveDataAppTag"], expectedTags);

    // Nothing went to the place of the earlier layout.
    EXPECT_FALSE (folders.locations.userFolder.getChildFile ("quarnel/Zentara.config").exists());
}

TEST (SettingsFile, AfterCloseFilesNoOtherFileIsOpened)
{
    SettingsFolders folders;
    Props settings ("Zentara", folders.locations);
    juce::ApplicationProperties& framework = settings;

    framework.getUserSettings()->setValue ("SCALE", 60.0);
    framework.closeFiles();

    EXPECT_EQ (readSettings (folders.newUserFile())["SCALE"].getDoubleValue(), 60.0);
    EXPECT_EQ (framework.getUserSettings(), nullptr);
    EXPECT_EQ (framework.getCommonSettings (true), nullptr);
    EXPECT_EQ (Props::readSharedValue (framework, "SCALE", "none"), "none");
    EXPECT_FALSE (Props::writeSharedValue (framework, "SCALE", 70.0));
}

// Every processor has its own settings object over the same files; a value one of
// them writes must survive the other's saving, and be read by it.
TEST (SettingsFile, SharedValuesWrittenByOneObjectAreSeenByAnother)
{
    SettingsFolders folders;
    Props first ("Zentara", folders.locations);
    Props second ("Zentara", folders.locations);

    // Both have loaded their copies before either writes.
    ASSERT_NE (first.getUserSettings(), nullptr);
    ASSERT_NE (second.getUserSettings(), nullptr);

    EXPECT_TRUE (Props::writeSharedValue (first, "DefPresetFP", "/presets/a"));
    EXPECT_EQ (Props::readSharedValue (second, "DefPresetFP"), "/presets/a");

    EXPECT_TRUE (Props::writeSharedValue (second, "SCALE", 120.0));
    EXPECT_EQ (Props::readSharedValue (first, "SCALE").getDoubleValue(), 120.0);
    EXPECT_EQ (Props::readSharedValue (first, "DefPresetFP"), "/presets/a");

    const auto onDisk = readSettings (folders.newUserFile());
    EXPECT_EQ (onDisk["DefPresetFP"], "/presets/a");
    EXPECT_EQ (onDisk["SCALE"].getDoubleValue(), 120.0);
}

TEST (SettingsFile, LinuxFoldersFollowTheXdgVariables)
{
    struct Restore
    {
        juce::String home = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        juce::String dirs = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_DIRS", {});
        std::optional<Props::Locations> override = Props::getDefaultLocations();
        ~Restore()
        {
            setenv ("XDG_CONFIG_HOME", home.toRawUTF8(), 1);
            setenv ("XDG_CONFIG_DIRS", dirs.toRawUTF8(), 1);
            Props::setLocationOverride (override);
        }
    } restore;

    Props::setLocationOverride ({});

    const struct
    {
        const char* home;
        const char* dirs;
        juce::File expectedUser;
        juce::File expectedMachine;
    } cases[] = {
        { "/tmp/cfg-home", "/tmp/cfg-a:/tmp/cfg-b", juce::File ("/tmp/cfg-home"), juce::File ("/tmp/cfg-a") },
        { "", "", juce::File ("~/.config"), juce::File ("/etc/xdg") },
        // Relative paths are not allowed by the XDG rules and are ignored.
        { "relative/home", "relative/dir", juce::File ("~/.config"), juce::File ("/etc/xdg") },
    };

    for (auto& c : cases)
    {
        setenv ("XDG_CONFIG_HOME", c.home, 1);
        setenv ("XDG_CONFIG_DIRS", c.dirs, 1);
        const auto where = Props::getDefaultLocations();
        EXPECT_EQ (where.userFolder, c.expectedUser) << c.home;
        EXPECT_EQ (where.machineFolder, c.expectedMachine) << c.dirs;
    }
}

TEST (SettingsFile, SaveDataTagsGoToTheMachineWideFile)
{
    SettingsFolders folders;
    {
        Props settings ("Zentara", folders.locations);
        settings.writeSaveDataTags();
        EXPECT_EQ (settings.getCommonSettings (true), settings.getCommonSettings (false));
        EXPECT_EQ (settings.getCommonSettings (false)->getValue ("SaveDataAppTag"), expectedTags);
    }

    EXPECT_EQ (readSettings (folders.newMachineFile())["SaveDataAppTag"], expectedTags);
    EXPECT_FALSE (readSettings (folders.newUserFile()).containsKey ("SaveDataAppTag"));
}

TEST (SettingsFile, ReadOnlyMachineWideFileFallsBackToThePerUserFile)
{
    SettingsFolders folders;
    // A plain file where the machine folder should be: nothing can be written below it,
    // whoever runs the test.
    folders.locations.machineFolder.replaceWithText ("not a folder");

    {
        Props settings ("Zentara", folders.locations);
        settings.writeSaveDataTags();
        EXPECT_EQ (settings.getCommonSettings (true), settings.getUserSettings());
    }

    EXPECT_EQ (readSettings (folders.newUserFile())["SaveDataAppTag"], expectedTags);
}

TEST (SettingsFile, WritingTheSameTagsAgainChangesNothing)
{
    SettingsFolders folders;
    {
        Props first ("Zentara", folders.locations);
        first.writeSaveDataTags();
    }

    Props second ("Zentara", folders.locations);
    auto* common = second.getCommonSettings (true);
    ASSERT_FALSE (common->needsToBeSaved()); // the writability test saved it once
    second.writeSaveDataTags();
    EXPECT_FALSE (common->needsToBeSaved());
}

TEST (SettingsFile, PendingChangesAreSavedWhenTheObjectGoes)
{
    SettingsFolders folders;
    {
        Props settings ("Zentara", folders.locations);
        settings.getUserSettings()->setValue ("SCALE", 120);
        settings.getUserSettings()->setValue ("DefPresetFP", "/presets");
        EXPECT_FALSE (folders.newUserFile().existsAsFile()); // saved 3 s later, or on destruction
    }

    const auto saved = readSettings (folders.newUserFile());
    EXPECT_EQ (saved["SCALE"], "120");
    EXPECT_EQ (saved["DefPresetFP"], "/presets");
}

TEST (SettingsFile, SavesThreeSecondsAfterAChange)
{
    SettingsFolders folders;
    Props settings ("Zentara", folders.locations);
    settings.getUserSettings()->setValue ("SCALE", 90);

    zentara::test::pumpMessages (2000);
    EXPECT_FALSE (folders.newUserFile().existsAsFile());
    EXPECT_TRUE (zentara::test::pumpUntil ([&] { return folders.newUserFile().existsAsFile(); }, 10000));
    EXPECT_EQ (readSettings (folders.newUserFile())["SCALE"], "90");
}

// Files of the earlier layout sat directly in the maker folder. They are merged into
// the new per-user file and deleted only when everything they held is safely there.
TEST (SettingsFileMigration, OldFilesAreMergedIntoTheNewPerUserFileWithoutLosingAnything)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> oldUser, oldMachine, existingNew;
        std::map<juce::String, juce::String> expected;
    };

    const Case cases[] = {
        { "only an old per-user file",
          { { "SCALE", "120" }, { "DefPresetFP", "/home/me/presets" } }, {}, {},
          { { "SCALE", "120" }, { "DefPresetFP", "/home/me/presets" } } },
        { "only an old machine-wide file",
          {}, { { "SaveDataAppTag", "ztaState,ZTA,ZTA" }, { "SCALE", "80" } }, {},
          { { "SaveDataAppTag", "ztaState,ZTA,ZTA" }, { "SCALE", "80" } } },
        { "both: the user's own values win over the machine's",
          { { "SCALE", "150" } }, { { "SCALE", "80" }, { "DefPresetFP", "/shared" } }, {},
          { { "SCALE", "150" }, { "DefPresetFP", "/shared" } } },
        { "a new file exists already: its values win, the rest is added",
          { { "SCALE", "150" }, { "DefPresetFP", "/old" } }, {}, { { "SCALE", "100" } },
          { { "SCALE", "100" }, { "DefPresetFP", "/old" } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsFolders folders;

        auto write = [] (const juce::File& f, const std::vector<std::pair<const char*, const char*>>& values)
        {
            if (values.empty())
                return;
            f.getParentDirectory().createDirectory();
            juce::PropertiesFile props (f, xmlOptions());
            for (auto& [k, v] : values)
                props.setValue (k, v);
            ASSERT_TRUE (props.save());
        };

        write (folders.oldUserFile(), c.oldUser);
        write (folders.oldMachineFile(), c.oldMachine);
        write (folders.newUserFile(), c.existingNew);

        Props settings ("Zentara", folders.locations);

        EXPECT_FALSE (folders.oldUserFile().exists());
        EXPECT_FALSE (folders.oldMachineFile().exists());

        const auto merged = readSettings (folders.newUserFile());
        EXPECT_EQ (merged.size(), (int) c.expected.size());
        for (auto& [key, value] : c.expected)
            EXPECT_EQ (merged[key], value) << key;

        // The object reads what was migrated.
        for (auto& [key, value] : c.expected)
            EXPECT_EQ (settings.getUserSettings()->getValue (key), value) << key;
    }
}

TEST (SettingsFileMigration, AnUnreadableOldFileIsLeftWhereItIs)
{
    SettingsFolders folders;
    folders.oldUserFile().getParentDirectory().createDirectory();
    folders.oldUserFile().replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=");

    Props settings ("Zentara", folders.locations);

    EXPECT_TRUE (folders.oldUserFile().existsAsFile());
    EXPECT_FALSE (folders.newUserFile().exists());
}

TEST (SettingsFileMigration, AnOldFileIsKeptWhenTheNewFileCannotBeWritten)
{
    SettingsFolders folders;
    writeSettings (folders.oldUserFile(), { { "SCALE", "150" } });
    // The product folder cannot be made: a plain file stands in its place.
    folders.newUserFile().getParentDirectory().replaceWithText ("in the way");

    Props settings ("Zentara", folders.locations);

    EXPECT_TRUE (folders.oldUserFile().existsAsFile());
    EXPECT_EQ (readSettings (folders.oldUserFile())["SCALE"], "150");
}

TEST (SettingsFileMigration, AnOldMachineFileWithTheSameKeysIsMergedOnlyOnce)
{
    SettingsFolders folders;
    writeSettings (folders.oldMachineFile(), { { "SCALE", "80" } });
    writeSettings (folders.newUserFile(), { { "SCALE", "100" } });

    {
        Props settings ("Zentara", folders.locations);
    }
    {
        Props again ("Zentara", folders.locations);
    }

    EXPECT_EQ (readSettings (folders.newUserFile())["SCALE"], "100");
    EXPECT_FALSE (folders.oldMachineFile().exists());
}

/** Settings files that the fuzzing found harmful, smallest form. Each is refused: read as
    if there were no file, and kept aside unchanged. */
struct RefusedSettings
{
    const char* name;
    std::string text;
};

std::vector<RefusedSettings> allRefusedSettingsFiles()
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    return {
        { "external entity", header + "<!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\">\n<PROPERTIES><VALUE name=\"SCALE\" val=\"&e;\"/></PROPERTIES>" },
        { "entity read from /dev/zero", header + "<!DOCTYPE PROPERTIES [<!ENTITY e SYSTEM \"/dev/zero\">]>\n<PROPERTIES><VALUE name=\"SCALE\" val=\"&e;\"/></PROPERTIES>" },
        { "processing instruction", header + "<PROPERTIES><?x?>a<VALUE name=\"SCALE\" val=\"90\"/></PROPERTIES>" },
        { "cut UTF-8 sequence", header + "<PROPERTIES><VALUE name=\"SCALE\" val=\"90\"/></PROPERTIES>\xF0" },
        { "cut UTF-8 sequence inside the root", header + "<PROPERTIES><VALUE name=\"SCALE\" val=\"90\"/>\xF0" },
        { "invalid UTF-8 in a value", header + "<PROPERTIES><VALUE name=\"SCALE\" val=\"9\xC3\x28\"/></PROPERTIES>" },
        { "duplicated attribute", header + "<PROPERTIES><VALUE name=\"SCALE\" val=\"90\" val=\"1e99999\"/></PROPERTIES>" },
        { "deep nesting", header + "<PROPERTIES>" + juce::String::repeatedString ("<a>", 30000).toStdString()
                                 + juce::String::repeatedString ("</a>", 30000).toStdString() + "</PROPERTIES>" },
        { "not XML", "PROPERTIES" },
        { "another root", header + "<STATE><VALUE name=\"SCALE\" val=\"90\"/></STATE>" },
    };
}

std::vector<RefusedSettings> refusedSettingsFiles()
{
    return zentara::test::casesChosenByHand (allRefusedSettingsFiles());
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

bool holds (const juce::File& file, const std::string& bytes)
{
    juce::MemoryBlock data;
    return file.existsAsFile() && file.loadFileAsData (data) && data.matches (bytes.data(), bytes.size());
}

juce::File asideCopy (const juce::File& settingsFile, int number)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".unreadable" + (number > 1 ? "-" + juce::String (number) : juce::String()));
}

// A refused settings file yields no values and is kept aside, byte for byte; the values set
// afterwards go to a new file, and a second refused file does not replace the first copy.
TEST (SettingsFile, ARefusedFileIsReadAsAbsentAndKeptAside)
{
    for (const auto& c : refusedSettingsFiles())
    {
        for (const bool machineWide : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (machineWide ? ", machine-wide" : ", per user"));
            SettingsFolders folders;
            const auto file = machineWide ? folders.newMachineFile() : folders.newUserFile();
            writeBytes (file, c.text);

            {
                Props settings ("Zentara", folders.locations);
                auto* values = machineWide ? settings.getCommonSettings (false) : settings.getUserSettings();
                ASSERT_NE (values, nullptr);
                EXPECT_FALSE (values->containsKey ("SCALE"));
                EXPECT_TRUE (holds (asideCopy (file, 1), c.text));

                values->setValue ("SCALE", 75.0);
                EXPECT_TRUE (values->save());
            }

            EXPECT_EQ (readSettings (file)["SCALE"], "75.0");
            EXPECT_TRUE (holds (asideCopy (file, 1), c.text));

            // Refused again: a second copy, the first stays.
            writeBytes (file, c.text + " ");
            {
                Props settings ("Zentara", folders.locations);
            }
            EXPECT_TRUE (holds (asideCopy (file, 1), c.text));
            EXPECT_TRUE (holds (asideCopy (file, 2), c.text + " "));
        }
    }
}

// A file that turns bad while the object lives is refused the same way when shared values
// are read again.
TEST (SettingsFile, AFileRefusedOnReloadIsKeptAsideAndItsValuesAreNotTaken)
{
    for (const auto& c : refusedSettingsFiles())
    {
        SCOPED_TRACE (c.name);
        SettingsFolders folders;
        Props settings ("Zentara", folders.locations);
        ASSERT_TRUE (Props::writeSharedValue (settings, "DefPresetFP", "/presets/a"));

        writeBytes (folders.newUserFile(), c.text);
        EXPECT_EQ (Props::readSharedValue (settings, "SCALE", "none"), "none");
        EXPECT_EQ (Props::readSharedValue (settings, "DefPresetFP"), "/presets/a");
        EXPECT_TRUE (holds (asideCopy (folders.newUserFile(), 1), c.text));
    }
}

// What the framework writes, with every kind of value, is read back as it was written.
TEST (SettingsFile, ValuesTheFrameworkWritesAreReadBack)
{
    SettingsFolders folders;
    const juce::String path (juce::CharPointer_UTF8 ("/home/u/Pr\xc3\xa9sets & <more> \"quoted\"\n\t"));
    writeSettings (folders.newUserFile(), { { "SCALE", "140" }, { "xmlValue", "<list><item a=\"1\"/></list>" } });
    {
        juce::PropertiesFile props (folders.newUserFile(), xmlOptions());
        props.setValue ("DefPresetFP", path);
        ASSERT_TRUE (props.save());
    }

    Props settings ("Zentara", folders.locations);
    auto* values = settings.getUserSettings();
    EXPECT_EQ (values->getValue ("SCALE"), "140");
    EXPECT_EQ (values->getValue ("DefPresetFP"), path);
    EXPECT_EQ (values->getValue ("xmlValue"), "<list><item a=\"1\"/></list>");
    EXPECT_FALSE (asideCopy (folders.newUserFile(), 1).exists());
}
juce::Array<juce::File> asideCopies (const juce::File& settingsFile)
{
    return settingsFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, settingsFile.getFileName() + ".unreadable*");
}

/** The framework's single-line writer crashes on this element (text, then an element whose
    attributes pass the wrap length). */
const std::string crashingElement = "<a>t<b aaaaaaaaaaaaaaaaaaaa=\"" + std::string (44, '1') + "\" c=\"2\"/></a>";

// Files that the plug-in or the framework wrote: each value reads back as the framework's
// loading reads it (without its crash), through the constructor and the reload, nothing is
// set aside, and a save keeps the value as it reads.
TEST (SettingsFile, FilesThePlugInOrTheFrameworkWroteAreReadBackAndNeverSetAside)
{
    const struct
    {
        const char* name;
        std::string element;
        juce::String expected;
        bool frameworkReadsIt; // without crashing
    } cases[] = {
        { "a value that starts with < and is no XML", "<VALUE name=\"x\" val=\"&lt;3 bass\"/>", "<3 bass", true },
        { "an element after text with long attributes", "<VALUE name=\"x\">" + crashingElement + "</VALUE>",
          juce::String (crashingElement), false },
        { "an element after text with an element inside", "<VALUE name=\"x\"><a>t<b><c/></b>u</a></VALUE>",
          "<a>t<b><c/></b>u</a>", false },
        { "an element after text without children", "<VALUE name=\"x\"><a>t<b q=\"1\"/>u</a></VALUE>", "<a>t<b q=\"1\"/>u</a>", true },
        { "an element the framework stored, with escapes",
          "<VALUE name=\"x\">\r\n    <a q=\"&quot;&amp;&#10;\">x &amp; &lt;y&gt;<b/></a>\r\n  </VALUE>",
          "<a q=\"&quot;&amp;&#10;\">x &amp; &lt;y&gt;<b/></a>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsFolders folders;
        const auto file = folders.newUserFile();
        writeBytes (file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  " + c.element
                              + "\r\n  <VALUE name=\"SCALE\" val=\"140\"/>\r\n</PROPERTIES>\r\n");

        if (c.frameworkReadsIt)
            EXPECT_EQ (readSettings (file)["x"], c.expected);

        {
            Props settings ("Zentara", folders.locations);
            EXPECT_EQ (settings.getUserSettings()->getValue ("x"), c.expected);
            EXPECT_EQ (Props::readSharedValue (settings, "x"), c.expected);
            EXPECT_TRUE (Props::writeSharedValue (settings, "SCALE", 90));
        }

        Props again ("Zentara", folders.locations);
        EXPECT_EQ (again.getUserSettings()->getValue ("x"), c.expected);
        EXPECT_EQ (again.getUserSettings()->getValue ("SCALE"), "90");
        EXPECT_TRUE (asideCopies (file).isEmpty());
    }
}

// Whatever text the plug-in stores, a new instance reads it back as it was, whether it was
// saved by writeSharedValue or, after a direct change, when the object went.
TEST (SettingsFile, ValuesThePlugInStoresReadBackInANewInstance)
{
    const juce::String values[] = {
        "<3 bass",
        "<a/> ",
        " " + juce::String (crashingElement),
        "<a><?x?>b</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"/dev/zero\">]><a>&e;</a>",
        juce::String::repeatedString ("<a>", 300) + juce::String::repeatedString ("</a>", 300),
        "two\nlines\r\n\tand a tab ",
        "&amp; &#1; ]]> \"'",
        juce::String::charToString (1) + juce::String::charToString (0x1f) + juce::String::charToString (0xfffe),
        juce::String (juce::CharPointer_UTF8 ("/home/u/Pr\xc3\xa9sets \xe2\x82\xac \xf0\x9f\x98\x80")),
    };

    for (const bool whenTheObjectGoes : { false, true })
    {
        for (const auto& value : values)
        {
            SCOPED_TRACE ((whenTheObjectGoes ? "saved when the object goes: " : "written as shared: ") + value);
            SettingsFolders folders;
            {
                Props settings ("Zentara", folders.locations);
                if (whenTheObjectGoes)
                    settings.getUserSettings()->setValue ("DefPresetFP", value);
                else
                    EXPECT_TRUE (Props::writeSharedValue (settings, "DefPresetFP", value));
            }

            Props again ("Zentara", folders.locations);
            EXPECT_EQ (again.getUserSettings()->getValue ("DefPresetFP"), value);
            EXPECT_TRUE (asideCopies (folders.newUserFile()).isEmpty());
        }
    }
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
// A path whose read fails for another reason than what the file holds counts as no file:
// nothing is renamed, and the values are saved.
TEST (SettingsFile, APathThatCannotBeReadIsAbsentAndNothingIsRenamed)
{
    const struct
    {
        const char* name;
        const char* linkTarget; // relative to the settings folder
        bool saves;
    } cases[] = {
        { "a link that leads nowhere", "missing.config", true },
        { "a link to itself", "Zentara.config", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsFolders folders;
        const auto file = folders.newUserFile();
        file.getParentDirectory().createDirectory();
        ASSERT_EQ (::symlink (c.linkTarget, file.getFullPathName().toRawUTF8()), 0);

        Props settings ("Zentara", folders.locations);
        EXPECT_EQ (Props::readSharedValue (settings, "SCALE", "none"), "none");
        EXPECT_TRUE (asideCopies (file).isEmpty());

        if (c.saves)
        {
            EXPECT_TRUE (Props::writeSharedValue (settings, "SCALE", 90));
            EXPECT_EQ (readSettings (file)["SCALE"], "90");
        }
        else
        {
            EXPECT_TRUE (file.isSymbolicLink());
        }
    }
}
#endif

// A refused file that cannot be set aside is never written over: not by the plug-in's
// saves, not by the framework's, not when the object goes; once a name is free it is set
// aside and the values are saved.
TEST (SettingsFile, ARefusedFileIsNeverSavedOverEvenWithNoNameLeftToSetItAside)
{
    SettingsFolders folders;
    const auto file = folders.newUserFile();
    const std::string damaged = "damaged while the plug-in ran";

    for (int number = 1; number <= 1000; ++number)
        writeBytes (asideCopy (file, number), "earlier copy");

    Props settings ("Zentara", folders.locations);
    ASSERT_TRUE (Props::writeSharedValue (settings, "SCALE", 80));

    writeBytes (file, damaged);
    EXPECT_EQ (Props::readSharedValue (settings, "SCALE"), "80"); // the values in memory stay
    EXPECT_FALSE (Props::writeSharedValue (settings, "DefPresetFP", "/p"));
    EXPECT_FALSE (settings.getUserSettings()->save());
    EXPECT_FALSE (settings.saveIfNeeded());
    {
        Props another ("Zentara", folders.locations);
        EXPECT_FALSE (another.getUserSettings()->containsKey ("SCALE"));
        another.getUserSettings()->setValue ("SCALE", 70);
    }
    EXPECT_TRUE (holds (file, damaged));

    asideCopy (file, 500).deleteFile();
    EXPECT_TRUE (Props::writeSharedValue (settings, "DefPresetFP", "/q"));
    EXPECT_TRUE (holds (asideCopy (file, 500), damaged));
    EXPECT_EQ (readSettings (file)["SCALE"], "80");
    EXPECT_EQ (readSettings (file)["DefPresetFP"], "/q");
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
/** Another process that holds a settings file's lock until it is released. */
struct LockHolder
{
    explicit LockHolder (const juce::File& settingsFile)
    {
        const auto path = settingsFile.getFullPathName().toStdString() + ".lock";
        int held[2], release[2];
        if (::pipe (held) != 0 || ::pipe (release) != 0)
            return;

        pid = ::fork();
        if (pid == 0)
        {
            // Only calls that are safe after a fork: lock, report, wait for the end of the pipe.
            ::close (held[0]);
            ::close (release[1]);
            const auto fd = ::open (path.c_str(), O_RDWR | O_CREAT, 0600);
            char result = fd >= 0 && ::flock (fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write (held[1], &result, 1) == 1)
                while (::read (release[0], &result, 1) < 0 && errno == EINTR) {}
            ::_exit (0);
        }

        ::close (held[1]);
        ::close (release[0]);
        releaseEnd = release[1];

        char result = 0;
        locked = pid > 0 && ::read (held[0], &result, 1) == 1 && result == 1;
        ::close (held[0]);
    }

    ~LockHolder() { release(); }

    void release()
    {
        if (releaseEnd < 0)
            return;

        ::close (releaseEnd);
        releaseEnd = -1;
        if (pid > 0)
            ::waitpid (pid, nullptr, 0);
    }

    pid_t pid = -1;
    int releaseEnd = -1;
    bool locked = false;
};

// Nobody can hold the settings up: with the lock held by another process the settings
// open within a few seconds, the plug-in goes on without saving, and a refused file is
// neither set aside nor saved over until the lock is free.
TEST (SettingsFileLock, ALockHeldByAnotherProcessDelaysTheSettingsOnlyAFewSeconds)
{
    SettingsFolders folders;
    const auto file = folders.newUserFile();
    const std::string damaged = "not a settings file";
    writeBytes (file, damaged);

    LockHolder holder (file);
    ASSERT_TRUE (holder.locked);

    const auto start = std::chrono::steady_clock::now();
    {
        Props settings ("Zentara", folders.locations);
        EXPECT_FALSE (settings.getUserSettings()->containsKey ("SCALE"));
        EXPECT_FALSE (Props::writeSharedValue (settings, "SCALE", 90));
        EXPECT_EQ (settings.getUserSettings()->getValue ("SCALE"), "90");
    }
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (30));
    EXPECT_TRUE (holds (file, damaged));
    EXPECT_TRUE (asideCopies (file).isEmpty());

    holder.release();
    Props settings ("Zentara", folders.locations);
    EXPECT_TRUE (holds (asideCopy (file, 1), damaged));
    EXPECT_TRUE (Props::writeSharedValue (settings, "SCALE", 90));
    EXPECT_EQ (readSettings (file)["SCALE"], "90");
}
#endif

// Two objects in one process on one file, on two threads: one refuses a damaged file while
// the other saves. Each damaged file is kept aside once, and the saved file never is.
TEST (SettingsFileLock, OneObjectRefusingWhileAnotherSavesLosesNeitherFile)
{
    SettingsFolders folders;
    const auto file = folders.newUserFile();
    Props refusing ("Zentara", folders.locations);
    Props saving ("Zentara", folders.locations);
    ASSERT_TRUE (Props::writeSharedValue (saving, "SCALE", -1));

    // Each round draws how long each side waits before it acts, so the two meet at every
    // point of each other's work.
    constexpr int rounds = 100;
    juce::Random random (42);
    auto damaged = [] (int round) { return "damaged settings " + std::to_string (round); };

    for (int round = 0; round < rounds; ++round)
    {
        writeBytes (file, damaged (round)); // replaced whole, as another program would
        const auto saverDelay = std::chrono::microseconds (random.nextInt (1000));
        const auto refuserDelay = std::chrono::microseconds (random.nextInt (1000));

        std::atomic<bool> saved { false };
        std::thread other ([&]
        {
            // A change made directly is pending, so the save does not read the file first.
            std::this_thread::sleep_for (saverDelay);
            saving.getUserSettings()->setValue ("DefPresetFP", "/presets/" + juce::String (round));
            saved = Props::writeSharedValue (saving, "SCALE", round);
        });
        std::this_thread::sleep_for (refuserDelay);
        Props::readSharedValue (refusing, "SCALE");
        other.join();
        EXPECT_TRUE (saved) << round;
    }

    std::multiset<std::string> kept;
    for (const auto& aside : asideCopies (file))
    {
        juce::MemoryBlock data;
        aside.loadFileAsData (data);
        kept.insert (data.toString().toStdString());
    }

    EXPECT_EQ (kept.size(), (size_t) rounds);
    for (int round = 0; round < rounds; ++round)
        EXPECT_EQ (kept.count (damaged (round)), 1u) << round;

    EXPECT_EQ (readSettings (file)["SCALE"], juce::String (rounds - 1));
    EXPECT_EQ (readSettings (file)["DefPresetFP"], "/presets/" + juce::String (rounds - 1));
    EXPECT_EQ (Props::readSharedValue (refusing, "SCALE"), juce::String (rounds - 1));
}
} // namespace
