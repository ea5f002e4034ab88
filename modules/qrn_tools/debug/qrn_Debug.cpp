/*
 * Carries debug text from any thread to the debug panel's log. Data::post puts each message into a
 * MessageRing; every 41 ms the timer on the message thread drains the ring, files every message in
 * a 1024-slot history and hands the text of those whose flag is on to the output function, which
 * the Interface panel points at its log. Switching a flag from the panel's menu saves the flags
 * into an XML settings file and rebuilds the log from the history. A DebugControlSet holds extra
 * controls, which ControlSetView lays out in rows and re-adds whenever the set announces a change.
 */
namespace qrn::Debug
{
namespace
{
    // Comparator of the flags map, so getFlags, the menu and the saved attributes all go in name
    // order.
    bool flagNameLess (const juce::Identifier& a, const juce::Identifier& b)
    {
        return a.toString().compare (b.toString()) < 0; // case-sensitive, by code point
    }

    // One process-wide folder, set by setFlagsFolderOverride and read only in the Data
    // constructor; a default-constructed File means no override.
    juce::File& flagsFolderOverride()
    {
        static juce::File folder;
        return folder;
    }

    const juce::Identifier emptyFlag;

    /** True when the shared XML reader reads the name back exactly as the framework's
        writer writes it, as an element name or as an attribute name: the flags file is
        read by that reader, and a name it refuses would make it start the file anew. */
    bool readerTakesName (const juce::String& name, bool asAttribute)
    {
        if (name.isEmpty())
            return false;

        // For the name "gain" this parses `<a gain="1"/>` as an attribute, or `<gain/>` as an
        // element.
        const auto xml = StateXml::parse (asAttribute ? "<a " + name + "=\"1\"/>" : "<" + name + "/>");

        if (xml == nullptr)
            return false;

        // The exact name must come back, with no stray attribute, so a name the reader accepts but
        // splits or alters is refused too.
        return asAttribute ? xml->getNumAttributes() == 1 && xml->getAttributeName (0) == name
                           : xml->getTagName() == name && xml->getNumAttributes() == 0;
    }

#if JUCE_LINUX || JUCE_BSD
    /** The folder of the flags file on this platform: below the machine-wide
        settings folder when this process may write there, else below the
        user's own, the folders the plug-in's settings use. */
    juce::File flagsFolderForThisMachine()
    {
        const auto locations = QRNApplicationProperties::getDefaultLocations();
        const auto machineWide = locations.machineFolder.getChildFile ("quarnel");

        // When the machine-wide folder can't be created or written, the user's folder is used
        // instead.
        if (machineWide.createDirectory().wasOk() && machineWide.hasWriteAccess())
            return machineWide;

        return locations.userFolder.getChildFile ("quarnel");
    }
#endif
} // namespace

//==============================================================================
MessageRing::MessageRing (int capacityToUse)
    : capacity (juce::jmax (2, capacityToUse)),
      slots ((size_t) capacity)
{
}

bool MessageRing::post (Message&& message)
{
    // The lock is taken only by posters; the reader never takes it.
    const juce::SpinLock::ScopedLockType posting (postLock);

    const auto write = writeIndex.load (std::memory_order_relaxed);
    const auto next = write + 1 == capacity ? 0 : write + 1;

    // One slot always stays empty to tell full from empty: with capacity 4, read 0 and write 3,
    // next is 0 and the post is refused with three messages queued.
    if (next == readIndex.load (std::memory_order_acquire))
        return false;

    // The slot is filled before the release store of writeIndex, so the reader's acquire load sees
    // the whole message.
    slots[(size_t) write] = std::move (message);
    writeIndex.store (next, std::memory_order_release);
    return true;
}

int MessageRing::getNumQueued() const noexcept
{
    // With capacity 8, write 2 and read 6 this gives -4, corrected to 4 queued.
    const auto queued = writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
    return queued < 0 ? queued + capacity : queued;
}

bool MessageRing::takeOldest (Message& message)
{
    const auto read = readIndex.load (std::memory_order_relaxed);

    if (read == writeIndex.load (std::memory_order_acquire))
        return false;

    message = std::move (slots[(size_t) read]);
    // Resetting the slot keeps it from holding the old text until a later post overwrites it.
    slots[(size_t) read] = Message { {}, {}, true };
    // The index moves only after the message has been moved out, so a poster can't refill the slot
    // mid-move.
    readIndex.store (read + 1 == capacity ? 0 : read + 1, std::memory_order_release);
    return true;
}

//==============================================================================
DebugControlSet::~DebugControlSet()
{
    // The weak references are cleared first, so a ControlSetView reads a null set before the
    // controls are deleted.
    masterReference.clear();
    controlNames.clear();
    controls.clear (true);
}

void DebugControlSet::addControl (std::unique_ptr<juce::Component> control, const juce::String& name)
{
    {
        const juce::ScopedLock sl (lock);
        // The OwnedArray takes ownership; controlNames stays parallel to controls by index.
        controls.add (control.release());
        controlNames.push_back (name);
    }

    // Sent after the lock is released; ChangeBroadcaster delivers it later on the message thread,
    // where the views refresh.
    sendChangeMessage();
}

int DebugControlSet::getNumControls() const
{
    const juce::ScopedLock sl (lock);
    return controls.size();
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (Data)

Data::Data()
    : flags (&flagNameLess),
      history ((size_t) historySize)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "qrnDebugger";
    options.filenameSuffix = "config";
    options.folderName = "quarnel";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

    // A test's own folder instead of the user's (a full path replaces the folder name).
    if (flagsFolderOverride() != juce::File())
    {
        options.folderName = flagsFolderOverride().getFullPathName();
        options.commonToAllUsers = false;
    }
   #if JUCE_LINUX || JUCE_BSD
    else
    {
        // The framework's own machine-wide folder here, /var/quarnel, is one
        // that only root may write to.
        options.folderName = flagsFolderForThisMachine().getFullPathName();
        options.commonToAllUsers = false;
    }
   #endif

    // Only the storage options are set; the flags file itself is never opened through this object.
    settings.setStorageParameters (options);

    timerAction.action = [this] { processIncoming(); };
    // The lambda captures this, so the destructor stops the timer before anything else.
    timerAction.start (41);
}

Data::~Data()
{
    timerAction.stop();
    // Flags are saved once more as the store goes away.
    saveFlags();
    // Afterwards getInstanceWithoutCreating returns null, which the panel's destructor relies on.
    clearSingletonInstance();
}

void Data::setFlagsFolderOverride (const juce::File& folder)
{
    // Affects only a store created afterwards, since the constructor reads the folder once.
    flagsFolderOverride() = folder;
}

bool Data::post (const juce::Identifier& flag, const juce::String& text)
{
    // The first post creates the store; a full ring returns false and the message is dropped.
    return getInstance()->incoming.post (Message { flag, text, true });
}

bool Data::lookUpFlag (const juce::Identifier& name)
{
    const juce::ScopedLock sl (lock);
    const auto it = flags.find (name);

    if (it != flags.end())
        return it->second.load();

    // A new flag starts on, so its first message is shown and the flag appears in the menu.
    flags[name].store (true);
    return true;
}

void Data::setFlag (const juce::Identifier& name, bool on)
{
    const juce::ScopedLock sl (lock);
    // operator[] adds a missing flag.
    flags[name].store (on);
}

bool Data::isFlagOn (const juce::Identifier& name) const
{
    const juce::ScopedLock sl (lock);
    const auto it = flags.find (name);
    // Unlike lookUpFlag, an unknown flag counts as on without being added.
    return it == flags.end() || it->second.load();
}

std::vector<std::pair<juce::Identifier, bool>> Data::getFlags() const
{
    const juce::ScopedLock sl (lock);
    std::vector<std::pair<juce::Identifier, bool>> result;

    // A snapshot made under the lock, so the menu and saveFlags iterate without holding it.
    for (const auto& [name, on] : flags)
        result.emplace_back (name, on.load());

    return result;
}

void Data::callOutput (const juce::String& text)
{
    // Nobody shows the log: the text goes nowhere.
    if (output != nullptr)
        output (text);
}

void Data::processIncoming()
{
    juce::String text;
    // Counted once: messages posted during the loop wait for the next tick.
    const auto queued = incoming.getNumQueued();

    for (int i = 0; i < queued; ++i)
    {
        Message message;

        if (! incoming.takeOldest (message))
            break;

        if (lookUpFlag (message.flag))
            text << message.text << "\n";

        // Every message is kept whatever its flag, so switching a flag on later brings its past
        // messages back through rebuildLog.
        history[(size_t) historyNext] = std::move (message);

        // After the 1024th message historyNext returns to 0 and the oldest message sits at
        // historyNext.
        if (++historyNext == (juce::uint64) historySize)
        {
            historyNext = 0;
            historyWrapped = true;
        }
    }

    // A tick's whole text goes out in one call, even when it is empty.
    callOutput (text);
}

void Data::rebuildLog()
{
    juce::String text;
    const auto count = historyWrapped ? (juce::uint64) historySize : historyNext;

    for (juce::uint64 i = 0; i < count; ++i)
    {
        // Once wrapped, historyNext 10 gives slots 10 to 1023, then 0 to 9, oldest first.
        const auto& message = history[(size_t) (historyWrapped ? (historyNext + i) % (juce::uint64) historySize : i)];

        if (lookUpFlag (message.flag))
            text << message.text << "\n";
    }

    callOutput (text);
}

juce::File Data::getFlagsFile()
{
    // The per-user file of the storage options, found without opening it: the
    // framework's settings object would parse it with its own reader.
    auto options = settings.getStorageParameters();
    // Without an override on platforms other than Linux and BSD the constructor leaves
    // commonToAllUsers on; switching it off here selects the user's file.
    options.commonToAllUsers = false;
    return options.getDefaultFile();
}

bool Data::saveFlags()
{
    // Without a set name nothing is written and the save counts as done.
    if (flagSetName.isEmpty())
        return true;

    // The set's name becomes an element name: one that the reader refuses would
    // make the whole file unreadable.
    jassert (readerTakesName (flagSetName, false));
    if (! readerTakesName (flagSetName, false))
        return true;

    const auto file = getFlagsFile();

    if (file == juce::File())
        return reportSaveFailure (file);

    // Read as every file from outside is; a file that is refused is started anew.
    auto root = StateXml::parse (PresetFiles::readFile (file));

    // A missing or refused file restarts from an empty root, dropping any other sets it held.
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> ("qrnDebugger");

    // Other sets in the file are left as they were; only this set's attributes are rewritten.
    auto* set = root->getChildByName (flagSetName);

    if (set != nullptr)
        set->removeAllAttributes();
    else
        set = root->createNewChildElement (flagSetName);

    for (const auto& [name, on] : getFlags())
    {
        // A flag whose name the reader refuses as an attribute name is left out of
        // the file rather than corrupting it.
        if (! readerTakesName (name.toString(), true))
            continue;

        set->setAttribute (name, on ? 1 : 0);
    }

    // Only a file that reads back is written (too many flags in a set would not): one that
    // was refused on the next save would be started anew, and the other sets lost.
    if (StateXml::parse (root->toString()) == nullptr || ! file.getParentDirectory().createDirectory().wasOk()
        || ! root->writeTo (file))
        return reportSaveFailure (file);

    // Cleared only on success, so getLastSaveError reports the latest failure until a save works.
    lastSaveError.clear();
    return true;
}

bool Data::reportSaveFailure (const juce::File& file)
{
    lastSaveError = "Could not save the debug flags to " + (file == juce::File() ? juce::String ("(no file)") : file.getFullPathName());
    callOutput (lastSaveError + "\n");
    return false;
}

void Data::addFlagItems (juce::PopupMenu& menu, juce::TextEditor* log)
{
    for (const auto& [name, on] : getFlags())
    {
        juce::PopupMenu::Item item (name.toString());
        item.setEnabled (true);
        item.setTicked (on);
        // wasTicked is the state when the menu was built, so choosing the item flips what the menu
        // showed.
        item.setAction ([this, flagName = name, wasTicked = on, log]
        {
            if (log != nullptr)
                log->clear();

            setFlag (flagName, ! wasTicked);
            saveFlags();
            // The log was cleared first, so it ends with the history filtered by the new flag
            // state.
            rebuildLog();
        });
        menu.addItem (std::move (item));
    }
}

void Data::setOutput (const void* owner, std::function<void (juce::StringRef)> function)
{
    outputOwner = owner;
    output = std::move (function);
}

void Data::releaseOutput (const void* owner)
{
    // Only the current owner may clear it, so an older panel's destructor can't cut off a newer
    // panel's log.
    if (outputOwner != owner)
        return;

    outputOwner = nullptr;
    output = nullptr;
}

//==============================================================================
Interface::ControlSetView::ControlSetView (DebugControlSet* setToShow, int controlsPerRow)
    : set (setToShow),
      perRow (juce::jmax (1, controlsPerRow))
{
    if (set != nullptr)
        set->addChangeListener (this);

    refresh();
}

Interface::ControlSetView::~ControlSetView()
{
    // The weak reference is null once the set is gone, and then there is nothing to unregister.
    if (auto* s = set.get())
        s->removeChangeListener (this);
}

int Interface::ControlSetView::getNumRows() const
{
    auto* s = set.get();

    if (s == nullptr)
        return 0;

    const juce::ScopedLock sl (s->lock);
    // 5 controls with 4 per row give (5 + 3) / 4 = 2 rows.
    return (s->controls.size() + perRow - 1) / perRow;
}

void Interface::ControlSetView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void Interface::ControlSetView::refresh()
{
    // The controls are only removed as children; the set still owns them.
    removeAllChildren();

    if (auto* s = set.get())
    {
        const juce::ScopedLock sl (s->lock);

        for (auto* control : s->controls)
            addAndMakeVisible (control);
    }

    resized();
}

void Interface::ControlSetView::resized()
{
    auto* s = set.get();

    if (s == nullptr)
        return;

    const juce::ScopedLock sl (s->lock);
    const auto width = getWidth() / perRow;

    // Rows are 100 high below a 25-pixel gap: with 4 per row, control 5 sits in column 1 at y 125.
    for (int i = 0; i < s->controls.size(); ++i)
        s->controls[i]->setBounds ((i % perRow) * width, 25 + (i / perRow) * 100, width, 100);
}

//==============================================================================
Interface::Interface (juce::Component* windowToUse, int controlsPerRow)
    : headerComponent (std::make_unique<juce::Component>()),
      window (windowToUse)
{
    auto* data = Data::getInstance();
    // Building the panel creates the store if it doesn't exist yet.
    controlSetView = std::make_unique<ControlSetView> (&data->controls, controlsPerRow);

    lookAndFeel.setColourScheme (juce::LookAndFeel_V4::getMidnightColourScheme());
    setLookAndFeel (&lookAndFeel);

    alwaysOnTopButton.setClickingTogglesState (true);
    holdScrollButton.setClickingTogglesState (true);

    // The menu is rebuilt on each click, so it lists the flags as they are now.
    flagsButton.onClick = [this] { createFlagsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&flagsButton)); };

    alwaysOnTopButton.onClick = [this]
    {
        auto* target = window != nullptr ? window : this;

        if (auto* top = target->getTopLevelComponent())
            top->setAlwaysOnTop (alwaysOnTopButton.getToggleState());
    };

    // While Hold is on, new text no longer scrolls the log.
    holdScrollButton.onClick = [this] { log.setScrollToShowCursor (! holdScrollButton.getToggleState()); };
    clearButton.onClick = [this] { log.clear(); };

    log.setMultiLine (true, false);
    log.setReadOnly (true);
    log.setScrollbarsShown (true);
    log.setCaretVisible (false);

    for (auto* c : std::initializer_list<juce::Component*> { &flagsButton, &holdScrollButton, &clearButton, &alwaysOnTopButton,
                                                             headerComponent.get(), controlSetView.get(), &log })
        addAndMakeVisible (c);

    data->setOutput (this, [this] (juce::StringRef text) { appendToLog (text); });
}

Interface::~Interface()
{
    // The store outlives the panel: its tick must not write into this log.
    if (auto* data = Data::getInstanceWithoutCreating())
        data->releaseOutput (this);

    // Reset before the lookAndFeel member is destroyed, since members outlive the destructor body.
    setLookAndFeel (nullptr);
}

void Interface::appendToLog (juce::StringRef text)
{
    // The caret goes to the end first, so text is appended wherever the user last clicked.
    log.setCaretPosition (std::numeric_limits<int>::max());
    log.insertTextAtCaret (juce::String (text));
}

juce::PopupMenu Interface::createFlagsMenu()
{
    auto* data = Data::getInstance();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    data->addFlagItems (menu, &log);

    // The items as they were built, for the two actions on all of them.
    std::vector<juce::Identifier> names;
    for (const auto& [name, on] : data->getFlags())
        names.push_back (name);

    menu.addSeparator();
    // Switches every listed flag off and saves; the log is left empty since no flag shows
    // anything.
    menu.addItem ("Clear all flags", [this, names]
    {
        auto* d = Data::getInstance();

        for (const auto& name : names)
        {
            d->setFlag (name, false);
            log.clear();
        }

        d->saveFlags();
    });
    menu.addItem ("Enable all flags", [this, names]
    {
        auto* d = Data::getInstance();

        for (const auto& name : names)
        {
            // Each pass clears the log before rebuilding, so it ends with one copy of the filtered
            // history.
            d->setFlag (name, true);
            log.clear();
            d->rebuildLog();
        }

        d->saveFlags();
    });

    return menu;
}

void Interface::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto rowHeight = juce::jmin (h, 25);

    flagsButton.setBounds (0, 0, juce::jmin (w, 50), rowHeight);

    // Widths shrink to what's left: at w = 100 the flags and hold buttons get 50 each and clear
    // gets 0.
    const auto holdWidth = juce::jmin (65, juce::jmax (0, w - flagsButton.getRight()));
    holdScrollButton.setBounds (flagsButton.getRight(), 0, holdWidth, rowHeight);

    const auto clearWidth = juce::jmin (65, juce::jmax (0, w - holdScrollButton.getRight()));
    clearButton.setBounds (holdScrollButton.getRight(), 0, clearWidth, rowHeight);

    const auto topWidth = juce::jmin (w, 75);
    // Right-aligned, so on a narrow panel it can cover the other buttons.
    alwaysOnTopButton.setBounds (w - topWidth, 0, topWidth, rowHeight);

    // The header starts at 25 whatever rowHeight is, and is up to 125 high.
    headerComponent->setBounds (0, 25, w, juce::jmin (h, 125));
    auto bottom = headerComponent->getBottom();

    if (const auto rows = controlSetView->getNumRows(); rows > 0)
    {
        // Room for the control rows plus the 25-pixel gap, capped by the space left below the
        // header.
        controlSetView->setBounds (0, bottom, w, juce::jmin (juce::jmax (0, h - bottom), rows * 100 + 25));
        bottom = controlSetView->getBottom();
    }

    // The log takes whatever height remains, never less than 0.
    log.setBounds (0, bottom, w, juce::jmax (0, h - bottom));
}
} // namespace qrn::Debug
