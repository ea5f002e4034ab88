#pragma once

namespace qrn::Debug
{
/** One posted message. */
struct Message
{
    juce::Identifier flag;
    juce::String text;
    bool userFlag = true;
};

//==============================================================================
/**
    The ring that carries posted messages to the message thread: any number of
    posting threads (they take a lock among themselves, so two posts never
    write one slot) and one reader, the store's tick, which takes no lock.
    Posters never wait for the reader; a full ring drops the new message.
*/
class MessageRing
{
public:
    explicit MessageRing (int capacityToUse);

    /** Any thread: queues the message; false (and nothing queued) when full. */
    bool post (Message&& message);

    /** Messages queued now (write - read, plus the capacity when negative). */
    int getNumQueued() const noexcept;

    /** Reader: moves the oldest message out (its slot keeps empty strings). */
    bool takeOldest (Message& message);

    int getCapacity() const noexcept { return capacity; }

private:
    const int capacity;
    std::vector<Message> slots;
    std::atomic<int> readIndex { 0 }, writeIndex { 0 };
    juce::SpinLock postLock;
};

//==============================================================================
/**
    A change-broadcasting list of controls shown in rows below the debug
    panel's buttons. Readers of `controls` take `lock`; views hold weak
    references and see the set disappear.
*/
class DebugControlSet : public juce::ChangeBroadcaster
{
public:
    DebugControlSet() = default;
    ~DebugControlSet() override;

    /** Takes ownership of the control and announces the change. */
    void addControl (std::unique_ptr<juce::Component> control, const juce::String& name);

    int getNumControls() const;

    juce::CriticalSection lock;
    juce::OwnedArray<juce::Component> controls;
    std::vector<juce::String> controlNames;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (DebugControlSet)
    JUCE_DECLARE_NON_COPYABLE (DebugControlSet)
};

//==============================================================================
/**
    The process-wide store of debug messages. Code anywhere posts messages
    tagged with a flag; every 41 ms the message thread takes them from the
    ring, keeps the last 1024 in a history and passes the text of those whose
    flag is on to `output` (the panel's log). Flags seen for the first time are
    on. The flags are written (never read) into a settings file of their own
    under the element named `flagSetName`, beside the other sets there. The
    file is read by the shared XML reader; a set name or flag name that reader
    refuses is not written, and a file it would refuse is not written at all.

    Threads: post and setFlag from any thread; the tick, rebuildLog, saveFlags,
    the menu actions and `output` on the message thread. `flags` is guarded by
    `lock`.

    Lifetime: created by the first getInstance(), deleted by deleteInstance().
*/
class Data : public juce::ReferenceCountedObject
{
public:
    Data();
    ~Data() override;

    JUCE_DECLARE_SINGLETON (Data, false)

    /** Any thread: posts a message through the singleton. */
    static bool post (const juce::Identifier& flag, const juce::String& text);

    /** The 41 ms tick (message thread). */
    void processIncoming();

    /** Gives `output` the whole history, filtered by the flags (message thread). */
    void rebuildLog();

    /** Writes the flags into the settings file (message thread). A save that
        fails is reported in the output (the panel's log) and kept in
        getLastSaveError(); returns whether the flags were saved. */
    bool saveFlags();

    /** Why the last save failed; empty after a save that worked. */
    juce::String getLastSaveError() const { return lastSaveError; }

    /** Any thread: switches a flag (adding it when missing). */
    void setFlag (const juce::Identifier& name, bool on);

    /** Any thread: the flag's state; an unknown flag counts as on. */
    bool isFlagOn (const juce::Identifier& name) const;

    /** The flags in name order. */
    std::vector<std::pair<juce::Identifier, bool>> getFlags() const;

    /** Appends one item per flag, as the panel's flags menu shows them: choosing
        one clears the log, switches the flag, saves and rebuilds the log. */
    void addFlagItems (juce::PopupMenu& menu, juce::TextEditor* log);

    /** Points `output` at a function of `owner` (message thread). */
    void setOutput (const void* owner, std::function<void (juce::StringRef)> function);

    /** Clears `output` when `owner` still holds it (message thread). */
    void releaseOutput (const void* owner);

    /** The file the flags are written to. */
    juce::File getFlagsFile();

    /** Puts the flags file into this folder instead of the user's settings
        folder (tests); an empty File goes back to the default. Call before the
        store is created. */
    static void setFlagsFolderOverride (const juce::File& folder);

    const int historySize = 1024;
    juce::CriticalSection lock;
    juce::String flagSetName;
    std::map<juce::Identifier, std::atomic<bool>, bool (*) (const juce::Identifier&, const juce::Identifier&)> flags;
    MessageRing incoming { 2 * 1024 };
    MessageRing incomingSecond { 2 * 1024 };
    std::vector<Message> history;
    juce::uint64 historyNext = 0;
    bool historyWrapped = false;
    juce::ApplicationProperties settings;
    DebugControlSet controls;
    TimerAction timerAction;
    std::function<void (juce::StringRef)> output;

private:
    const void* outputOwner = nullptr;
    juce::String lastSaveError;

    bool reportSaveFailure (const juce::File& file);

    /** Looks the flag up, adding it switched on when unseen. */
    bool lookUpFlag (const juce::Identifier& name);
    void callOutput (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE (Data)
};

//==============================================================================
/**
    The developers' debug panel: a flags menu, a hold-scroll and a clear
    button, an always-on-top switch for its window, a header area, the rows of
    the store's controls and the log.

    While it lives the store's output writes into its log; its destructor takes
    the output back, so the store's tick never writes into a destroyed log.
*/
class Interface : public juce::Component
{
public:
    /** window: the component whose top-level window the always-on-top switch
        acts on (the panel itself when null). */
    explicit Interface (juce::Component* window = nullptr, int controlsPerRow = 4);
    ~Interface() override;

    void resized() override;

    /** The flags menu as the flags button shows it. */
    juce::PopupMenu createFlagsMenu();

    /** Writes text at the end of the log (the store's output). */
    void appendToLog (juce::StringRef text);

    /** Shows the control set in rows. */
    class ControlSetView : public juce::Component,
                           private juce::ChangeListener
    {
    public:
        ControlSetView (DebugControlSet* set, int controlsPerRow);
        ~ControlSetView() override;

        /** ceil (controls / controls per row), counted under the set's lock; 0 once the set is gone. */
        int getNumRows() const;
        void resized() override;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        void refresh();

        juce::WeakReference<DebugControlSet> set;
        const int perRow;
    };

    juce::TextButton flagsButton { "Flags" };
    juce::TextButton alwaysOnTopButton { "On top" };
    juce::TextButton holdScrollButton { "Hold" };
    juce::TextButton clearButton { "Clear" };
    std::unique_ptr<juce::Component> headerComponent;
    std::unique_ptr<ControlSetView> controlSetView;
    juce::TextEditor log;
    juce::LookAndFeel_V4 lookAndFeel;
    juce::String panelText;

private:
    juce::Component* window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Interface)
};
} // namespace qrn::Debug
