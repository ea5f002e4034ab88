// The delivered VST3's editor as a host opens it: through the framework's VST3 hosting,
// whose editor is a wrapper around the plug-in's own window. Everything is checked
// through what the host sees: the wrapper's size and the pixels on screen.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "TestHelpers.h"
#include "WindowPicture.h"

#include <atomic>
#include <cmath>
#include <thread>

extern "C" int zentaraClickAt (int x, int y, int press);
extern "C" int zentaraTopmostPopUp (int minimumHeight, int* x, int* y, int* width, int* height);
extern "C" int zentaraDisplayHasGLX (void);

namespace
{
using namespace zentara::test;

/** The window's content is laid out at this size and shown at the user's zoom. */
constexpr int contentWidth = 1400, contentHeight = 1000;

/** The zoom with no stored setting: 100 % in the menu, 0.75 of the content. */
constexpr float defaultZoom = 0.75f;

std::unique_ptr<juce::AudioPluginInstance> loadZentara()
{
    // The binary sits in <bundle>/Contents/<architecture>/.
    const auto bundle = juce::File (ZENTARA_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.size() != 1)
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);

    if (instance != nullptr)
    {
        instance->setPlayConfigDetails (2, 2, 48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
    }

    return instance;
}

juce::AudioProcessorParameter* hostedParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == name)
            return p;
    return nullptr;
}

/** The plug-in's per-user settings file (the folder comes from the test program's XDG_CONFIG_HOME). */
juce::File userSettingsFile()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
        .getChildFile ("quarnel/Zentara/Zentara.config");
}

juce::String storedSetting (const juce::String& key)
{
    if (auto xml = juce::XmlDocument::parse (userSettingsFile()))
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");
    return {};
}

/** Feeds the hosted instance real blocks of a sine on a thread of its own, at about the
    pace of a real audio device, until destroyed. */
class HostAudioThread
{
public:
    explicit HostAudioThread (juce::AudioPluginInstance& instanceToRun) : instance (instanceToRun)
    {
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            double phase = 0.0;

            while (! stop.load())
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto v = (float) (0.4 * std::sin (phase));
                    phase += juce::MathConstants<double>::twoPi * 440.0 / 48000.0;
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                }

                instance.processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                            nonFinite = true;

                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });
    }

    ~HostAudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<bool> nonFinite { false };

private:
    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** Opens the hosted instance's editor on the desktop, as a host puts it into its window. */
std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& instance, juce::Point<int> topLeft)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

    if (editor != nullptr)
    {
        editor->setTopLeftPosition (topLeft);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    return editor;
}

/** Closes a hosted editor as a host does, by deleting its wrapper.

    The framework's hosting (7.0.5) answers each resize of the plug-in's embedded window
    with a message that holds a plain pointer to the wrapper's embedding component; a
    wrapper deleted before that message runs crashes the host. So the messages of the
    last resize run first. */
void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    pumpMessages (100);
    editor.reset();
    pumpMessages (20);
}

float brightness (juce::Colour c)
{
    return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f;
}

/** True when the picture shows the window drawn at that zoom: the dark background
    (not the host's black), a light natural-note strip (C) and a dark sharp one (C#). */
bool showsTheWindow (const juce::Image& picture, float zoom)
{
    if (! picture.isValid())
        return false;

    const auto at = [&] (int x, int y) { return brightness (picture.getPixelAt ((int) (x * zoom), (int) (y * zoom))); };
    const auto background = at (700, 985);
    const auto natural = std::min (at (95, 500), at (95, 700));
    const auto sharp = std::max (at (199, 500), at (199, 700));
    // Switches that are off show their bitmaps too: the octave "-" button and the input
    // spectrum switch are lighter than the bar behind them, the C strip's "E" darker
    // than its panel.
    const auto switchesDrawn = at (186, 340) > 90.0f && at (735, 339) > 90.0f && at (91, 387) < 190.0f;
    return background > 12.0f && background < 70.0f && natural > 170.0f && sharp > 15.0f && sharp < 90.0f && switchesDrawn;
}

bool hasSize (juce::Component& c, int w, int h)
{
    return c.getWidth() == w && c.getHeight() == h;
}

juce::Point<int> zoomed (juce::Point<int> contentPoint, float zoom)
{
    return { juce::roundToInt (contentPoint.x * zoom), juce::roundToInt (contentPoint.y * zoom) };
}

/** Runs the message loop until the condition holds, checking it every 100 ms (for
    conditions too slow to check after every message); returns the condition. */
bool pumpUntilChecked (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        pumpMessages (100);
    }

    return true;
}

/** Picks an entry of the toolbar's zoom menu with the pointer, as a user does: a click on
    the zoom button, then a click on the entry's line of the menu that opens. */
testing::AssertionResult chooseZoomEntry (juce::Component& editor, float zoom, int entryIndex)
{
    // The zoom button's centre in the content: the toolbar starts at x 485 and places
    // the 45-pixel round button 11 pixels in, vertically centred in its 70 pixels.
    const auto button = editor.getScreenPosition() + zoomed ({ 485 + 11 + 22, 12 + 22 }, zoom);

    if (! zentaraClickAt (button.x, button.y, 1))
        return testing::AssertionFailure() << "no XTEST extension on the display";

    int x = 0, y = 0, w = 0, h = 0;
    if (! pumpUntilChecked ([&] { return zentaraTopmostPopUp (150, &x, &y, &w, &h) != 0; }, 10000))
        return testing::AssertionFailure() << "the zoom menu did not open";

    // Nineteen entries of equal height inside a thin border.
    constexpr int entries = 19, border = 2;
    const auto itemY = y + border + (int) ((entryIndex + 0.5) * (h - 2 * border) / entries);
    const auto itemX = x + w / 2;

    zentaraClickAt (itemX, itemY, 0);
    pumpMessages (400);
    zentaraClickAt (itemX, itemY, 1);

    if (! pumpUntilChecked ([&] { return zentaraTopmostPopUp (150, &x, &y, &w, &h) == 0; }, 10000))
        return testing::AssertionFailure() << "the zoom menu stayed open";

    return testing::AssertionSuccess();
}

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X display (run the tests under xvfb-run)";

        // Every test starts at the default zoom.
        userSettingsFile().deleteFile();
    }

    static juce::Image waitForWindow (juce::Component& editor, float zoom)
    {
        const auto w = juce::roundToInt (contentWidth * zoom), h = juce::roundToInt (contentHeight * zoom);
        juce::Image picture;
        // A picture of the whole window takes a while: look every 100 ms, not after every message.
        pumpUntilChecked ([&]
        {
            if (! hasSize (editor, w, h))
                return false;
            picture = grabWindow (editor);
            return showsTheWindow (picture, zoom);
        }, 20000);
        return picture;
    }
};

TEST_F (HostedEditor, OpensDrawsFollowsTheToolbarZoomAndTheHostScaleAndCloses)
{
    auto instance = loadZentara();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    auto editor = openEditor (*instance, { 30, 30 });
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (instance->getActiveEditor(), editor.get());

    const auto first = waitForWindow (*editor, defaultZoom);
    std::cout << "picture: " << savePicture (first, "hosted-editor.png").getFullPathName() << std::endl;
    ASSERT_TRUE (showsTheWindow (first, defaultZoom)) << editor->getWidth() << " x " << editor->getHeight();

    // The 75 % entry (the sixth) shows the content at half size; the host's wrapper follows.
    ASSERT_TRUE (chooseZoomEntry (*editor, defaultZoom, 5));
    const auto smaller = waitForWindow (*editor, 0.5f);
    savePicture (smaller, "hosted-editor-zoom-75.png");
    ASSERT_TRUE (showsTheWindow (smaller, 0.5f)) << editor->getWidth() << " x " << editor->getHeight();
    EXPECT_EQ (storedSetting ("SCALE").getDoubleValue(), 75.0);

    // The host's display scale multiplies the window's size and the drawing, and leaves
    // the zoom alone: at 2 the half-size content fills 1400 x 1000.
    editor->setScaleFactor (2.0f);
    const auto hostScaled = waitForWindow (*editor, 1.0f);
    savePicture (hostScaled, "hosted-editor-host-scale-2.png");
    EXPECT_TRUE (showsTheWindow (hostScaled, 1.0f)) << editor->getWidth() << " x " << editor->getHeight();
    editor->setScaleFactor (1.0f);
    EXPECT_TRUE (showsTheWindow (waitForWindow (*editor, 0.5f), 0.5f)) << editor->getWidth() << " x " << editor->getHeight();

    closeEditor (editor);
    EXPECT_EQ (instance->getActiveEditor(), nullptr);

    // A new editor opens at the zoom the menu stored.
    editor = openEditor (*instance, { 30, 30 });
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (showsTheWindow (waitForWindow (*editor, 0.5f), 0.5f)) << editor->getWidth() << " x " << editor->getHeight();
    closeEditor (editor);

    // The instance still processes after its editors are gone.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    instance->processBlock (block, midi);
    EXPECT_TRUE (std::isfinite (block.getSample (0, 0)));
    instance->releaseResources();
}

TEST_F (HostedEditor, FiftyOpenCloseCyclesWhileAudioRunsOnAnotherThread)
{
    auto instance = loadZentara();
    ASSERT_NE (instance, nullptr);

    const auto w = juce::roundToInt (contentWidth * defaultZoom), h = juce::roundToInt (contentHeight * defaultZoom);
    int drawn = 0;

    {
        HostAudioThread audio (*instance);

        for (int cycle = 0; cycle < 50; ++cycle)
        {
            SCOPED_TRACE ("cycle " + std::to_string (cycle));
            auto editor = openEditor (*instance, { 30 + cycle, 30 });
            ASSERT_NE (editor, nullptr);
            ASSERT_TRUE (pumpUntil ([&] { return hasSize (*editor, w, h); }, 10000));

            // Every tenth cycle waits for a drawn frame; the others close while the
            // window is still starting up, which is where a teardown fault shows.
            if (cycle % 10 == 0)
            {
                ASSERT_TRUE (showsTheWindow (waitForWindow (*editor, defaultZoom), defaultZoom));
                ++drawn;
            }

            closeEditor (editor);
            EXPECT_EQ (instance->getActiveEditor(), nullptr);
        }

        const auto before = audio.blocks.load();
        EXPECT_TRUE (pumpUntil ([&] { return audio.blocks.load() > before + 5; }, 10000)) << "the audio thread stalled";
        EXPECT_GT (audio.blocks.load(), 50);
        EXPECT_FALSE (audio.nonFinite.load());
    }

    EXPECT_EQ (drawn, 5);
    instance->releaseResources();
}

// Two hosted editors in one process share the host's run loop: both draw, and the one
// left open keeps its timers and redraws after the other closes.
TEST_F (HostedEditor, TwoInstancesDrawAtOnceAndClosingOneLeavesTheOtherWorking)
{
    auto first = loadZentara();
    auto second = loadZentara();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Placed so that the probed parts of each do not lie under the other.
    auto firstEditor = openEditor (*first, { 0, 0 });
    auto secondEditor = openEditor (*second, { 860, 440 });
    ASSERT_NE (firstEditor, nullptr);
    ASSERT_NE (secondEditor, nullptr);

    EXPECT_TRUE (showsTheWindow (waitForWindow (*firstEditor, defaultZoom), defaultZoom));
    EXPECT_TRUE (showsTheWindow (waitForWindow (*secondEditor, defaultZoom), defaultZoom));

    closeEditor (secondEditor);
    second->releaseResources();
    second.reset();
    pumpMessages (200);

    // The survivor still draws: a boosted band changes the curve in its display.
    HostAudioThread audio (*first);
    pumpMessages (500);
    const auto display = zoomed ({ 80, 70 }, defaultZoom);
    const auto displaySize = zoomed ({ 1240, 245 }, defaultZoom);
    const juce::Rectangle<int> area (display.x, display.y, displaySize.x, displaySize.y);
    const auto before = grabWindow (*firstEditor).getClippedImage (area).createCopy();
    ASSERT_TRUE (before.isValid());

    auto* gain = hostedParameter (*first, "A4 Filter Gain");
    auto* enable = hostedParameter (*first, "A4 Filter Enable");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (enable, nullptr);
    gain->setValueNotifyingHost (1.0f);
    enable->setValueNotifyingHost (1.0f);

    const auto changedPixels = [&]
    {
        const auto now = grabWindow (*firstEditor);
        if (! now.isValid())
            return 0;
        int changed = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (std::abs (brightness (now.getPixelAt (area.getX() + x, area.getY() + y)) - brightness (before.getPixelAt (x, y))) > 30.0f)
                    ++changed;
        return changed;
    };

    EXPECT_TRUE (pumpUntilChecked ([&] { return changedPixels() > 100; }, 20000)) << changedPixels() << " pixels changed";
    savePicture (grabWindow (*firstEditor), "hosted-editor-survivor.png");

    closeEditor (firstEditor);
    first->releaseResources();
}
//==============================================================================
/** A note strip's knob shows in the picture: much of its 52-pixel square (scaled by
    zoom) stands out from the strip's panel beside it (the bare panel would not). */
bool showsKnob (const juce::Image& picture, int stripX, int knobY, float zoom)
{
    const auto topLeft = zoomed ({ stripX + 19, knobY }, zoom);
    const auto beside = zoomed ({ stripX + 6, knobY + 26 }, zoom);
    const auto panel = brightness (picture.getPixelAt (beside.x, beside.y));
    const auto size = juce::roundToInt (52 * zoom);
    int standOut = 0;

    for (int y = topLeft.y; y < topLeft.y + size; ++y)
        for (int x = topLeft.x; x < topLeft.x + size; ++x)
            standOut += std::abs (brightness (picture.getPixelAt (x, y)) - panel) > 15.0f ? 1 : 0;

    return standOut > size * size * 3 / 10;
}

/** The software window of a display without OpenGL shows every control: the window as
    showsTheWindow() checks it, the four knobs of each of the twelve strips, and both
    level bars of both gain strips lit low down and dark at the top (a tone is playing). */
bool showsEveryControl (const juce::Image& picture, float zoom, juce::String& missing)
{
    missing.clear();

    if (! showsTheWindow (picture, zoom))
        missing << "window ";

    const int xs[12] = { 83, 187, 289, 394, 498, 608, 712, 817, 923, 1025, 1130, 1230 };
    for (int note = 0; note < 12; ++note)
        for (const auto rowTop : { 70, 171, 327, 433 })
            if (! showsKnob (picture, xs[note], 365 + rowTop, zoom))
                missing << "knob " << note << "/" << rowTop << " ";

    const auto isGreen = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 40; };
    for (const auto left : { 9, 1327 })
    {
        for (const auto meterX : { left + 4 + 10, left + 37 + 10 })
        {
            const auto low = zoomed ({ meterX, 10 + 900 }, zoom), top = zoomed ({ meterX, 10 + 104 }, zoom);
            if (! isGreen (picture.getPixelAt (low.x, low.y)) || isGreen (picture.getPixelAt (top.x, top.y)))
                missing << "meter " << meterX << " ";
        }
    }

    return missing.isEmpty();
}

// On a display without GLX the editor draws in software. tests/without_glx.sh
// runs this on an X server of its own started without GLX; on a display with GLX it is
// skipped.
TEST (HostedEditorWithoutGLX, OpensDrawsEveryControlInSoftwareAndClosesTenTimes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    if (zentaraDisplayHasGLX() != 0)
    {
        if (juce::SystemStats::getEnvironmentVariable ("ZENTARA_DISPLAY_WITHOUT_GLX", {}).isNotEmpty())
            FAIL() << "the display offers GLX";

        GTEST_SKIP() << "needs a display without GLX (tests/without_glx.sh starts one)";
    }

    userSettingsFile().deleteFile();
    auto instance = loadZentara();
    ASSERT_NE (instance, nullptr);

    const auto w = juce::roundToInt (contentWidth * defaultZoom), h = juce::roundToInt (contentHeight * defaultZoom);

    {
        HostAudioThread audio (*instance);

        for (int cycle = 0; cycle < 10; ++cycle)
        {
            SCOPED_TRACE ("cycle " + std::to_string (cycle));
            auto editor = openEditor (*instance, { 30 + cycle, 30 });
            ASSERT_NE (editor, nullptr);

            juce::Image picture;
            juce::String missing;
            const auto drawn = pumpUntilChecked ([&]
            {
                if (! hasSize (*editor, w, h))
                    return false;
                picture = grabWindow (*editor);
                return showsEveryControl (picture, defaultZoom, missing);
            }, 20000);

            if (cycle == 0 || ! drawn)
                std::cout << "picture: " << savePicture (picture, "hosted-editor-software.png").getFullPathName() << std::endl;

            ASSERT_TRUE (drawn) << "missing: " << missing;
            closeEditor (editor);
            EXPECT_EQ (instance->getActiveEditor(), nullptr);
        }

        const auto before = audio.blocks.load();
        EXPECT_TRUE (pumpUntil ([&] { return audio.blocks.load() > before + 5; }, 10000)) << "the audio thread stalled";
        EXPECT_FALSE (audio.nonFinite.load());
    }

    instance->releaseResources();
}
} // namespace
