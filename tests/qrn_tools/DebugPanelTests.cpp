/*
 * Tests for the debug message store and its panel. Each test gets a fresh singleton store pointed
 * at a temporary flags folder, with its output captured in a vector. Messages are posted from any
 * thread and queued, then drained by processIncoming into a history that rebuildLog replays
 * through the current flags. The store saves its flags to an XML file, and the panel reads the
 * store through its output, flags menu, buttons and layout. On Linux and BSD, a further fixture
 * checks where the flags file goes when no test folder is set.
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "TestHelpers.h"

#include <thread>

namespace
{
using qrn::Debug::Data;
using qrn::Debug::Interface;
using zentara::test::pumpUntil;

/** A fresh store whose flags file lives in a temporary folder, deleted afterwards. */
struct DebugFixture : public ::testing::Test
{
    void SetUp() override
    {
        folder = zentara::test::makeTemporaryFolder ("debug-flags");
        // The override must be set before getInstance so the new store resolves its flags file
        // inside the temporary folder.
        Data::setFlagsFolderOverride (folder);
        data = Data::getInstance();
        // The fixture pointer is the owner key that releaseOutput later takes. Each call appends,
        // so a tick's text is the last element.
        data->setOutput (this, [this] (juce::StringRef text) { outputs.push_back (juce::String (text)); });
    }

    void TearDown() override
    {
        // The instance is deleted before the override is cleared, so no store outlives the folder
        // it was pointed at.
        Data::deleteInstance();
        Data::setFlagsFolderOverride ({});
    }

    /** Runs the store's tick now, as its timer would. */
    juce::String tick()
    {
        outputs.clear();
        data->processIncoming();
        // The marker tells "output never called" apart from a call with empty text, which the
        // third tick below expects.
        return outputs.empty() ? juce::String ("<no output>") : outputs.back();
    }

    juce::String rebuild()
    {
        outputs.clear();
        data->rebuildLog();
        return outputs.empty() ? juce::String ("<no output>") : outputs.back();
    }

    juce::File folder;
    Data* data = nullptr;
    std::vector<juce::String> outputs;
};

TEST_F (DebugFixture, MessagesAreShownByTheirFlagAndUnseenFlagsStartOn)
{
    Data::post ("audio", "first");
    Data::post ("gui", "second");
    // Both flags are new, so both start on and appear in posting order.
    EXPECT_EQ (tick(), "first\nsecond\n");
    EXPECT_TRUE (data->isFlagOn ("audio"));

    data->setFlag ("gui", false);
    Data::post ("gui", "hidden");
    Data::post ("audio", "third");
    EXPECT_EQ (tick(), "third\n");

    // A tick with nothing queued still calls the output, with no text.
    EXPECT_EQ (tick(), "");

    // Flags are kept in name order, case-sensitively (upper case first).
    Data::post ("Zeta", "z");
    tick();
    const auto flags = data->getFlags();
    ASSERT_EQ (flags.size(), 3u);
    EXPECT_EQ (flags[0].first.toString(), "Zeta");
    EXPECT_EQ (flags[1].first.toString(), "audio");
    EXPECT_FALSE (flags[2].second);
}

TEST_F (DebugFixture, SwitchingAFlagOffAndOnShowsItsWholeHistoryAgainInOrder)
{
    // Even numbers go to "even" and odd numbers to "odd". A rebuild must interleave the two flags
    // back into posting order, not group them by flag.
    for (int i = 0; i < 6; ++i)
        Data::post (i % 2 == 0 ? "even" : "odd", juce::String (i));
    tick();

    data->setFlag ("odd", false);
    EXPECT_EQ (rebuild(), "0\n2\n4\n");
    data->setFlag ("odd", true);
    EXPECT_EQ (rebuild(), "0\n1\n2\n3\n4\n5\n");
}

TEST_F (DebugFixture, TheHistoryKeepsTheLast1024OldestFirst)
{
    juce::String expected;

    // 1500 posts with a 1024 history keep values 476 to 1499, so expected holds only those.
    for (int i = 0; i < 1500; ++i)
    {
        Data::post ("n", juce::String (i));

        if (i >= 1500 - 1024)
            expected << i << "\n";

        // Ticks at i = 499, 999 and 1499 drain 500 messages each time, which stays under the
        // ring's limit.
        if (i % 500 == 499)
            tick(); // the ring holds 2047 at most
    }

    // This tick finds the queue empty. It only checks that the wrap flag survives a tick with
    // nothing to drain.
    tick();
    EXPECT_TRUE (data->historyWrapped);
    EXPECT_EQ (rebuild(), expected);
}

TEST_F (DebugFixture, WithNoOutputSetTheTickAndTheRebuildStillKeepTheHistory)
{
    // Releasing with the same owner key clears the output, so both calls below run with no output
    // at all.
    data->releaseOutput (this);
    EXPECT_FALSE ((bool) data->output);

    Data::post ("a", "kept");
    data->processIncoming();
    data->rebuildLog();
    EXPECT_EQ (data->incoming.getNumQueued(), 0);
    // One message moved into the history advances the next-write index from 0 to 1, even though
    // nothing was shown.
    EXPECT_EQ (data->historyNext, 1u);

    data->setOutput (this, [this] (juce::StringRef text) { outputs.push_back (juce::String (text)); });
    // Setting a new output afterwards and rebuilding shows the message kept while no output was
    // set.
    EXPECT_EQ (rebuild(), "kept\n");
}

TEST_F (DebugFixture, FourThreadsPostingAtOnceLoseNothingAndKeepEachThreadsOrder)
{
    constexpr int perThread = 400;
    std::vector<std::thread> posters;
    std::atomic<int> ready { 0 };

    for (int t = 0; t < 4; ++t)
    {
        // Each thread counts itself in and spins until all four have arrived, so their posts
        // overlap as much as possible.
        posters.emplace_back ([t, &ready]
        {
            ++ready;
            while (ready.load() < 4) {}

            // post returns false when the queue is full. The thread yields and retries the same
            // message, so none is dropped and each thread's order holds.
            for (int i = 0; i < perThread; ++i)
                while (! Data::post ("t" + juce::String (t), juce::String (t) + ":" + juce::String (i)))
                    std::this_thread::yield(); // full: the tick will make room
        });
    }

    // The message thread drains through the store's own 41 ms tick meanwhile.
    juce::StringArray lines;
    // One tick's text holds many newline-ended lines. Splitting it can leave empty strings, so
    // they are removed before counting.
    data->setOutput (this, [&lines] (juce::StringRef text) { lines.addLines (juce::String (text)); lines.removeEmptyStrings(); });
    // The ready threads spin without a timeout, so the pump runs until all 1600 lines arrive or 20
    // seconds pass.
    EXPECT_TRUE (pumpUntil ([&] { return lines.size() >= 4 * perThread; }, 20000));

    for (auto& p : posters)
        p.join();

    ASSERT_EQ (lines.size(), 4 * perThread);
    int next[4] = { 0, 0, 0, 0 };

    // Lines read "t:i". next[t] holds the index expected next from thread t, so any loss or
    // reordering within a thread fails here.
    for (const auto& line : lines)
    {
        const auto t = line.upToFirstOccurrenceOf (":", false, false).getIntValue();
        ASSERT_EQ (line.fromFirstOccurrenceOf (":", false, false).getIntValue(), next[t]++) << line;
    }
}

TEST_F (DebugFixture, SavingWritesOneElementPerSetWithOneAttributePerValidFlag)
{
    data->setFlag ("meters", true);
    data->setFlag ("paths", false);
    data->setFlag ("not valid", true); // no XML attribute can carry this name
    data->setFlag ("2d", true);

    // flagSetName is still unset at this point, and the file check below expects this save to
    // write nothing.
    data->saveFlags();
    EXPECT_FALSE (data->getFlagsFile().existsAsFile()); // no set name: nothing written

    data->flagSetName = "Zentara";
    data->saveFlags();
    // Saving twice under the same set name must replace that set's element, which the single-child
    // check below confirms.
    data->saveFlags();

    const auto file = data->getFlagsFile();
    ASSERT_TRUE (file.isAChildOf (folder));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("qrnDebugger"));
    EXPECT_EQ (xml->getNumChildElements(), 1);

    auto* set = xml->getChildByName ("Zentara");
    ASSERT_NE (set, nullptr);
    // Only "meters" and "paths" are written. "not valid" and "2d" are left out, so the count is 2.
    EXPECT_EQ (set->getNumAttributes(), 2);
    EXPECT_EQ (set->getStringAttribute ("meters"), "1");
    EXPECT_EQ (set->getStringAttribute ("paths"), "0");
    // The saved text is expected to use CRLF line endings.
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));

    // A file that is not XML, or that the framework's reader loops on or follows out of the
    // file, is replaced by a fresh document.
    for (const auto* text : { "garbage <", "<qrnDebugger><?x?>a</qrnDebugger>",
                              "<!DOCTYPE qrnDebugger SYSTEM \"/dev/zero\"><qrnDebugger>&e;</qrnDebugger>" })
    {
        SCOPED_TRACE (text);
        file.replaceWithText (text);
        // Each broken file is expected to be replaced with a new document holding the current set,
        // and the save reports success.
        EXPECT_TRUE (data->saveFlags());
        xml = qrn::StateXml::parse (file.loadFileAsString());
        ASSERT_NE (xml, nullptr);
        EXPECT_NE (xml->getChildByName ("Zentara"), nullptr);
    }
}

// A name goes into the file exactly when the shared reader, which reads the file, takes it.
// The framework's rule allows names that reader refuses; written, such a name made the next
// save start the file anew and drop the other sets. A file the reader would refuse (too
// many flags in a set) is not written at all.
TEST_F (DebugFixture, ANameIsWrittenExactlyWhenTheReaderTakesItAndTheOtherSetsStay)
{
    // taken says whether the reader accepts the name, both as an attribute in another set and as a
    // set's own element name.
    const struct
    {
        const char* what;
        juce::String name;
        bool taken;
    } cases[] = {
        { "letters", "meters", true },
        { "a colon", "a:b", true },
        { "an accented letter", juce::CharPointer_UTF8 ("caf\xc3\xa9"), true },
        { "a blank", "not valid", false },
        { "a leading digit", "2d", false },
        { "a character beyond the first plane", juce::CharPointer_UTF8 ("a\xf0\x9f\x98\x80"), false },
        { "a superscript digit", juce::CharPointer_UTF8 ("a\xe2\x81\xb0"), false },
    };

    // Every case name becomes a flag first, so the "First" set tries to write each of them as an
    // attribute.
    for (const auto& c : cases)
        data->setFlag (c.name, true);

    data->flagSetName = "First";
    EXPECT_TRUE (data->saveFlags());

    // Saving under each case name as a set name. A refused name must be skipped rather than
    // written, or the next save would rebuild the file and lose "First".
    for (const auto& c : cases)
    {
        data->flagSetName = c.name;
        data->saveFlags();
    }

    // If "Last" and "First" are both present after all the case saves, no save along the way
    // started the file over.
    data->flagSetName = "Last";
    EXPECT_TRUE (data->saveFlags());

    auto xml = qrn::StateXml::parse (data->getFlagsFile().loadFileAsString());
    ASSERT_NE (xml, nullptr);
    auto* first = xml->getChildByName ("First");
    ASSERT_NE (first, nullptr);
    EXPECT_NE (xml->getChildByName ("Last"), nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (first->hasAttribute (c.name), c.taken);
        EXPECT_EQ (xml->getChildByName (c.name) != nullptr, c.taken);
    }

    // One flag more than the reader allows per element makes the whole set unreadable, so that
    // save must fail.
    for (int i = 0; i < qrn::StateXml::maximumAttributesPerElement + 1; ++i)
        data->setFlag ("f" + juce::String (i), true);

    data->flagSetName = "Many";
    const auto before = data->getFlagsFile().loadFileAsString();
    EXPECT_FALSE (data->saveFlags());
    // A refused save leaves the existing file byte for byte as it was.
    EXPECT_EQ (data->getFlagsFile().loadFileAsString(), before);
}

//==============================================================================
struct PanelFixture : public DebugFixture
{
    void SetUp() override
    {
        DebugFixture::SetUp();
        // The panel is created after the store is set up, and it replaces the fixture's captured
        // output with its own log.
        panel = std::make_unique<Interface>();
    }

    void TearDown() override
    {
        // The panel goes first so it releases its output while the store still exists.
        panel.reset();
        DebugFixture::TearDown();
    }

    /** The flags menu's items by text, in order. */
    std::vector<juce::PopupMenu::Item> items (juce::PopupMenu& menu)
    {
        std::vector<juce::PopupMenu::Item> result;
        // The iterator walks the menu's top level in order, separators included, so indices match
        // the menu layout.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            result.push_back (it.getItem());
        return result;
    }

    juce::PopupMenu::Item find (juce::PopupMenu& menu, const juce::String& text)
    {
        for (auto& item : items (menu))
            if (item.text == text)
                return item;
        // A default item is returned when the text is missing. Calling its empty action would then
        // fail the test rather than skip it.
        return {};
    }

    std::unique_ptr<Interface> panel;
};

TEST_F (PanelFixture, TheLogShowsTheStoreOutputAndTheFlagsMenuActs)
{
    Data::post ("audio", "a1");
    Data::post ("gui", "g1");
    Data::post ("audio", "a2");
    data->processIncoming();
    // The panel's output writes into its log, so draining the queue shows the messages directly.
    EXPECT_EQ (panel->log.getText(), "a1\ng1\na2\n");

    auto menu = panel->createFlagsMenu();
    const auto all = items (menu);
    ASSERT_EQ (all.size(), 5u); // two flags, a separator, two actions
    EXPECT_EQ (all[0].text, "audio");
    EXPECT_TRUE (all[0].isTicked);
    EXPECT_TRUE (all[2].isSeparator);

    // Switching "gui" off clears the log and shows the history without it.
    find (menu, "gui").action();
    EXPECT_FALSE (data->isFlagOn ("gui"));
    EXPECT_EQ (panel->log.getText(), "a1\na2\n");

    auto menu2 = panel->createFlagsMenu();
    EXPECT_FALSE (find (menu2, "gui").isTicked);

    // Clearing all flags turns each flag off, and the rebuild then shows nothing.
    find (menu2, "Clear all flags").action();
    EXPECT_EQ (panel->log.getText(), "");
    for (const auto& [name, on] : data->getFlags())
        EXPECT_FALSE (on) << name.toString();

    find (menu2, "Enable all flags").action();
    // Enabling all flags replays the whole history in posting order.
    EXPECT_EQ (panel->log.getText(), "a1\ng1\na2\n");
}

TEST_F (PanelFixture, ButtonsHoldTheScrollAndClearTheLog)
{
    panel->appendToLog ("line\n");
    panel->holdScrollButton.triggerClick();
    // triggerClick may deliver its click asynchronously, so the test pumps the message loop until
    // the state changes.
    pumpUntil ([&] { return panel->holdScrollButton.getToggleState(); }, 5000);
    EXPECT_TRUE (panel->holdScrollButton.getToggleState());

    panel->clearButton.triggerClick();
    pumpUntil ([&] { return panel->log.isEmpty(); }, 5000);
    EXPECT_TRUE (panel->log.isEmpty());
}

struct LayoutCase
{
    // Expected bounds for each child at one panel size, traced below.
    int width, height;
    juce::Rectangle<int> flags, hold, clear, onTop, header, log;
};

const LayoutCase layoutCases[] = {
    { 400, 600, { 0, 0, 50, 25 }, { 50, 0, 65, 25 }, { 115, 0, 65, 25 }, { 325, 0, 75, 25 }, { 0, 25, 400, 125 }, { 0, 150, 400, 450 } },
    { 60, 300, { 0, 0, 50, 25 }, { 50, 0, 10, 25 }, { 60, 0, 0, 25 }, { 0, 0, 60, 25 }, { 0, 25, 60, 125 }, { 0, 150, 60, 150 } },
    { 120, 20, { 0, 0, 50, 20 }, { 50, 0, 65, 20 }, { 115, 0, 5, 20 }, { 45, 0, 75, 20 }, { 0, 25, 120, 20 }, { 0, 45, 120, 0 } },
};

TEST_F (PanelFixture, LaysOutButtonsHeaderAndLogAtAnySize)
{
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        panel->setSize (c.width, c.height);
        panel->resized();
        EXPECT_EQ (panel->flagsButton.getBounds(), c.flags);
        EXPECT_EQ (panel->holdScrollButton.getBounds(), c.hold);
        EXPECT_EQ (panel->clearButton.getBounds(), c.clear);
        EXPECT_EQ (panel->alwaysOnTopButton.getBounds(), c.onTop);
        EXPECT_EQ (panel->headerComponent->getBounds(), c.header);
        EXPECT_EQ (panel->log.getBounds(), c.log);
    }
}

TEST_F (PanelFixture, ControlRowsSitBelowTheHeaderAndTheLogBelowThem)
{
    for (int i = 0; i < 5; ++i)
        data->controls.addControl (std::make_unique<juce::Slider>(), "control " + juce::String (i));

    EXPECT_EQ (panel->controlSetView->getNumRows(), 2); // 5 controls, 4 per row
    panel->setSize (400, 600);
    panel->resized();
    // The control rows start where the header ends (y 150). The expected heights are 225 for the
    // rows and 225 for the log below them, filling the 450 that is left.
    EXPECT_EQ (panel->controlSetView->getBounds(), juce::Rectangle<int> (0, 150, 400, 225));
    EXPECT_EQ (panel->log.getBounds(), juce::Rectangle<int> (0, 375, 400, 225));
}

TEST_F (DebugFixture, APanelTakesItsOutputBackWhenDestroyed)
{
    auto panel = std::make_unique<Interface>();
    Data::post ("a", "to the panel");
    data->processIncoming();
    EXPECT_EQ (panel->log.getText(), "to the panel\n");

    panel.reset();
    // Destroying the panel clears the store's output, so no dangling callback into a dead panel
    // remains.
    EXPECT_FALSE ((bool) data->output);

    // The store's own tick keeps running and writes nowhere.
    Data::post ("a", "after the panel");
    // No direct call here. The queue is drained only by the store's own timer, which keeps running
    // with no output.
    EXPECT_TRUE (zentara::test::pumpUntil ([&] { return data->incoming.getNumQueued() == 0; }, 10000));
}
} // namespace

#if JUCE_LINUX || JUCE_BSD
//==============================================================================
/** Stores with no test folder of their own: the flags file goes where the
    plug-in's settings go, in folders the test points the settings at. */
struct FlagsFileFixture : public ::testing::Test
{
    void SetUp() override
    {
        // Clearing the override makes the store take its folder from the application-properties
        // locations set per case.
        Data::setFlagsFolderOverride ({});
        root = zentara::test::makeTemporaryFolder ("debug-flags-file");

        // Below a regular file nothing can be created, not even by root.
        blocker = root.getChildFile ("blocker");
        // blocker is a file, so any path below it, such as blockedUser, can never be created.
        ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    }

    void TearDown() override
    {
        close();
        qrn::QRNApplicationProperties::setLocationOverride ({});
    }

    void close()
    {
        // Destroying the panel before the store matches the order in PanelFixture. Each case then
        // starts from a new instance.
        panel.reset();
        Data::deleteInstance();
    }

    juce::File root, blocker;
    std::unique_ptr<Interface> panel;
};

TEST_F (FlagsFileFixture, TheFlagsGoMachineWideWhenThatCanBeWrittenElsePerUserAndAFailedSaveIsShownInThePanel)
{
    struct Case
    {
        const char* name;
        juce::File user, machine, expectedFolder;
        bool saves;
    };

    const auto user = root.getChildFile ("config"), machine = root.getChildFile ("xdg");
    const auto blockedUser = blocker.getChildFile ("config"), blockedMachine = blocker.getChildFile ("xdg");

    // The machine-wide folder is used when it can be written, the per-user folder otherwise. With
    // neither writable, the file path stays in the blocked user folder and the save fails.
    for (const auto& c : { Case { "machine-wide", user, machine, machine, true },
                           Case { "machine-wide folder not writable", user, blockedMachine, user, true },
                           Case { "no folder writable", blockedUser, blockedMachine, blockedUser, false } })
    {
        SCOPED_TRACE (c.name);
        qrn::QRNApplicationProperties::setLocationOverride (qrn::QRNApplicationProperties::Locations { c.user, c.machine });
        auto* data = Data::getInstance();
        panel = std::make_unique<Interface>();

        const auto file = data->getFlagsFile();
        // The file always sits in a "quarnel" subfolder under whichever location was chosen.
        EXPECT_EQ (file, c.expectedFolder.getChildFile ("quarnel").getChildFile ("qrnDebugger.config"));

        data->flagSetName = "Zentara";
        data->setFlag ("meters", true);
        EXPECT_EQ (data->saveFlags(), c.saves);

        if (c.saves)
        {
            auto xml = juce::parseXML (file);
            ASSERT_NE (xml, nullptr);
            ASSERT_NE (xml->getChildByName ("Zentara"), nullptr);
            EXPECT_EQ (xml->getChildByName ("Zentara")->getStringAttribute ("meters"), "1");
            // A successful save leaves no error, and the panel's log shows no failure line.
            EXPECT_TRUE (data->getLastSaveError().isEmpty());
            EXPECT_FALSE (panel->log.getText().contains ("Could not save"));
        }
        else
        {
            EXPECT_FALSE (file.existsAsFile());
            // The error text and the panel's log message both name the full path that could not be
            // written.
            EXPECT_TRUE (data->getLastSaveError().contains (file.getFullPathName()));
            EXPECT_TRUE (panel->log.getText().contains ("Could not save the debug flags to " + file.getFullPathName()))
                << panel->log.getText();
        }

        // The store and panel are torn down so the next case's getInstance resolves its file again
        // under the new locations.
        close();
    }
}
#endif
