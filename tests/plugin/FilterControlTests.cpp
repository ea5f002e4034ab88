/*
 * Tests one FilterControl strip, built on its own for a note index, and small groups of strips
 * wired as the editor wires them. The tests cover layout, which parameters each control is bound
 * to, the images the strips share, the natural and sharp looks, solo behaviour and the hover
 * pop-up box. makeStrip turns a note index into the strip's suffix and key colour. Anything that
 * updates asynchronously, such as a click, a parameter change or the pop-up showing, is waited for
 * with pumpUntil on the message loop rather than checked at once. The fixtures add solo-button
 * listeners in SetUp and remove them in TearDown, so no strip outlives a listener registration.
 */
#include <gtest/gtest.h>

#include "../qrn_tools/RenderingTestSupport.h"
#include "FilterControl.h"
#include "ImageTestHelpers.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "Typefaces.h"

#include <BinaryData.h>

#include <thread>

namespace
{
using zentara::test::pumpUntil;

// Indexed by note index modulo 12, so index 0 is C and every twelfth index after it is another C.
const juce::String noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Builds the parameter suffix from the note name and the octave index / 12: 13 gives "C#1", 57
// gives "A4", 107 gives "B8".
juce::String suffixOf (int index) { return noteNames[index % 12] + juce::String (index / 12); }
// A note is natural exactly when its name has no '#': index 13 (C#) is sharp, index 57 (A) is
// natural.
bool naturalIndex (int index) { return ! juce::String (noteNames[index % 12]).containsChar ('#'); }

std::unique_ptr<FilterControl> makeStrip (ZuboAudioProcessor& processor, int index)
{
    auto strip = std::make_unique<FilterControl> (processor, suffixOf (index), naturalIndex (index), index);
    // 90 x 510 is the size the layout table below is written against; every child position there
    // assumes it.
    strip->setBounds (0, 0, 90, 510);
    return strip;
}

/** The shown picture of a switch, drawn as the cached image is. */
juce::Image drawnButton (qrn::ToggleImageButtonCached& button)
{
    // Draws through cachedImagePaint, the same call that fills the cached image, so the test sees
    // what would be shown rather than the component's ordinary paint.
    return zentara::test::render (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
    {
        button.cachedImagePaint (g, button.getLocalBounds());
    });
}

bool drawnLit (qrn::ToggleImageButtonCached& button)
{
    // For a 45 x 45 switch the sample point is (22, 27), a little below the centre, where the "S"
    // or "E" letter sits.
    const auto centre = drawnButton (button).getPixelAt (button.getWidth() / 2, button.getHeight() * 3 / 5);
    // Green more than twice red counts as lit; the button-on colour 0xff00b200 (red 0, green 178)
    // passes, and a grey, unlit face does not.
    return centre.getGreen() > 2 * centre.getRed();
}

//==============================================================================
TEST (FilterControlLayout, NinetyByFiveTenPlacesEveryChildAsTheTable)
{
    ZuboAudioProcessor processor;
    auto strip = makeStrip (processor, 0);

    struct Case { juce::Component* child; juce::Rectangle<int> bounds; };
    // Widths are centred in the 90-pixel strip: knobs at (90 - 52) / 2 = 19, value boxes at (90 -
    // 64) / 2 = 13, the "D" switch at 45 / 2 rounded down = 22. Each row stacks label (23), knob
    // (52) and value box (24), so 47 + 23 = 70 and 70 + 52 = 122.
    const Case table[] = {
        { strip->toggles[0], { 0, 0, 45, 45 } },       { &strip->soloButton, { 45, 0, 45, 45 } },
        { strip->labels[0], { 19, 47, 52, 23 } },      { strip->knobs[0], { 19, 70, 52, 52 } },
        { strip->valueBoxes[0], { 13, 122, 64, 24 } }, { strip->labels[1], { 19, 148, 52, 23 } },
        { strip->knobs[1], { 19, 171, 52, 52 } },      { strip->valueBoxes[1], { 13, 223, 64, 24 } },
        { strip->toggles[1], { 22, 252, 45, 45 } },    { strip->labels[2], { 19, 304, 52, 23 } },
        { strip->knobs[2], { 19, 327, 52, 52 } },      { strip->valueBoxes[2], { 13, 379, 64, 24 } },
        { strip->labels[3], { 19, 410, 52, 23 } },     { strip->knobs[3], { 19, 433, 52, 52 } },
        { strip->valueBoxes[3], { 13, 485, 64, 24 } },
    };

    for (auto& c : table)
    {
        EXPECT_EQ (c.child->getBounds(), c.bounds) << c.child->getName();
        // Every control must be a direct child of the strip, not of some intermediate component,
        // so child indices below compare within one list.
        EXPECT_EQ (c.child->getParentComponent(), strip.get());
        EXPECT_TRUE (c.child->isVisible());
    }

    // Children in front of one another: labels, knobs, value boxes, "E", "D", "S".
    EXPECT_LT (strip->getIndexOfChildComponent (strip->labels[3]), strip->getIndexOfChildComponent (strip->knobs[0]));
    // A lower child index is further back, so every value box lies behind the "E" switch.
    EXPECT_LT (strip->getIndexOfChildComponent (strip->valueBoxes[3]), strip->getIndexOfChildComponent (strip->toggles[0]));
    EXPECT_LT (strip->getIndexOfChildComponent (strip->toggles[1]), strip->getIndexOfChildComponent (&strip->soloButton));
}

TEST (FilterControlBinding, ControlsBindToTheNotesParametersWithTheirTextsAndTooltips)
{
    ZuboAudioProcessor processor;

    // These indices cover the first and last notes, a sharp note and a middle octave, so the
    // suffix arithmetic is checked at both ends and across octaves.
    for (auto [index, suffix] : { std::pair<int, const char*> { 0, "C0" }, { 13, "C#1" }, { 57, "A4" }, { 107, "B8" } })
    {
        SCOPED_TRACE (suffix);
        auto strip = makeStrip (processor, index);
        EXPECT_EQ (strip->noteSuffix, juce::String (suffix));
        EXPECT_EQ (strip->noteIndex, index);
        // Of these four indices only 13 (C#) is sharp.
        EXPECT_EQ (strip->look.isNatural, index != 13);

        const char* bases[] = { "filterGain", "filterQ", "threshold", "ratio" };
        const char* titles[] = { "GAIN", "Q", "THRESHOLD", "RATIO" };
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (strip->knobs[i]->parameterID, bases[i] + juce::String (suffix));
            EXPECT_EQ (strip->knobs[i]->parameter, processor.parameters.getParameter (bases[i] + juce::String (suffix)));
            EXPECT_EQ (strip->valueBoxes[i]->parameterID, bases[i] + juce::String (suffix));
            EXPECT_EQ (strip->labels[i]->getName(), juce::String (bases[i]));
            EXPECT_EQ (strip->labels[i]->getText(), juce::String (titles[i]));
            EXPECT_EQ (strip->labels[i]->getJustificationType(), juce::Justification::centred);
        }

        ASSERT_EQ (strip->toggles.size(), 2);
        EXPECT_EQ (strip->toggles[0]->parameterID, "filterEnable" + juce::String (suffix));
        EXPECT_EQ (strip->toggles[1]->parameterID, "filterDynamic" + juce::String (suffix));
        EXPECT_EQ (strip->toggles[0]->getTooltip(), "Enable filter");
        EXPECT_EQ (strip->toggles[1]->getTooltip(), "Enable limiter");
        EXPECT_EQ (strip->soloButton.getTooltip(), "Solo Filter");
        EXPECT_EQ (strip->toggles[0]->textLabel->getText(), "E");
        EXPECT_EQ (strip->toggles[1]->textLabel->getText(), "D");
        EXPECT_EQ (strip->soloButton.textLabel->getText(), "S");
        // The exact name, trailing space included, is pinned here.
        EXPECT_EQ (strip->soloButton.getName(), "ToggleImageButtonCached ");

        for (auto* button : { static_cast<juce::Button*> (strip->toggles[0]), static_cast<juce::Button*> (strip->toggles[1]),
                              static_cast<juce::Button*> (&strip->soloButton) })
        {
            EXPECT_TRUE (button->getClickingTogglesState());
            // All three buttons must use the strip's own look, since that look supplies the on/off
            // colours checked in FilterControlLook.
            EXPECT_EQ (&button->getLookAndFeel(), &strip->look);
        }
    }
}

TEST (FilterControlBinding, StripsShareOneDecodedKnobStripAndButtonImages)
{
    ZuboAudioProcessor processor;
    // Index 3 (D#0) and index 90 (F#7) are two unrelated strips, so any sharing seen here is
    // between strips, not within one.
    auto a = makeStrip (processor, 3), b = makeStrip (processor, 90);
    const auto knobStrip = juce::ImageCache::getFromMemory (BinaryData::Zentara_Knob_png, BinaryData::Zentara_Knob_pngSize);

    for (auto* strip : { a.get(), b.get() })
    {
        for (auto* knob : strip->knobs)
        {
            // The knob image is a film strip of 128 frames, one per knob position.
            EXPECT_EQ (knob->painter.numFrames.load(), 128);
            // stripImage is read under the painter's imageLock.
            const juce::ScopedLock sl (knob->painter.imageLock);
            EXPECT_TRUE (knob->painter.stripImage == knobStrip); // the same pixels, not a copy
        }

        // Comparing each strip's images against strip a's shows one decoded image shared both
        // across strips and between the solo and enable switches.
        EXPECT_TRUE (strip->soloButton.onImage == a->toggles[0]->onImage);
        EXPECT_TRUE (strip->toggles[1]->offImage == a->soloButton.offImage);
        EXPECT_EQ (strip->soloButton.onImage.getWidth(), 75);
        EXPECT_EQ (strip->valueBoxes[0]->backgroundImage.getImage().getWidth(), 64);
    }
}

//==============================================================================
TEST (FilterControlLook, KeyColoursOfNaturalAndSharpStrips)
{
    for (auto natural : { true, false })
    {
        SCOPED_TRACE (natural ? "natural" : "sharp");
        FilterControl::FilterLook look (natural);
        // The colours are only checked after configure(), which this test calls explicitly on a
        // look built outside any strip.
        look.configure();

        const auto text = natural ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
        EXPECT_EQ (look.findColour (juce::Label::textColourId), text);
        EXPECT_EQ (look.findColour (juce::Slider::textBoxTextColourId), text);
        EXPECT_EQ (look.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff00b200));
        EXPECT_EQ (look.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff2d462d));
        EXPECT_EQ (look.valueColour, juce::Colour (0xffbe2828));
        EXPECT_EQ (look.drawValueOutline, natural);
        EXPECT_EQ (look.trackColour, natural ? juce::Colour (0xff333333) : juce::Colour (0xff666666));

        // Only natural strips set a text-box background; sharp ones keep the framework's.
        if (natural)
            EXPECT_EQ (look.findColour (juce::Slider::textBoxBackgroundColourId), juce::Colour (0xffff0000));
        else
            EXPECT_EQ (look.findColour (juce::Slider::textBoxBackgroundColourId),
                       juce::LookAndFeel_V4().findColour (juce::Slider::textBoxBackgroundColourId));
    }
}

TEST (FilterControlLook, LabelsDrawInTheCondensedFaceAtThirteenAndKeepTheKeyColour)
{
    ZuboAudioProcessor processor;

    // Index 5 is F (natural, black text) and index 6 is F# (sharp, white text).
    for (auto [index, expected] : { std::pair<int, juce::uint32> { 5, 0xff000000 }, { 6, 0xffffffff } }) // F and F#
    {
        SCOPED_TRACE (index);
        auto strip = makeStrip (processor, index);
        auto& label = *strip->labels[2]; // "THRESHOLD"

        const auto font = strip->look.getLabelFont (label);
        EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
        EXPECT_EQ (font.getTypefaceName(), dinFont->getTypefaceName());
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (expected));

        // Drawn in the key colour, and the colour stays the label's own under another look.
        juce::LookAndFeel_V4 other;
        // Swapping in a foreign look checks that the text colour was set on the label itself; a
        // colour held only by the strip's look would be lost here.
        label.setLookAndFeel (&other);
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (expected));
        // The strip's look is put back before rendering, so the font drawn is the condensed face
        // checked above.
        label.setLookAndFeel (&strip->look);

        const auto picture = zentara::test::render (label.getWidth(), label.getHeight(), [&] (juce::Graphics& g)
        {
            label.paintEntireComponent (g, false);
        });
        int ink = 0;
        zentara::test::forEachPixel (picture, picture.getBounds(), [&] (int, int, juce::Colour c)
        {
            // Only nearly opaque pixels in exactly the key colour count as ink; anti-aliased edges
            // blend with the background and are skipped.
            if (c.getAlpha() > 200 && c.withAlpha ((juce::uint8) 255) == juce::Colour (expected))
                ++ink;
        });
        EXPECT_GT (ink, 20);

        // The letters on the buttons use the same look.
        const auto letter = strip->soloButton.textLabel.get();
        letter->getLookAndFeel().getLabelFont (*letter);
        EXPECT_EQ (letter->findColour (juce::Label::textColourId), juce::Colour (expected));
    }
}

//==============================================================================
/** Strips 5, 12 and 40 wired into one radio group as the editor wires them. */
class FilterControlSolo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int index : { 5, 12, 40 })
            strips.push_back (makeStrip (processor, index));

        // Each strip listens to every other strip's solo button but never to its own, which gives
        // the radio-group behaviour tested below.
        for (auto& from : strips)
            for (auto& to : strips)
                if (from != to)
                    from->soloButton.addListener (to.get());
    }

    void TearDown() override
    {
        for (auto& from : strips)
            for (auto& to : strips)
                from->soloButton.removeListener (to.get());
    }

    // Finds a strip by note index, not by position in the vector; an index outside 5, 12 and 40
    // throws.
    FilterControl& strip (int index)
    {
        for (auto& s : strips)
            if (s->noteIndex == index)
                return *s;
        throw std::runtime_error ("no strip");
    }

    /** A real click (through the framework's click path), waited for. */
    void click (int index)
    {
        auto& button = strip (index).soloButton;
        const auto before = button.getToggleState();
        // triggerClick does not act at once; it posts the click, so the toggle only flips once the
        // message loop has run it.
        button.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return button.getToggleState() != before; }, 10000));
    }

    ZuboAudioProcessor processor;
    std::vector<std::unique_ptr<FilterControl>> strips;
};

TEST_F (FilterControlSolo, ClickingAnotherSSwitchesTheLitOneOffSilentlyAndSolosTheNewNote)
{
    // The first click turns solo on and sets the processor's solo note to 12.
    click (12);
    EXPECT_TRUE (processor.soloOn.load());
    EXPECT_EQ (processor.soloNote.load(), 12);
    EXPECT_TRUE (drawnLit (strip (12).soloButton));

    click (40);
    EXPECT_TRUE (strip (40).soloButton.getToggleState());
    EXPECT_FALSE (strip (12).soloButton.getToggleState());
    // Had strip 12's callback run, it would have switched solo off.
    EXPECT_TRUE (processor.soloOn.load());
    EXPECT_EQ (processor.soloNote.load(), 40);

    // The silent change redraws: never two lit "S".
    EXPECT_FALSE (drawnLit (strip (12).soloButton));
    EXPECT_TRUE (drawnLit (strip (40).soloButton));
    EXPECT_FALSE (drawnLit (strip (5).soloButton));
}

TEST_F (FilterControlSolo, ClickingTheLitSEndsSoloAndKeepsTheNote)
{
    click (40);
    click (40);
    EXPECT_FALSE (strip (40).soloButton.getToggleState());
    EXPECT_FALSE (processor.soloOn.load());
    // Ending solo clears only soloOn; soloNote keeps the last soloed note.
    EXPECT_EQ (processor.soloNote.load(), 40);
    for (auto& s : strips)
        EXPECT_FALSE (s->soloButton.getToggleState());
}

TEST_F (FilterControlSolo, AStripNeverReactsToItsOwnButton)
{
    click (5);
    // A strip handed its own solo button ignores the call, so the button it just turned on stays
    // on.
    strip (5).buttonClicked (&strip (5).soloButton);
    EXPECT_TRUE (strip (5).soloButton.getToggleState());

    // Its listeners are the other strips only.
    strip (12).buttonClicked (&strip (5).soloButton);
    EXPECT_FALSE (strip (12).soloButton.getToggleState());
    EXPECT_TRUE (strip (5).soloButton.getToggleState());
}

TEST (FilterControlReopen, ANewStripShowsTheProcessorsSoloWithoutSendingAnything)
{
    ZuboAudioProcessor processor;
    processor.soloNote.store (40);
    processor.soloOn.store (true);

    auto soloed = makeStrip (processor, 40), other = makeStrip (processor, 41);
    // A new strip reads soloOn and soloNote from the processor when it is built, so only the strip
    // for note 40 comes up lit, and building it changes nothing in the processor.
    EXPECT_TRUE (soloed->soloButton.getToggleState());
    EXPECT_TRUE (drawnLit (soloed->soloButton));
    EXPECT_FALSE (other->soloButton.getToggleState());
    EXPECT_TRUE (processor.soloOn.load());
    EXPECT_EQ (processor.soloNote.load(), 40);

    // With solo off, the remembered note shows nothing.
    processor.soloOn.store (false);
    EXPECT_FALSE (makeStrip (processor, 40)->soloButton.getToggleState());
}

TEST (FilterControlPopUp, SharedDisplayReachesEveryControl)
{
    ZuboAudioProcessor processor;
    auto strip = makeStrip (processor, 57);
    qrn::PopUpDisplay display;
    strip->sharePopUpDisplay (&display);

    std::vector<qrn::PopUpDisplayHolder*> holders { strip.get(), &strip->soloButton };
    for (auto* knob : strip->knobs) holders.push_back (knob);
    for (auto* box : strip->valueBoxes) holders.push_back (box);
    for (auto* toggle : strip->toggles) holders.push_back (toggle);

    for (auto* holder : holders)
        EXPECT_EQ (holder->popUpDisplay.getComponent(), &display);
    // Starts at 1 because holders[0] is the strip itself; only its child controls are required to
    // show pop-ups.
    for (size_t i = 1; i < holders.size(); ++i)
        EXPECT_TRUE (holders[i]->showPopUp);

    // A knob's hover text is its parameter's value text.
    auto* gain = strip->knobs[0];
    EXPECT_EQ (gain->getPopUpText(), gain->parameter->getText (gain->parameter->getValue(), 999));

    // Switches, value boxes and "S" carry the state they show from the start.
    processor.parameters.getParameter ("filterDynamicA4")->setValueNotifyingHost (1.0f);
    // The switch follows the parameter asynchronously, so the test waits for it before reading the
    // pop-up text.
    ASSERT_TRUE (pumpUntil ([&] { return strip->toggles[1]->getToggleState(); }, 10000));
    // The value box text is empty until the first update fills it.
    ASSERT_TRUE (pumpUntil ([&] { return strip->valueBoxes[2]->getText().isNotEmpty(); }, 10000));
    EXPECT_EQ (strip->toggles[1]->getPopUpText(), "On");
    EXPECT_EQ (strip->toggles[0]->getPopUpText(), "Off");
    EXPECT_EQ (strip->valueBoxes[2]->getPopUpText(), strip->valueBoxes[2]->getText());
    EXPECT_EQ (strip->soloButton.getPopUpText(), "Solo off");
}

//==============================================================================
/** Two strips wired into one solo group inside an editor-like content component, whose
    hover pop-up is served by a pop-up manager as the editor's is. The pointer is
    synthesised (events handed to the manager), so the real pointer is not needed. */
class FilterControlHover : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 400 x 600 holds both 90-wide strips side by side; b is moved to x 100 below so the two
        // never overlap.
        content.setBounds (0, 0, 400, 600);
        // The display starts hidden; the manager makes it visible after its show delay.
        content.addChildComponent (*manager.display);

        for (auto* strip : { a.get(), b.get() })
        {
            content.addAndMakeVisible (*strip);
            strip->sharePopUpDisplay (manager.display.get());
        }

        b->setTopLeftPosition (100, 0);
        a->soloButton.addListener (b.get());
        b->soloButton.addListener (a.get());

        // The first tick has brought the parameters' values.
        ASSERT_TRUE (pumpUntil ([&] { return a->valueBoxes[0]->getText().isNotEmpty() && b->valueBoxes[0]->getText().isNotEmpty(); }, 10000));
    }

    void TearDown() override
    {
        a->soloButton.removeListener (b.get());
        b->soloButton.removeListener (a.get());
    }

    /** The pointer enters a control (through its overlay when it has one); the box comes
        up after the manager's show delay. */
    void hover (juce::Component& control, juce::Component* overlay = nullptr)
    {
        auto& target = overlay != nullptr ? *overlay : control;
        // (5, 5) lies inside every control hovered here, so the synthesised enter event lands on
        // the target itself.
        manager.mouseEnter (zentara::test::rendering::makeMouseEvent (target, { 5.0f, 5.0f }));
        ASSERT_TRUE (pumpUntil ([&] { return manager.display->isVisible(); }, 10000));
    }

    /** What the hover box shows ("" while it is hidden). */
    juce::String box() const
    {
        return manager.display->isVisible() ? manager.display->label.getText() : juce::String();
    }

    /** A real click, through the framework's click path, waited for. */
    static void click (juce::Button& button)
    {
        const auto before = button.getToggleState();
        button.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return button.getToggleState() != before; }, 10000));
    }

    /** The parameter set from another thread, as a host's automation does. */
    void automate (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // Joining the thread means the value is already set when waiting starts, so only the
        // hand-off to the message thread is left to wait for.
        std::thread ([parameter, plainValue] { parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue)); }).join();
    }

    juce::String textOf (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        return parameter->getText (parameter->convertTo0to1 (plainValue), 999);
    }

    ZuboAudioProcessor processor;
    juce::Component content;
    qrn::PopUpDisplayManager manager { content };
    // Index 57 is A4 and 58 is A#4, which is where the "A4" parameter IDs in the tests come from.
    std::unique_ptr<FilterControl> a = makeStrip (processor, 57), b = makeStrip (processor, 58);
};

TEST_F (FilterControlHover, AClickedSwitchShowsItsNewStateInTheHoveredBoxAtOnce)
{
    struct Case { const char* name; juce::Button* button; const char* before; const char* after; };
    // Rows share state: each row's "before" is the state the previous row left, so the order
    // matters.
    const Case table[] = {
        { "E", a->toggles[0], "Off", "On" },
        { "D", a->toggles[1], "Off", "On" },
        { "S", &a->soloButton, "Solo off", "Solo on" },
        { "E again", a->toggles[0], "On", "Off" },
        { "S again", &a->soloButton, "Solo on", "Solo off" },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);
        hover (*c.button);
        EXPECT_EQ (box(), c.before);

        // In the same message as the click: nothing waits for the pointer to move.
        click (*c.button);
        EXPECT_EQ (box(), c.after);
    }
}

TEST_F (FilterControlHover, ASoloTakenOverByAnotherStripShowsInTheHoveredBox)
{
    // a is soloed first and then hovered, so the box starts at "Solo on".
    click (a->soloButton);
    hover (a->soloButton);
    EXPECT_EQ (box(), "Solo on");

    // Another strip's "S" switches this one off silently (no notification at all).
    click (b->soloButton);
    EXPECT_FALSE (a->soloButton.getToggleState());
    EXPECT_EQ (box(), "Solo off");
}

TEST_F (FilterControlHover, AnAutomatedParameterShowsInTheHoveredBox)
{
    struct Case { const char* id; juce::Component* control; juce::Component* overlay; float value; };
    // The third row sets filterEnableA4 back to 0 after the first set it to 1; the Q knob is
    // hovered through its mouseBlock overlay, which receives the pointer instead of the knob.
    const Case table[] = {
        { "filterEnableA4", a->toggles[0], nullptr, 1.0f },
        { "filterDynamicA4", a->toggles[1], nullptr, 1.0f },
        { "filterEnableA4", a->toggles[0], nullptr, 0.0f },
        { "filterGainA4", a->valueBoxes[0], nullptr, 7.5f },
        { "thresholdA4", a->valueBoxes[2], nullptr, -24.0f },
        { "filterQA4", a->knobs[1], &a->knobs[1]->mouseBlock, 3.0f },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + juce::String (c.value));
        hover (*c.control, c.overlay);
        const auto shownBefore = box();
        const auto expected = textOf (c.id, c.value);
        // The box must not already show the target text, or the update could not be told apart
        // from the starting value.
        ASSERT_NE (shownBefore, expected);

        automate (c.id, c.value);
        EXPECT_TRUE (pumpUntil ([&] { return box() == expected; }, 10000)) << "shows " << box() << ", expected " << expected;
    }
}
} // namespace
