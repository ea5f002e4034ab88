/*
 * Builds and lays out the controls of one note band and keeps the solo state and the hover texts
 * of its buttons up to date. The constructor creates four labels, then a knob and a value box per
 * parameter base, and gives each one its image. It then calls initButtons for the "E", "D" and "S"
 * buttons and configures the look only after that. Children drawn through the cached image path
 * are also registered as OpenGL sub-renderers, and plain ones are only added. A solo click writes
 * the processor's atomics directly, and every button state change goes through PopUpTextFollower
 * to the shared pop-up text.
 */
#include "FilterControl.h"

#include "PluginProcessor.h"
#include "Typefaces.h"

#include <BinaryData.h>

//==============================================================================
FilterControl::FilterLook::FilterLook (bool isNaturalNote) : isNatural (isNaturalNote) {}

FilterControl::FilterLook::~FilterLook() = default;

// Natural strips get black text, a red text-box background, outlined values and a dark track
// (brightness 0.2). Sharp strips get white text, no outline and a lighter track (0.4).
void FilterControl::FilterLook::configure()
{
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::green.withBrightness (0.7f));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2d462d));
    setDefaultSansSerifTypefaceName ("Verdana");

    const auto text = isNatural ? juce::Colours::black : juce::Colours::white;
    setColour (juce::Label::textColourId, text);
    setColour (juce::Slider::textBoxTextColourId, text);

    if (isNatural)
        setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xffff0000));

    valueColour = juce::Colour (0xffbe2828);
    drawValueOutline = isNatural;
    trackColour = juce::Colours::grey.withBrightness (isNatural ? 0.2f : 0.4f);
}

juce::Font FilterControl::FilterLook::getLabelFont (juce::Label& label)
{
    auto font = label.getFont();
    label.setColour (juce::Label::textColourId, findColour (juce::Label::textColourId));
    font.setHeight (13.0f);
    return font;
}

//==============================================================================
FilterControl::FilterControl (ZuboAudioProcessor& processor, const juce::String& suffix, bool isNaturalNote, int index)
    : soloOn (processor.soloOn),
      selectedNote (processor.soloNote),
      apvts (&processor.parameters),
      look (isNaturalNote),
      soloButton (juce::String()),
      noteIndex (index),
      noteSuffix (suffix)
{
    // One label per knob, in the order of knobParameterBases and knobTitles. cachedResized pairs
    // labels[i] with knobs[i] by this index.
    for (int i = 0; i < 4; ++i)
    {
        auto* label = labels.add (new qrn::LabelCached (knobParameterBases[i], knobTitles[i]));
        label->setFont (dinFont.withPointHeight (14.0f));
        label->setJustificationType (juce::Justification::centred);
        // The embedded condensed face is wider than the one the strip was drawn for:
        // without side borders "THRESHOLD" fits the 52-pixel label unabridged.
        label->setBorderSize ({ 1, 0, 1, 0 });
        label->setLookAndFeel (&look);
        attachPlain (*label);
    }

    // A knob and its value box share the full parameter ID, such as "filterGain" + "C#3". Both
    // arrays keep the base order, which sets the row each pair gets in cachedResized.
    for (auto* base : knobParameterBases)
    {
        knobs.add (new Knob (apvts, base + noteSuffix));
        valueBoxes.add (new qrn::APVTSValueBox (apvts, base + noteSuffix));
    }

    // One decoded copy of each image for the whole process: the cache shares them.
    const auto knobStrip = juce::ImageCache::getFromMemory (BinaryData::Zentara_Knob_png, BinaryData::Zentara_Knob_pngSize);

    for (auto* knob : knobs)
    {
        knob->setImage (knobStrip, 128);
        attachCached (*knob);
    }

    const auto boxImage = juce::ImageCache::getFromMemory (BinaryData::Input_Box_Small_png, BinaryData::Input_Box_Small_pngSize);

    for (auto* box : valueBoxes)
    {
        box->backgroundImage.setImage (boxImage, juce::RectanglePlacement::stretchToFit);
        box->repaint();
        attachPlain (*box);
    }

    // The look's colours are applied only once every child, the switches and solo button included,
    // has been given this look.
    initButtons();
    look.configure();

    // The solo state lives in the processor and outlives the editor: a strip built
    // while its note is soloed shows its "S" on. Set silently, so nothing is sent.
    if (soloOn.load() && selectedNote.load() == noteIndex)
        soloButton.setToggleState (true, juce::dontSendNotification);

    // Seeds each button's hover text from its current state, since the follower otherwise only
    // hears later state changes.
    for (auto* button : { static_cast<juce::Button*> (toggles[0]), static_cast<juce::Button*> (toggles[1]),
                          static_cast<juce::Button*> (&soloButton) })
    {
        button->addListener (&popUpTextFollower);
        popUpTextFollower.buttonStateChanged (button);
    }
}

// Removes the follower from the three buttons it was added to, and this strip's look from both
// switches.
FilterControl::~FilterControl()
{
    for (auto* toggle : toggles)
    {
        toggle->removeListener (&popUpTextFollower);
        toggle->setLookAndFeel (nullptr);
    }

    soloButton.removeListener (&popUpTextFollower);
}

void FilterControl::initButtons()
{
    // The order fixes the indices used everywhere else: toggles[0] is "E" and toggles[1] is "D".
    toggles.add (new Switch (apvts, "filterEnable" + noteSuffix, false));
    toggles[0]->setTooltip ("Enable filter");
    toggles.add (new Switch (apvts, "filterDynamic" + noteSuffix, false));
    toggles[1]->setTooltip ("Enable limiter");

    const auto offImage = juce::ImageCache::getFromMemory (BinaryData::Button_Off_png, BinaryData::Button_Off_pngSize);
    const auto onImage = juce::ImageCache::getFromMemory (BinaryData::Button_On_png, BinaryData::Button_On_pngSize);

    for (auto* toggle : toggles)
    {
        toggle->offImage = offImage;
        toggle->onImage = onImage;
        toggle->setClickingTogglesState (true);
        toggle->setLookAndFeel (&look);
        attachCached (*toggle);
    }

    toggles[0]->setToggleButtonText ("E");
    toggles[1]->setToggleButtonText ("D");

    soloButton.offImage = offImage;
    soloButton.onImage = onImage;
    soloButton.setToggleButtonText ("S");
    soloButton.setClickingTogglesState (true);
    soloButton.setLookAndFeel (&look);
    soloButton.setTooltip ("Solo Filter");
    // The solo button has no parameter. Its click goes to soloClicked, which writes the
    // processor's atomics.
    soloButton.onClick = [this] { soloClicked(); };
    attachCached (soloButton);
}

// Plain children are only added and shown. Unlike attachCached, they are not registered as OpenGL
// sub-renderers.
void FilterControl::attachPlain (juce::Component& child)
{
    addChildComponent (child);
    child.setVisible (true);
}

template <typename CachedChild>
void FilterControl::attachCached (CachedChild& child)
{
    addChildComponent (child);
    addChildOpenGLSubRenderer (&child);
    child.setVisible (true);
}

//==============================================================================
void FilterControl::cachedImagePaint (juce::Graphics&, juce::Rectangle<int>) {}

void FilterControl::cachedResized()
{
    // For a width of 104: a = 52, so "E" sits at (0, 0, 52, 52) and "S" right of it at (52, 0, 52,
    // 52). Each knob's x is 52 - 26 = 26, which centres it.
    const auto w = getWidth();
    const auto a = (int) ((double) w * 0.5);

    toggles[0]->setBounds (0, 0, a, a);
    const auto e = toggles[0]->getBounds();
    soloButton.setBounds (e.getX() + a, e.getY(), e.getWidth(), e.getHeight());

    // The width is halved in integer arithmetic before the offset, so an odd width rounds the knob
    // column down.
    const auto cx = (int) ((double) (w / 2) - 26.0);
    const int rowTops[4] = { 70, 171, 327, 433 };

    for (int i = 0; i < knobs.size(); ++i)
    {
        auto* knob = knobs[i];
        knob->setBounds (cx, rowTops[i], 52, 52);
        labels[i]->setBounds (cx, rowTops[i] - 23, 52, 23);
        // The 64-pixel box is centred under its knob. For a knob at (26, 70, 52, 52), the box
        // lands at (20, 122).
        valueBoxes[i]->setBounds (knob->getX() + knob->getWidth() / 2 - 32, knob->getY() + knob->getHeight(), 64, 24);
    }

    // "D" is centred in the column at y 252, between the Q and threshold rows, with the same size
    // as "E".
    toggles[1]->setBounds ((int) ((double) (w / 2) + (double) a * -0.5), 252, a, a);
}

//==============================================================================
void FilterControl::buttonClicked (juce::Button* button)
{
    if (button != &soloButton)
    {
        // Silent, so the follower hears nothing: the hover text is brought along here.
        soloButton.setToggleState (false, juce::dontSendNotification);
        soloButton.setPopUpText (popUpTextOf (soloButton));
    }
}

void FilterControl::soloClicked()
{
    // Clicking a lit "S" turns it off and clears only the flag, so selectedNote keeps the last
    // soloed note.
    if (soloButton.getToggleState())
    {
        // The note first: the audio thread never sees the flag with the previous note.
        selectedNote.store (noteIndex);
        soloOn.store (true);
    }
    else
    {
        soloOn.store (false);
    }
}

//==============================================================================
void FilterControl::sharePopUpDisplay (qrn::PopUpDisplay* display)
{
    // Passing nullptr detaches every child and turns off each child's pop-up.
    popUpDisplay = display;

    auto share = [display] (qrn::PopUpDisplayHolder& holder)
    {
        holder.popUpDisplay = display;
        holder.showPopUp = display != nullptr;
    };

    for (auto* knob : knobs)
    {
        share (*knob);
        // The knob's painter keeps its own pointer to the display, so it is set alongside the
        // holder.
        knob->painter.popUpDisplay = display;
    }

    for (auto* box : valueBoxes)
        share (*box);

    for (auto* toggle : toggles)
        share (*toggle);

    share (soloButton);
}

juce::String FilterControl::popUpTextOf (juce::Button& button) const
{
    const auto on = button.getToggleState();

    if (&button == &soloButton)
        return on ? "Solo on" : "Solo off";

    // The state the switch shows: its parameter follows on the next tick after a click.
    for (auto* toggle : toggles)
        if (&button == toggle && toggle->parameter != nullptr)
            return toggle->parameter->getText (toggle->parameter->convertTo0to1 (on ? 1.0f : 0.0f), 999);

    // Any button other than the three, or a switch without a parameter, gets an empty text.
    return {};
}

void FilterControl::PopUpTextFollower::buttonStateChanged (juce::Button* button)
{
    // Buttons that are not pop-up holders are ignored.
    if (auto* holder = dynamic_cast<qrn::PopUpDisplayHolder*> (button))
    {
        const auto text = strip.popUpTextOf (*button);

        // Also called for every hover and press: only a new text goes to the pop-up.
        if (text != holder->getPopUpText())
            holder->setPopUpText (text);
    }
}
