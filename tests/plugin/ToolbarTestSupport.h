#pragma once

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "TestHelpers.h"

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace zentara::test
{
/**
    The plug-in's processor with a main toolbar wired to it as the product editor
    wires it: state hooks, the processor's current "PluginState" and its lock.
    The presets folder is a fresh temporary folder, stored under "DefPresetFP"
    before the toolbar is built. File dialogs are not shown: each launch is
    recorded, and the test answers it through answerDialog().
*/
class ToolbarRig
{
public:
    explicit ToolbarRig (const juce::String& folderName = "presets")
        : folder (makeTemporaryFolder (folderName))
    {
        qrn::QRNApplicationProperties::writeSharedValue (processor.settings, "DefPresetFP", folder.getFullPathName());
        rebuildToolbar();
    }

    /** A new toolbar, as a reopened editor builds one. */
    void rebuildToolbar()
    {
        toolbar.reset();
        toolbar = std::make_unique<qrn::PluginMainToolbar> (processor.parameters, processor.settings, "Zentara", juce::String(), true);
        wire (*toolbar);
    }

    void wire (qrn::PluginMainToolbar& t)
    {
        t.setStateFn = [this] (const void* data, int size) { return processor.restoreStateInformation (data, size); };
        t.getStateFn = [this] (juce::MemoryBlock& block) { processor.getStateInformation (block); };
        t.getStateTreeFn = [this] { return processor.pluginState; };
        t.stateTreeLock = &processor.getPluginStateLock();

        auto record = [this] (juce::FileChooser&, const juce::String& title, const juce::File& start, int,
                              std::function<void (const juce::File&)> onResult)
        {
            dialogTitles.add (title);
            dialogStartFolders.add (start);
            pendingDialog = std::move (onResult);
        };
        t.launchFileDialogFn = record;
        t.settingsMenu.launchFileDialogFn = record;

        t.setBounds (0, 0, 1000, 40);
        t.setPresetNameAndFileTree (processor.pluginState);
        t.followRestoresFrom (processor.getStateRestoreBroadcaster());
    }

    /** Answers the last file dialog with file (an empty file: cancelled). */
    void answerDialog (const juce::File& file)
    {
        ASSERT_TRUE (pendingDialog != nullptr);
        auto answer = std::move (pendingDialog);
        pendingDialog = nullptr;
        answer (file);
    }

    /** The state as the host would store it. */
    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** The processor's "PluginState" property, read under its lock. */
    juce::var stateProperty (const juce::Identifier& id)
    {
        const juce::ScopedLock lock (processor.getPluginStateLock());
        return processor.pluginState.getProperty (id);
    }

    void setStateProperty (const juce::Identifier& id, const juce::var& value)
    {
        const juce::ScopedLock lock (processor.getPluginStateLock());
        processor.pluginState.setProperty (id, value, nullptr);
    }

    /** Sets a parameter to a plain value. */
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float get (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    /** Writes the current state into a preset file. */
    juce::File writePreset (const juce::String& relativePath)
    {
        auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (state().getData(), state().getSize());
        return file;
    }

    /** The title of the open alert, or empty. */
    juce::String alertTitle() const
    {
        return toolbar->alertWindow != nullptr ? toolbar->alertWindow->getName() : juce::String();
    }

    /** Answers the toolbar's open alert (1: first button) and waits until it is gone. */
    bool answerAlert (int result)
    {
        if (toolbar->alertWindow == nullptr)
            return false;

        auto* shown = toolbar->alertWindow.get();
        shown->exitModalState (result);
        return pumpUntil ([&] { return toolbar->alertWindow.get() != shown; }, 10000);
    }

    juce::File folder;
    ZuboAudioProcessor processor;
    std::unique_ptr<qrn::PluginMainToolbar> toolbar;
    juce::StringArray dialogTitles;
    juce::Array<juce::File> dialogStartFolders;
    std::function<void (const juce::File&)> pendingDialog;
};

#if JUCE_LINUX || JUCE_MAC
/**
    While it lives, the process acts as an unprivileged user when it runs as root,
    so that permission bits bind it as they bind a user: root writes even where
    the bits forbid it, and CI runs as root. Does nothing for other users. Keep
    the scope short: it applies to every thread of the process.
*/
class ScopedUnprivilegedUser
{
public:
    ScopedUnprivilegedUser()
    {
        if (::geteuid() != 0)
            return;

        constexpr uid_t nobody = 65534;
        active = ::setegid ((gid_t) nobody) == 0 && ::seteuid (nobody) == 0;
        EXPECT_TRUE (active) << "could not act as an unprivileged user";
    }

    ~ScopedUnprivilegedUser()
    {
        if (active)
        {
            EXPECT_EQ (::seteuid (0), 0);
            EXPECT_EQ (::setegid (0), 0);
        }
    }

    static bool isRoot() { return ::geteuid() == 0; }

private:
    bool active = false;
};

inline int fileMode (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

inline bool setFileMode (const juce::File& file, int mode)
{
    return ::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode) == 0;
}
#endif

/** Every item of a menu, depth first, with its path of sub-menu names ("a/b/p"). */
struct MenuEntry
{
    juce::String path;
    bool enabled = false, ticked = false, header = false, subMenu = false;
    std::function<void()> action;
};

inline void listMenu (const juce::PopupMenu& menu, std::vector<MenuEntry>& out, const juce::String& prefix = {})
{
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
    {
        auto& item = it.getItem();
        MenuEntry entry;
        entry.path = prefix + item.text;
        entry.enabled = item.isEnabled;
        entry.ticked = item.isTicked;
        entry.header = item.isSectionHeader;
        entry.subMenu = item.subMenu != nullptr;
        entry.action = item.action;
        out.push_back (entry);

        if (item.subMenu != nullptr)
            listMenu (*item.subMenu, out, entry.path + "/");
    }
}

inline std::vector<MenuEntry> listMenu (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    listMenu (menu, out);
    return out;
}

inline juce::StringArray menuPaths (const juce::PopupMenu& menu)
{
    juce::StringArray paths;
    for (auto& e : listMenu (menu))
        paths.add (e.path);
    return paths;
}

inline const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, const juce::String& path)
{
    for (auto& e : entries)
        if (e.path == path)
            return &e;
    return nullptr;
}
} // namespace zentara::test
