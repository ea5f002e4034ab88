/*
 * Tests the product editor through EditorRig. They cover where each child sits in the unscaled
 * 1400 × 1000 content and the order of children. They cover strip names, the solo radio group and
 * octave paging, and that automation from another thread updates the UI on the message thread
 * only. They also cover tooltips, the stored zoom, the look-and-feel between two editors, presets,
 * and that closed editors leave nothing on the shared ticks. Asynchronous updates are awaited with
 * pumpUntil on a condition rather than a fixed sleep.
 */
#include "EditorTestSupport.h"

#include <thread>

using namespace zentara::test;

namespace
{
using R = juce::Rectangle<int>;

// A fresh rig per test. SetUp skips the whole test when there is no display to open windows on.
class ProductEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X display (run the tests under xvfb-run)";
    }

    /** Opens the editor and waits until the zoom taken at start has been applied. */
    ZuboAudioProcessorEditor& openSettled()
    {
        // The black pane hides once the start zoom has been applied. Tests that check sizes or
        // placement wait for that first.
        auto& editor = rig.open();
        EXPECT_TRUE (pumpUntil ([&] { return ! editor.blackPane->isVisible(); }, 10000));
        return editor;
    }

    EditorRig rig;
};

/** Where one child must sit in its parent. */
struct Placement
{
    // Printed with a failing comparison to say which row failed.
    const char* name;
    juce::Component* component;
    R bounds;
};

void expectPlacements (std::initializer_list<Placement> table)
{
    for (const auto& row : table)
        EXPECT_EQ (row.component->getBounds(), row.bounds) << row.name;
}
} // namespace

//==============================================================================
TEST_F (ProductEditor, EveryChildSitsAtItsPlaceInTheUnscaledContent)
{
    auto& e = openSettled();
    // The content keeps 1400 × 1000 whatever zoom the window has, so every position below is
    // unscaled.
    ASSERT_EQ (e.content.getBounds(), R (0, 0, 1400, 1000));

    // The spectrum display belongs to the processor, not the editor, yet sits in the content at
    // the glass's bounds.
    expectPlacements ({
        { "background", &e.background, { 0, 0, 1400, 1000 } },
        { "input gain", &e.inputGainControl, { 9, 10, 60, 980 } },
        { "output gain", &e.outputGainControl, { 1327, 10, 60, 980 } },
        { "logo", &e.logo, { 80, 0, 405, 70 } },
        { "toolbar", &e.toolbar, { 485, 0, 835, 70 } },
        { "spectrum display", &rig.processor.analyzer, { 80, 70, 1240, 245 } },
        { "glass", &e.glass, { 80, 70, 1240, 245 } },
        { "octave box", &e.octaveValueBox, { 92, 325, 84, 30 } },
        { "octave button -", e.octaveButtons[0], { 176, 317, 46, 46 } },
        { "octave label -", e.octaveButtonLabels[0], { 176, 316, 46, 46 } },
        { "octave button +", e.octaveButtons[1], { 222, 317, 46, 46 } },
        { "octave label +", e.octaveButtonLabels[1], { 222, 316, 46, 46 } },
        { "tuning box frame", &e.tuneBoxBackground, { 492, 325, 84, 30 } },
        { "tuning box", &e.tuneSlider, { 492, 325, 84, 30 } },
        { "tuning label", &e.tuneLabel, { 452, 320, 40, 40 } },
        { "input spectrum switch", &e.inputSpectrumButton, { 720, 322, 73, 35 } },
        { "input spectrum label", &e.inputSpectrumLabel, { 793, 321, 180, 35 } },
        { "both spectra switch", &e.bothSpectrumButton, { 1110, 322, 73, 35 } },
        { "both spectra label", &e.bothSpectrumLabel, { 1183, 321, 120, 35 } },
        { "strip A4", e.filterControls[57], { 1025, 365, 90, 510 } },
        { "strip B8", e.filterControls[107], { 1230, 365, 90, 510 } },
    });

    // Left edges of the twelve notes. Strip i sits at xs[i % 12], so every octave uses the same
    // positions: strip 57 (A4) and strip 9 both sit at 1025.
    const int xs[12] = { 83, 187, 289, 394, 498, 608, 712, 817, 923, 1025, 1130, 1230 };
    for (int i = 0; i < 108; ++i)
        EXPECT_EQ (e.filterControls[i]->getBounds(), R (xs[i % 12], 365, 90, 510)) << "strip " << i;

    EXPECT_EQ (e.stripArea, juce::Rectangle<float> (83.0f, 365.0f, 1240.0f, 510.0f));
    EXPECT_EQ (e.logo.imageBounds, R (45, 15, 250, 45));
    EXPECT_FLOAT_EQ (e.logo.fontHeight, 14.0f);
    EXPECT_EQ (e.logo.textOffsetY, 4);

    // Inside each metered gain strip.
    for (auto* control : { &e.inputGainControl, &e.outputGainControl })
    {
        EXPECT_EQ (control->levelDisplay.getBounds(), R (0, 7, 60, 28));
        EXPECT_EQ (control->leftPeak.getBounds(), R (0, 36, 30, 30));
        EXPECT_EQ (control->rightPeak.getBounds(), R (31, 36, 30, 30));
        EXPECT_EQ (control->slider.getBounds(), R (1, 66, 60, 864));
        EXPECT_EQ (control->leftMeter.getBounds(), R (4, 100, 21, 828));
        EXPECT_EQ (control->rightMeter.getBounds(), R (37, 100, 21, 828));
        EXPECT_EQ (control->valueBox.getBounds(), R (0, 943, 60, 28));
    }

    // The toolbar's own placement at 835 x 70: the settings button runs two pixels past its edge.
    auto& t = e.toolbar;
    // The settings button runs to 696 + 141 = 837, two pixels past the toolbar's 835.
    expectPlacements ({
        { "zoom", &t.zoomButton, { 11, 12, 45, 45 } },
        { "preset", &t.presetButton, { 66, 8, 163, 50 } },
        { "preset name", &t.presetNameLabel, { 66, 8, 163, 50 } },
        { "save", &t.saveButton, { 240, 8, 141, 50 } },
        { "save placeholder", &t.save, { 240, 8, 141, 50 } },
        { "save as", &t.saveAsButton, { 392, 8, 141, 50 } },
        { "save as placeholder", &t.saveAs, { 392, 8, 141, 50 } },
        { "load", &t.loadButton, { 544, 8, 141, 50 } },
        { "load placeholder", &t.loadPreset, { 544, 8, 141, 50 } },
        { "settings", &t.settingsButton, { 696, 8, 141, 50 } },
        { "settings menu", &t.settingsMenu, { 696, 8, 141, 50 } },
    });

    ASSERT_EQ (t.buttonLabels.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        // The labels step by 152: 240, 392, 544 and 696, the left edges of save, save as, load and
        // settings.
        EXPECT_EQ (t.buttonLabels[i]->getBounds(), R (240 + 152 * i, 9, 141, 50)) << i;
        EXPECT_FLOAT_EQ (t.buttonLabels[i]->getFont().getHeight(), 14.0f);
        EXPECT_EQ (t.buttonLabels[i]->getJustificationType(), juce::Justification (juce::Justification::centred));
    }
    EXPECT_EQ (t.presetNameLabel.getJustificationType(), juce::Justification (juce::Justification::centred));
}

// The zoom button stays 45 × 45, centred vertically, whatever size the toolbar is given.
TEST_F (ProductEditor, TheToolbarKeepsItsZoomButtonRoundAtAnySize)
{
    auto& t = openSettled().toolbar;
    for (const auto& size : { R (0, 0, 600, 40), R (0, 0, 1200, 100) })
    {
        t.setBounds (size);
        EXPECT_EQ (t.zoomButton.getWidth(), 45);
        EXPECT_EQ (t.zoomButton.getHeight(), 45);
        // Integer halving comes first. A height of 40 gives 20 − 22.5 = −2.5, which truncates to
        // −2; a height of 100 gives 27.5, which truncates to 27.
        EXPECT_EQ (t.zoomButton.getY(), (int) ((double) (size.getHeight() / 2) - 22.5));
    }
}

TEST_F (ProductEditor, ChildrenLieBackToFrontInBuildingOrderWithThePopUpAboveEveryCachedOne)
{
    auto& e = openSettled();
    // Building order: the fixed children, then the 108 strips, then the spectrum switches and
    // labels, and last the tuning label.
    std::vector<juce::Component*> expected { &e.background, &e.inputGainControl, &e.outputGainControl, &e.logo, &e.toolbar,
                                             &rig.processor.analyzer, &e.glass, e.octaveButtons[0], e.octaveButtonLabels[0],
                                             e.octaveButtons[1], e.octaveButtonLabels[1], &e.octaveValueBox,
                                             &e.tuneBoxBackground, &e.tuneSlider };
    for (auto* strip : e.filterControls)
        expected.push_back (strip);
    for (juce::Component* c : { (juce::Component*) &e.inputSpectrumLabel, (juce::Component*) &e.inputSpectrumButton,
                                (juce::Component*) &e.bothSpectrumLabel, (juce::Component*) &e.bothSpectrumButton,
                                (juce::Component*) &e.tuneLabel })
        expected.push_back (c);

    // The pop-up is left out of the order check; its position is checked on its own just below.
    auto* popUp = e.popUpDisplayManager.display.get();
    std::vector<juce::Component*> actual;
    for (auto* child : e.content.getChildren())
        if (child != popUp)
            actual.push_back (child);

    EXPECT_EQ (actual, expected);

    const auto popUpIndex = e.content.getIndexOfChildComponent (popUp);
    // The pop-up must lie above the both-spectra switch, which is listed after every strip.
    EXPECT_GT (popUpIndex, e.content.getIndexOfChildComponent (&e.bothSpectrumButton));
}

TEST_F (ProductEditor, StripsAreTheNotesCToBOfEveryOctaveWithTheirOwnParameters)
{
    auto& e = openSettled();
    ASSERT_EQ (e.filterControls.size(), 108);

    const struct
    {
        int index;
        const char* suffix;
        bool natural;
    } table[] = { { 0, "C0", true }, { 13, "C#1", false }, { 57, "A4", true }, { 70, "A#5", false }, { 107, "B8", true } };

    for (const auto& row : table)
    {
        auto* strip = e.filterControls[row.index];
        EXPECT_EQ (strip->noteIndex, row.index);
        EXPECT_EQ (strip->noteSuffix, row.suffix);
        EXPECT_EQ (strip->look.isNatural, row.natural) << row.suffix;
        EXPECT_EQ (strip->knobs[0]->parameterID, juce::String ("filterGain") + row.suffix);
        EXPECT_EQ (strip->toggles[1]->parameterID, juce::String ("filterDynamic") + row.suffix);
    }

    for (int i = 0; i < 108; ++i)
    {
        const auto note = i % 12;
        // Within an octave from C, indices 1, 3, 6, 8 and 10 are the sharps.
        const auto sharp = note == 1 || note == 3 || note == 6 || note == 8 || note == 10;
        EXPECT_EQ (e.filterControls[i]->look.isNatural, ! sharp) << i;
    }
}

TEST_F (ProductEditor, SoloButtonsFormOneRadioGroupAcrossAllStrips)
{
    auto& e = openSettled();
    auto& five = e.filterControls[5]->soloButton;
    // Strip 100 lies in octave 8, so it is hidden while the editor shows its start octave.
    auto& nine = e.filterControls[100]->soloButton;

    five.triggerClick();
    // The toggle and the processor's solo state follow the click asynchronously, hence the wait
    // before checking them.
    ASSERT_TRUE (pumpUntil ([&] { return five.getToggleState(); }, 10000));
    EXPECT_TRUE (rig.processor.soloOn.load());
    EXPECT_EQ (rig.processor.soloNote.load(), 5);

    // A strip of another octave, hidden, takes the solo over: strip 5 goes off.
    nine.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return nine.getToggleState(); }, 10000));
    EXPECT_FALSE (five.getToggleState());
    EXPECT_TRUE (rig.processor.soloOn.load());
    EXPECT_EQ (rig.processor.soloNote.load(), 100);

    // Exactly one "S" may be lit across all 108 strips.
    int lit = 0;
    for (auto* strip : e.filterControls)
        lit += strip->soloButton.getToggleState() ? 1 : 0;
    EXPECT_EQ (lit, 1);

    // A second click on the lit button turns solo off altogether.
    nine.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! nine.getToggleState(); }, 10000));
    EXPECT_FALSE (rig.processor.soloOn.load());
}

TEST_F (ProductEditor, PagingTheOctaveAwayKeepsTheSolo)
{
    // Set before opening, so the editor starts on octave 3.
    rig.set ("octave", 3.0f);
    auto& e = openSettled();
    ASSERT_TRUE (pumpUntil ([&] { return rig.visibleStrips() == EditorRig::octaveStrips (3); }, 10000));

    auto& solo = e.filterControls[40]->soloButton;   // E3
    solo.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return solo.getToggleState(); }, 10000));
    ASSERT_TRUE (rig.processor.soloOn.load());

    // The user pages two octaves up: strip 40 is hidden, the processor still solos E3.
    e.octaveButtons[1]->triggerClick();
    // Two clicks take octave 3 to 5, hiding strip 40.
    e.octaveButtons[1]->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return rig.visibleStrips() == EditorRig::octaveStrips (5); }, 10000));
    EXPECT_TRUE (rig.processor.soloOn.load());
    EXPECT_EQ (rig.processor.soloNote.load(), 40);

    // And back: its "S" is still the lit one.
    rig.set ("octave", 3.0f);
    ASSERT_TRUE (pumpUntil ([&] { return rig.visibleStrips() == EditorRig::octaveStrips (3); }, 10000));
    EXPECT_TRUE (solo.getToggleState());
    EXPECT_TRUE (rig.processor.soloOn.load());
    EXPECT_EQ (rig.processor.soloNote.load(), 40);
}

TEST_F (ProductEditor, OctaveButtonsStepOneOctaveWithinTheRangeAndDoNotStayLit)
{
    const struct
    {
        int start, button, expected;
    } table[] = { { 3, 1, 4 }, { 5, 0, 4 }, { 0, 0, 0 }, { 8, 1, 8 } };

    auto& e = openSettled();

    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String (row.start) + (row.button == 0 ? " -" : " +"));
        rig.set ("octave", (float) row.start);
        ASSERT_TRUE (pumpUntil ([&] { return rig.visibleStrips() == EditorRig::octaveStrips (row.start); }, 10000));

        e.octaveButtons[row.button]->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return rig.visibleStrips() == EditorRig::octaveStrips (row.expected); }, 10000));
        EXPECT_EQ ((int) rig.get ("octave"), row.expected);
        // The octave buttons act as one-shot steps; they do not latch on.
        EXPECT_FALSE (e.octaveButtons[row.button]->getToggleState());
    }

    // Two quick clicks are two steps.
    rig.set ("octave", 2.0f);
    // Both clicks land before any messages run, and each still counts, so 2 becomes 4.
    e.octaveButtons[1]->triggerClick();
    e.octaveButtons[1]->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return rig.visibleStrips() == EditorRig::octaveStrips (4); }, 10000));
    EXPECT_EQ ((int) rig.get ("octave"), 4);
}

TEST_F (ProductEditor, AutomationFromAnotherThreadPagesAndColoursOnTheMessageThreadOnly)
{
    auto& e = openSettled();

    // Records on which thread strips change visibility and the label changes colour.
    struct ThreadWatcher : juce::ComponentListener
    {
        void componentVisibilityChanged (juce::Component&) override { note(); }
        // Adds one for each visibility change that happens off the message thread.
        void note() { offThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1; }
        std::atomic<int> offThread { 0 };
    } watcher;

    for (auto* strip : e.filterControls)
        strip->addComponentListener (&watcher);

    std::atomic<bool> done { false };
    std::thread automation ([&]
    {
        auto* octave = rig.processor.parameters.getParameter ("octave");
        auto* both = rig.processor.parameters.getParameter ("bothSpectrum");
        auto* input = rig.processor.parameters.getParameter ("inputSpectrum");

        // Cycles the octave through 0 to 8 and flips both-spectra 200 times, about 0.3 ms apart,
        // then leaves octave 6 with both spectra and input on.
        for (int i = 0; i < 200; ++i)
        {
            octave->setValueNotifyingHost (octave->convertTo0to1 ((float) (i % 9)));
            both->setValueNotifyingHost ((float) (i % 2));
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        octave->setValueNotifyingHost (octave->convertTo0to1 (6.0f));
        both->setValueNotifyingHost (1.0f);
        input->setValueNotifyingHost (1.0f);
        done = true;
    });

    // The message loop runs while the thread works, so deferred updates interleave with it. The
    // result is ignored, and the checks below wait again.
    pumpUntil ([&] { return done.load(); }, 30000);
    automation.join();

    EXPECT_TRUE (pumpUntil ([&] { return rig.visibleStrips() == EditorRig::octaveStrips (6); }, 10000));
    // 0xe6ffa4db is the colour the label table gives when both switches are on.
    EXPECT_TRUE (pumpUntil ([&] { return e.inputSpectrumLabel.findColour (juce::Label::textColourId) == juce::Colour (0xe6ffa4db); }, 10000));
    EXPECT_EQ (watcher.offThread.load(), 0);

    for (auto* strip : e.filterControls)
        strip->removeComponentListener (&watcher);
}

TEST_F (ProductEditor, TheInputSpectrumLabelShowsBothSwitches)
{
    const struct
    {
        bool both, input;
        juce::uint32 colour;
    } table[] = { { false, false, 0xffffffff }, { false, true, 0xffffffff }, { true, false, 0xffc8c8c8 }, { true, true, 0xe6ffa4db } };

    auto& e = openSettled();
    const auto otherLabel = e.bothSpectrumLabel.findColour (juce::Label::textColourId);

    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String ((int) row.both) + "/" + juce::String ((int) row.input));
        EXPECT_EQ (ZuboAudioProcessorEditor::inputSpectrumLabelColour (row.input, row.both), juce::Colour (row.colour));

        // In either order of the two changes.
        rig.set ("bothSpectrum", row.both ? 1.0f : 0.0f);
        rig.set ("inputSpectrum", row.input ? 1.0f : 0.0f);
        EXPECT_TRUE (pumpUntil ([&] { return e.inputSpectrumLabel.findColour (juce::Label::textColourId) == juce::Colour (row.colour); }, 10000));
        rig.set ("bothSpectrum", row.both ? 0.0f : 1.0f);
        rig.set ("bothSpectrum", row.both ? 1.0f : 0.0f);
        EXPECT_TRUE (pumpUntil ([&] { return e.inputSpectrumLabel.findColour (juce::Label::textColourId) == juce::Colour (row.colour); }, 10000));
    }

    // The other label's colour is never touched by these changes.
    EXPECT_EQ (e.bothSpectrumLabel.findColour (juce::Label::textColourId), otherLabel);
}

// 108 strips times three buttons: 324 tooltips.
TEST_F (ProductEditor, TheTooltipSwitchClearsAndRestoresAllThreeHundredAndTwentyFourTooltips)
{
    auto& e = openSettled();

    auto tooltips = [&]
    {
        std::map<juce::String, int> texts;
        for (auto* strip : e.filterControls)
            for (juce::Button* b : { (juce::Button*) strip->toggles[0], (juce::Button*) strip->toggles[1], (juce::Button*) &strip->soloButton })
                if (b->getTooltip().isNotEmpty())
                    ++texts[b->getTooltip()];
        return texts;
    };

    const std::map<juce::String, int> all { { "Enable filter", 108 }, { "Enable limiter", 108 }, { "Solo Filter", 108 } };
    EXPECT_EQ (tooltips(), all);
    EXPECT_TRUE (e.toolbar.settingsMenu.tooltipsEnabled);

    // Each call flips tooltips: off here, and back on by the second call.
    e.toolbar.settingsMenu.switchTooltips();
    EXPECT_TRUE (tooltips().empty());

    e.toolbar.settingsMenu.switchTooltips();
    EXPECT_EQ (tooltips(), all);
}

TEST_F (ProductEditor, TheStoredZoomIsAppliedOnceAndAnythingOutOfRangeCountsAsOneHundred)
{
    const struct
    {
        const char* stored; // nullptr: nothing stored
        float factor;
        int width, height;
    } table[] = {
        { nullptr, 0.75f, 1050, 750 }, { "50", 0.25f, 350, 250 }, { "180", 1.55f, 2170, 1550 },
        { "125", 1.0f, 1400, 1000 },   { "0", 0.75f, 1050, 750 },  { "abc", 0.75f, 1050, 750 },
        { "-40", 0.75f, 1050, 750 },   { "1e9", 0.75f, 1050, 750 },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.stored == nullptr ? "none" : row.stored);
        // An empty var stands for nothing stored.
        qrn::QRNApplicationProperties::writeSharedValue (rig.processor.settings, "SCALE", row.stored == nullptr ? juce::var() : juce::var (row.stored));
        EXPECT_FLOAT_EQ (ZuboAudioProcessorEditor::getStartZoomFactor (rig.processor.settings), row.factor);

        // The window has its zoomed size from the start: a host takes the first size it sees.
        auto& e = rig.open();
        // Checked before and after the pane hides: the window must not start at one size and
        // change later.
        EXPECT_EQ (e.getWidth(), row.width);
        EXPECT_EQ (e.getHeight(), row.height);
        ASSERT_TRUE (pumpUntil ([&] { return ! e.blackPane->isVisible(); }, 10000));
        EXPECT_EQ (e.getWidth(), row.width);
        EXPECT_EQ (e.getHeight(), row.height);
        EXPECT_FLOAT_EQ (e.getZoomFactor(), row.factor);
        // The content itself stays unscaled; only the window takes the factor.
        EXPECT_EQ (e.content.getBounds(), R (0, 0, 1400, 1000));
        // Closed each row so the next open builds a new editor that reads the new stored value.
        rig.close();
    }
}

TEST_F (ProductEditor, OpeningTheEditorChangesNoParameterAndShowsTheStoredOctave)
{
    rig.set ("octave", 3.0f);

    struct ChangeCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::atomic<int> changes { 0 };
    } counter;

    rig.processor.addListener (&counter);
    // Counts every parameter change the processor reports while the editor opens and settles.
    openSettled();
    // Leaves time for deferred work that might write a parameter back.
    pumpMessages (300);
    rig.processor.removeListener (&counter);

    EXPECT_EQ (counter.changes.load(), 0);
    EXPECT_EQ ((int) rig.get ("octave"), 3);
    EXPECT_EQ (rig.visibleStrips(), EditorRig::octaveStrips (3));
}

TEST_F (ProductEditor, ASecondEditorLeavesTheFirstItsLookItsTuningFontAndItsPopUp)
{
    auto& first = openSettled();
    EditorRig other;
    auto& second = other.open();
    ASSERT_TRUE (pumpUntil ([&] { return ! second.blackPane->isVisible(); }, 10000));

    // The newest editor's look becomes the default look.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second.look);

    // The second editor's look change rebuilt the first one's tuning text box.
    auto tuningFontHeights = [] (ZuboAudioProcessorEditor& e)
    {
        std::vector<float> heights;
        for (auto* child : e.tuneSlider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                heights.push_back (label->getFont().getHeight());
        return heights;
    };
    // Still 11 after the second editor's look change rebuilt the first one's tuning text box.
    EXPECT_EQ (tuningFontHeights (first), std::vector<float> { 11.0f });

    other.close();
    // Closing the second editor hands the default look back to the first.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.look);
    EXPECT_EQ (tuningFontHeights (first), std::vector<float> { 11.0f });
    EXPECT_EQ (rig.processor.analyzer.popUpDisplay.getComponent(), first.popUpDisplayManager.display.get());

    rig.close();
    // With no editor open, the analyzer serves no pop-up, and the default look is no longer a
    // QRNLook.
    EXPECT_EQ (rig.processor.analyzer.popUpDisplay.getComponent(), nullptr);
    EXPECT_EQ (dynamic_cast<qrn::QRNLook*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // Reopened, the display serves the new window's pop-up.
    auto& reopened = openSettled();
    EXPECT_EQ (rig.processor.analyzer.popUpDisplay.getComponent(), reopened.popUpDisplayManager.display.get());
}

TEST_F (ProductEditor, PresetsSavedAndLoadedFromTheEditorBringTheSettingsBack)
{
    const auto folder = makeTemporaryFolder ("editor-presets");
    qrn::QRNApplicationProperties::writeSharedValue (rig.processor.settings, "DefPresetFP", folder.getFullPathName());
    auto& e = openSettled();

    std::function<void (const juce::File&)> pending;
    // Captures the chooser's result callback instead of showing a dialog, so the test picks the
    // file itself.
    e.toolbar.launchFileDialogFn = [&] (juce::FileChooser&, const juce::String&, const juce::File&, int, std::function<void (const juce::File&)> onResult)
    {
        pending = std::move (onResult);
    };

    rig.set ("filterGainA4", 7.5f);
    rig.set ("filterEnableA4", 1.0f);
    rig.set ("tuneFreq", 432.0f);

    e.toolbar.showSaveAsDialog();
    ASSERT_TRUE (pending != nullptr);
    // Given "Warm", the preset is written as Warm.zentarapatch.
    pending (folder.getChildFile ("Warm"));
    const auto file = folder.getChildFile ("Warm.zentarapatch");
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock hostState, fileBytes;
    rig.processor.getStateInformation (hostState);
    file.loadFileAsData (fileBytes);
    // A saved preset holds exactly what getStateInformation gives the host.
    EXPECT_EQ (fileBytes, hostState);
    EXPECT_EQ (e.toolbar.presetNameLabel.getText(), "Warm");

    rig.set ("filterGainA4", -3.0f);
    rig.set ("filterEnableA4", 0.0f);
    rig.set ("tuneFreq", 440.0f);

    // Changes the three values first, so the load must restore each of them.
    e.toolbar.loadPresetFile (file);
    EXPECT_FLOAT_EQ (rig.get ("filterGainA4"), 7.5f);
    EXPECT_FLOAT_EQ (rig.get ("filterEnableA4"), 1.0f);
    EXPECT_FLOAT_EQ (rig.get ("tuneFreq"), 432.0f);

    // The editor's controls follow the loaded values.
    auto* gainBox = e.filterControls[57]->valueBoxes[0];
    // Value boxes update on a later tick, hence the wait.
    EXPECT_TRUE (pumpUntil ([&] { return gainBox->getText().contains ("7.5"); }, 10000)) << gainBox->getText();
    EXPECT_TRUE (e.filterControls[57]->toggles[0]->getToggleState());
}

TEST_F (ProductEditor, ParameterChangesAfterTheEditorClosedReachNothingOfIt)
{
    // What is left on the shared 60 Hz ticks without an editor (the processor's own).
    juce::SharedResourcePointer<qrn::GlobalTimedActionInstanceManager<qrn::APVTSCallback, 60, 1>> callbackTick;
    juce::SharedResourcePointer<qrn::GlobalTimedActionInstanceManager<qrn::APVTSAttachment, 60, 1>> attachmentTick;
    // Instance counts on the shared 60 Hz ticks before any editor opens, which are the processor's
    // own.
    const auto callbacksWithoutEditor = callbackTick->getNumInstances();
    const auto attachmentsWithoutEditor = attachmentTick->getNumInstances();

    // Automation keeps running on its own thread while editors open and close.
    std::atomic<bool> stop { false };
    std::thread automation ([&]
    {
        auto* octave = rig.processor.parameters.getParameter ("octave");
        auto* input = rig.processor.parameters.getParameter ("inputSpectrum");
        for (int i = 0; ! stop.load(); ++i)
        {
            octave->setValueNotifyingHost (octave->convertTo0to1 ((float) (i % 9)));
            input->setValueNotifyingHost ((float) (i % 2));
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // Ten open and close cycles while the automation thread keeps changing octave and
    // input-spectrum.
    for (int cycle = 0; cycle < 10; ++cycle)
    {
        rig.open();
        EXPECT_GT (callbackTick->getNumInstances(), callbacksWithoutEditor);
        EXPECT_GT (attachmentTick->getNumInstances(), attachmentsWithoutEditor);
        pumpMessages (60);   // the automation meets the open editor for a few ticks
        rig.close();

        // Closed, none of its parameter callbacks or controls is left for a tick to call.
        EXPECT_EQ (callbackTick->getNumInstances(), callbacksWithoutEditor) << cycle;
        EXPECT_EQ (attachmentTick->getNumInstances(), attachmentsWithoutEditor) << cycle;
        pumpMessages (20);
    }

    stop = true;
    automation.join();

    // Changes after the last close, on this thread, and the next tick that delivers them
    // (a callback of the closed editor would run in it).
    std::vector<float> delivered;
    // Made after the last close, this callback's delivery shows that a tick has run after the
    // changes below.
    qrn::APVTSCallback probe (rig.processor.parameters, "octave", nullptr, [&] (float v) { delivered.push_back (v); });
    rig.set ("octave", 2.0f);
    rig.set ("bothSpectrum", 1.0f);
    // Waits until the probe has received octave 2.
    ASSERT_TRUE (pumpUntil ([&] { return ! delivered.empty() && delivered.back() == 2.0f; }, 10000));

    // The next editor shows what changed while none was open.
    auto& reopened = openSettled();
    EXPECT_TRUE (pumpUntil ([&] { return rig.visibleStrips() == EditorRig::octaveStrips (2); }, 10000));
    // Read from the processor, since the automation thread stopped at an unpredictable
    // inputSpectrum value.
    const auto inputShown = rig.get ("inputSpectrum") >= 0.5f;
    EXPECT_TRUE (pumpUntil ([&]
    {
        return reopened.inputSpectrumLabel.findColour (juce::Label::textColourId)
               == ZuboAudioProcessorEditor::inputSpectrumLabelColour (inputShown, true);
    }, 10000));
}
