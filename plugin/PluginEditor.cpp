/*
 * Builds the product window for the processor and lays it out. The constructor decodes embedded
 * images, puts every child on the base's content component, either cached (which also keeps the
 * shared pop-up display on top) or plain, joins the 108 note strips' solo buttons, and hooks three
 * parameters to the label colour and the octave paging. A process-wide list of live editors
 * decides whose look is the default look-and-feel; the destructor passes it to the newest
 * remaining editor. editorResized places everything at fixed coordinates on the 1400 x 1000
 * content, and the "octave" parameter decides which twelve strips show.
 */
#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "Typefaces.h"

#include <BinaryData.h>

namespace
{
juce::Image embeddedImage (const char* data, int size)
{
    // ImageCache keeps decoded images keyed by the data's address, so each image used twice below,
    // such as the input box or the switch images, is decoded only once.
    return juce::ImageCache::getFromMemory (data, size);
}

// Pastes the resource name into both BinaryData symbols, e.g. Button_On_png and Button_On_pngSize.
#define ZENTARA_IMAGE(name) embeddedImage (BinaryData::name, BinaryData::name##Size)

/** The product editors alive in this process, oldest first; message thread only.
    The newest one's look is the process's default look-and-feel. */
std::vector<ZuboAudioProcessorEditor*>& liveEditors()
{
    // A function-local static, made on first use; it holds non-owning pointers, and each editor
    // removes itself in its destructor.
    static std::vector<ZuboAudioProcessorEditor*> editors;
    return editors;
}
} // namespace

//==============================================================================
ZuboAudioProcessorEditor::ZuboAudioProcessorEditor (ZuboAudioProcessor& p)
    : qrn::Editor (p),
      audioProcessor (p),
      apvts (&p.parameters),
      pluginState (&p.pluginState),
      tuneSlider (apvts, "tuneFreq", false),
      inputSpectrumButton (apvts, "inputSpectrum", false),
      bothSpectrumButton (apvts, "bothSpectrum", false),
      inputGainControl (p.inputGainStage, p.parameters, "inputGain"),
      outputGainControl (p.outputGainStage, p.parameters, "outputGain"),
      toolbar (p.parameters, p.settings, "Zentara", juce::String(), true),
      octaveValueBox (apvts, "octave")
{
    // The tooltip window is shared by every editor in the process, so this delay applies to all of
    // them.
    tooltipWindow->setMillisecondsBeforeTipAppears (1000);

    // Registering before installLook makes this editor the newest entry, matching the look that is
    // about to become the default.
    liveEditors().push_back (this);
    installLook();
    look.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff262626));

    background.setImage (ZENTARA_IMAGE (Zentara_BG_png));
    background.repaint();
    addCached (background);

    const auto faderCap = ZENTARA_IMAGE (Back_Slider_Cropped_png);
    const auto clipLight = ZENTARA_IMAGE (Indicator_light_png);
    const auto* gainParameter = p.parameters.getParameter ("inputGain");

    // Both faders, the output one included, take the "inputGain" parameter's range; if that
    // parameter is missing they keep their own default range.
    for (auto* control : { &inputGainControl, &outputGainControl })
    {
        control->slider.lastImageY = -999;
        control->slider.setImage (faderCap);
        control->leftPeak.setImage (clipLight, 3);
        control->rightPeak.setImage (clipLight, 3);
        control->layoutFn = meterPosFn;

        if (gainParameter != nullptr)
            control->slider.range = gainParameter->getNormalisableRange();

        addCached (*control);
    }

    logo.logoImage = ZENTARA_IMAGE (QRN_Zentara_Logo_png);
    addPlain (logo);

    setupToolbar();
    toolbar.settingsMenu.tooltipSwitchFn = [this] (bool on) { setStripTooltips (on); };
    addPlain (toolbar);

    glass.image = ZENTARA_IMAGE (Spectrum_Window_png);
    glass.repaint();
    // The display is added before the glass, so the glass is drawn over it.
    addCached (audioProcessor.analyzer);
    addCached (glass);

    const auto buttonOff = ZENTARA_IMAGE (Button_Off_png);
    const auto buttonOn = ZENTARA_IMAGE (Button_On_png);

    for (int i = 0; i < 2; ++i)
    {
        auto* button = octaveButtons.add (new qrn::ToggleImageButtonCached (juce::String()));
        button->offImage = buttonOff;
        button->onImage = buttonOn;
        // A step, not a switch: a click must not leave the button lit.
        button->setClickingTogglesState (false);
        button->setToggleable (false);
        addCached (*button);

        auto* label = octaveButtonLabels.add (new qrn::LabelCached());
        label->setText (i == 0 ? "-" : "+", juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
        // The label sits in front of its button; letting clicks pass through keeps the whole
        // button clickable.
        label->setInterceptsMouseClicks (false, false);
        addPlain (*label);

        // i is captured by value: 0 steps the octave down, 1 steps it up.
        button->onClick = [this, i] { stepOctave (i); };
    }

    const auto inputBox = ZENTARA_IMAGE (Input_Box_png);
    octaveValueBox.backgroundImage.setImage (inputBox, juce::RectanglePlacement::stretchToFit);
    octaveValueBox.repaint();
    octaveValueBox.setFont (myriadRegularFont.withPointHeight (18.0f));
    addPlain (octaveValueBox);

    tuneBoxBackground.setImage (inputBox);
    tuneBoxBackground.repaint();
    addCached (tuneBoxBackground);

    qrn::setSliderToParamTextBox (tuneSlider);
    tuneSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    tuneSlider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    applyTuneBoxFont();
    // The listener reapplies the 11-point font whenever the slider rebuilds its text box;
    // lookAndFeelChanged below forces one such rebuild right away.
    tuneSlider.addComponentListener (&tuneBoxFontKeeper);
    addPlain (tuneSlider);
    tuneSlider.lookAndFeelChanged();

    for (int i = 0; i < numFilters; ++i)
    {
        // Band i is note i % 12 of octave i / 12: band 37 is note 1 ("C#") of octave 3, so its
        // strip is named "C#3"; the seven natural notes are the white keys.
        const auto note = i % 12;
        const auto isNatural = note == 0 || note == 2 || note == 4 || note == 5 || note == 7 || note == 9 || note == 11;
        auto* strip = filterControls.add (new FilterControl (audioProcessor, noteNames[(size_t) note] + juce::String (i / 12), isNatural, i));
        addCached (*strip);
        // Every strip shares the editor's single pop-up display instead of having its own.
        strip->sharePopUpDisplay (popUpDisplayManager.display.get());
    }

    // The solo buttons form one radio group: every strip hears every other strip's button.
    for (auto* strip : filterControls)
        for (auto* other : filterControls)
            if (other != strip)
                strip->soloButton.addListener (other);

    // Pairs each spectrum switch with its label so both get the same images and font.
    const std::pair<qrn::APVTSComponent<qrn::ToggleImageButtonCached>*, juce::Label*> switches[] = {
        { &inputSpectrumButton, &inputSpectrumLabel }, { &bothSpectrumButton, &bothSpectrumLabel }
    };

    for (auto [button, label] : switches)
    {
        button->offImage = ZENTARA_IMAGE (Panel_Switch_OFF_png);
        button->onImage = ZENTARA_IMAGE (Panel_Switch_ON_png);
        label->setJustificationType (juce::Justification::right);
        label->setFont (myriadRegularFont.withPointHeight (18.0f));
        addPlain (*label);
        addCached (*button);
    }

    tuneLabel.setFont (myriadRegularFont.withPointHeight (18.0f));
    addPlain (tuneLabel);

    // Reads the stored zoom now, so the window can open at it below.
    const auto zoom = getStartZoomFactor (audioProcessor.settings);

    initCallbacks();
    startTimer (66);

    // The window opens at the user's zoom. Left to the delayed zoom of the base, the
    // resize would come after the host had taken the first size, and in a VST3 host on
    // Linux it could reach the host from the plug-in's own message thread before the
    // host has attached its run loop. The delayed zoom then finds nothing to change.
    setZoomFactor (zoom);
    // 1400 x 1000 is the unscaled size that editorResized lays out.
    initialiseEditor (1400, 1000, zoom);
}

ZuboAudioProcessorEditor::~ZuboAudioProcessorEditor()
{
    // Shuts the base down before the children it manages are removed.
    shutDownEditor();

    // The display belongs to the processor and outlives this window.
    content.removeChildComponent (&audioProcessor.analyzer);
    tuneSlider.removeComponentListener (&tuneBoxFontKeeper);

    auto& editors = liveEditors();
    // Erase-remove takes this editor out of the list wherever it sits.
    editors.erase (std::remove (editors.begin(), editors.end(), this), editors.end());

    // Another window still open keeps the product look.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel (editors.empty() ? nullptr : &editors.back()->look);
}

void ZuboAudioProcessorEditor::installLook()
{
    // Each new editor makes its own look the default, replacing any older editor's.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
}

//==============================================================================
template <typename Child>
void ZuboAudioProcessorEditor::addCached (Child& child)
{
    // Cached children also get the shared pop-up display, which is raised after each one so it
    // stays above every child added so far.
    child.addCachedAndMakeVisible (&content, this, true);
    child.popUpDisplay = popUpDisplayManager.display.get();
    popUpDisplayManager.display->toFrontCached();
}

void ZuboAudioProcessorEditor::addPlain (juce::Component& child)
{
    // Plain children are made visible before being added, since addChildComponent leaves
    // visibility as it is.
    child.setVisible (true);
    content.addChildComponent (child);
}

void ZuboAudioProcessorEditor::applyTuneBoxFont()
{
    // The slider's text box is its Label child; any label found gets an 11-point font.
    for (auto* child : tuneSlider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setFont (juce::Font (11.0f));
}

void ZuboAudioProcessorEditor::mouseMove (const juce::MouseEvent&) {}
void ZuboAudioProcessorEditor::paint (juce::Graphics&) {}
void ZuboAudioProcessorEditor::timerCallback() {}

//==============================================================================
float ZuboAudioProcessorEditor::getStartZoomFactor (juce::ApplicationProperties& settings)
{
    const auto entry = qrn::PluginMainToolbar::getStoredZoomEntry (settings);
    // For example, a stored 125 gives (125 − 25) × 0.01 = 1.0, and the fallback 100 gives 0.75;
    // the toolbar's zoomOffset of −25 uses the same shift.
    return (entry - 25.0f) * 0.01f;
}

juce::Colour ZuboAudioProcessorEditor::inputSpectrumLabelColour (bool inputSpectrumOn, bool bothSpectrumOn)
{
    // With "I/O Spectrums" off the label is white; with it on, grey while the input spectrum is
    // off, and the tinted colour when both are on.
    if (! bothSpectrumOn)
        return juce::Colour (0xffffffff);

    if (! inputSpectrumOn)
        return juce::Colour (0xffc8c8c8);

    return juce::Colour (0xff8c5a78).withBrightness (1.0f).withAlpha ((juce::uint8) 0xe6);
}

float ZuboAudioProcessorEditor::readParameter (const juce::String& id) const
{
    // Returns the normalised 0 … 1 value, or 0 for an unknown ID; callers only test it against 0,
    // so an "on" switch reads as non-zero.
    if (auto* parameter = apvts->getParameter (id))
        return parameter->getValue();

    return 0.0f;
}

void ZuboAudioProcessorEditor::showOctave (int octave)
{
    // Octave 3 shows strips 36 to 47; an octave outside 0 … 8 hides every strip.
    for (int i = 0; i < filterControls.size(); ++i)
        filterControls[i]->setVisible (i >= octave * 12 && i < octave * 12 + 12);
}

void ZuboAudioProcessorEditor::stepOctave (int buttonIndex)
{
    auto* parameter = apvts->getParameter ("octave");

    if (parameter == nullptr)
        return;

    const auto range = parameter->getNormalisableRange();
    // The raw value is the plain octave number, truncated to int before stepping.
    const auto current = (int) apvts->getRawParameterValue ("octave")->load();
    const auto wanted = buttonIndex == 0 ? current - 1 : current + 1;

    // The normalised target is clamped to 0 … 1, so stepping down from the lowest octave or up
    // from the highest leaves it at that end.
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, range.convertTo0to1 ((float) wanted)));
}

void ZuboAudioProcessorEditor::setStripTooltips (bool on)
{
    for (auto* strip : filterControls)
    {
        // The three tooltips name what each control does: toggle 0 enables the filter, toggle 1
        // the limiter.
        strip->toggles[0]->setTooltip (on ? "Enable filter" : "");
        strip->toggles[1]->setTooltip (on ? "Enable limiter" : "");
        strip->soloButton.setTooltip (on ? "Solo Filter" : "");
    }
}

void ZuboAudioProcessorEditor::initCallbacks()
{
    auto labelColour = [this] (bool a, bool b)
    {
        inputSpectrumLabel.setColour (juce::Label::textColourId, inputSpectrumLabelColour (a, b));
    };

    // The host may change these on any thread; the components follow on the message
    // thread, at the callbacks' next tick, with the newest value.
    auto onInput = [this, labelColour] (float value) { labelColour (value != 0.0f, readParameter ("bothSpectrum") != 0.0f); };
    auto onBoth = [this, labelColour] (float value) { labelColour (readParameter ("inputSpectrum") != 0.0f, value != 0.0f); };
    auto onOctave = [this] (float value) { showOctave ((int) value); };

    const auto current = [this] (const char* id) { return apvts->getRawParameterValue (id)->load(); };
    // Applies the current values once before the callbacks exist, so the label colour and visible
    // octave are right when the window opens.
    onInput (current ("inputSpectrum"));
    onBoth (current ("bothSpectrum"));
    onOctave (current ("octave"));

    callbacks.add (std::make_unique<qrn::APVTSCallback> (*apvts, "inputSpectrum", nullptr, onInput));
    callbacks.add (std::make_unique<qrn::APVTSCallback> (*apvts, "bothSpectrum", nullptr, onBoth));
    callbacks.add (std::make_unique<qrn::APVTSCallback> (*apvts, "octave", nullptr, onOctave));
}

void ZuboAudioProcessorEditor::setupToolbar()
{
    // Hands the toolbar a ValueTree handle sharing the processor's state data, along with the lock
    // that guards it.
    toolbar.getStateTreeFn = [this] { return audioProcessor.pluginState; };
    toolbar.stateTreeLock = &audioProcessor.getPluginStateLock();

    {
        // Holds the same state lock while the toolbar reads the preset name and file tree.
        const juce::ScopedLock lock (audioProcessor.getPluginStateLock());
        toolbar.setPresetNameAndFileTree (*pluginState);
    }
    toolbar.followRestoresFrom (audioProcessor.getStateRestoreBroadcaster());

    const auto setImages = [] (juce::ImageButton& button, const juce::Image& normal, const juce::Image& hover)
    {
        // Normal and hover images; hovering adds a faint dark overlay, and the pressed state
        // reuses the hover image without it.
        button.setImages (false, true, false,
                          normal, 1.0f, juce::Colour (0x00000000),
                          hover, 1.0f, juce::Colour (0x4c000000),
                          hover, 1.0f, juce::Colour (0x00000000), 0.0f);
    };

    setImages (toolbar.zoomButton, ZENTARA_IMAGE (Topbar_Round_png), ZENTARA_IMAGE (Topbar_Round_Hover_png));
    setImages (toolbar.presetButton, ZENTARA_IMAGE (Topbar_Button_Wide_png), ZENTARA_IMAGE (Topbar_Button_Wide_Hover_png));

    for (auto* button : { &toolbar.saveButton, &toolbar.saveAsButton, &toolbar.loadButton, &toolbar.settingsButton })
        setImages (*button, ZENTARA_IMAGE (Topbar_Button_png), ZENTARA_IMAGE (Topbar_Button_Hover_png));

    toolbar.windowContext = &windowContext;
    toolbar.editor = this;
    // Matches the 25 subtracted in getStartZoomFactor, so the toolbar's zoom entries and the
    // stored value agree.
    toolbar.zoomOffset = -25;

    const auto centre = [] (juce::Label& label) { label.setJustificationType (juce::Justification::centred); };
    centre (toolbar.presetNameLabel);

    for (auto* label : toolbar.buttonLabels)
        centre (*label);

    // Preset save and load go through the processor's own state save and restore.
    toolbar.getStateFn = [this] (juce::MemoryBlock& block) { audioProcessor.getStateInformation (block); };
    toolbar.setStateFn = [this] (const void* data, int size) { return audioProcessor.restoreStateInformation (data, size); };
}

//==============================================================================
void ZuboAudioProcessorEditor::meterPosFn (juce::Rectangle<int> bounds, qrn::FilmStrip::FloatingImageSlider& fader,
                                           qrn::APVTSValueBox& valueBox, qrn::VectorMeter& leftMeter, qrn::VectorMeter& rightMeter,
                                           qrn::FilmStrip::PeakIndicator& leftPeak, qrn::FilmStrip::PeakIndicator& rightPeak,
                                           qrn::LevelDisplay& readout)
{
    // Every part is a fixed fraction of the strip's size; for the 60 x 980 strips, the left meter
    // gets x 4, y 100, width 21, height 828.
    const auto w = (double) bounds.getWidth();
    const auto h = (double) bounds.getHeight();

    leftMeter.setBounds ((int) (0.06779661016949153 * w), (int) (0.10294117647058823 * h),
                         (int) (0.3559322033898305 * w), (int) (0.8455882352941176 * h));
    // The right meter reuses the left meter's y and size, so the two always match.
    rightMeter.setBounds ((int) (0.6271186440677966 * w), leftMeter.getY(), leftMeter.getWidth(), leftMeter.getHeight());

    // The peak lights are square, half the strip wide: 30 x 30 at y 36 for a 60-wide strip.
    const auto s = (int) (0.5 * w);
    leftPeak.setBounds (0, (int) (0.037 * h), s, s);
    rightPeak.setBounds ((int) (0.52 * w), (int) (0.037 * h), s, s);

    // The fader starts just below the peak lights: y 36 + 30 = 66, height 864 for a 980-high
    // strip.
    fader.setBounds (1, leftPeak.getY() + leftPeak.getHeight(), bounds.getWidth(), (int) (0.8823529411764706 * h));
    readout.setBounds (0, (int) (0.007352941176470588 * h), bounds.getWidth(), (int) (0.029411764705882353 * h));
    // The value box sits at the bottom (y 943 of 980) and is as tall as the readout (28).
    valueBox.setBounds (readout.getX(), (int) (0.9632352941176471 * h), bounds.getWidth(), readout.getHeight());
}

void ZuboAudioProcessorEditor::editorResized()
{
    // Values are in content coordinates; only the background and the output strip use the
    // content's own offset.
    const auto W = content.getWidth(), H = content.getHeight(), X = content.getX(), Y = content.getY();
    background.setBounds (X, Y, W, H);
    inputGainControl.setBounds (9, 10, 60, 980);
    // The output strip mirrors the input one at the right edge: with W 1400 and X 0 it sits at x
    // 1327.
    outputGainControl.setBounds (X + W - 73, inputGainControl.getY(), inputGainControl.getWidth(), inputGainControl.getHeight());

    logo.setBounds (80, 0, 405, 70);
    logo.imageBounds = { 45, 15, 250, 45 };
    logo.fontHeight = 14.0f;
    logo.textOffsetY = 4;

    toolbar.setBounds (logo.getRight(), 0, 835, logo.getHeight());

    // c is the logo's bottom (70); the display fills y 70 to 315 and m = 340 is the centre line of
    // the control row below it.
    const auto c = logo.getBottom();
    audioProcessor.analyzer.setBounds (80, c, 1240, 245);
    glass.setBounds (80, c, 1240, 245);

    const auto m = (double) (c + 270);
    octaveValueBox.setBounds (92, (int) (m - 15.0), 84, 30);

    for (int i = 0; i < octaveButtons.size(); ++i)
    {
        auto* button = octaveButtons[i];
        // The buttons follow the box: the box ends at 92 + 84 = 176, so buttons sit at x 176 and
        // 222, y 317, each 46 square.
        button->setBounds (octaveValueBox.getRight() + 46 * i, (int) (m - 23.0), 46, 46);
        octaveButtonLabels[i]->setBounds (button->getBounds().translated (0, -1));
    }

    tuneBoxBackground.setBounds (492, octaveValueBox.getY(), octaveValueBox.getWidth(), octaveValueBox.getHeight());
    tuneSlider.setBounds (492, (int) (m - 15.0), 84, 30);
    tuneLabel.setBounds (tuneSlider.getX() - 40, (int) (m - 20.0), 40, 40);

    inputSpectrumButton.setBounds (720, (int) (m - 17.5), 73, 35);
    inputSpectrumLabel.setBounds (inputSpectrumButton.getRight(),
                                  (int) ((double) (inputSpectrumButton.getHeight() / 2) + inputSpectrumButton.getY() - 17.5), 180, 35);
    bothSpectrumButton.setBounds (1110, (int) (m - 17.5), 73, 35);
    bothSpectrumLabel.setBounds (bothSpectrumButton.getRight(),
                                 (int) ((double) (bothSpectrumButton.getHeight() / 2) + bothSpectrumButton.getY() - 17.5), 120, 35);

    // The strip row starts 295 below the logo (y 365) and is 510 high.
    stripArea = { 83.0f, (float) (c + 295), 1240.0f, 510.0f };

    // One x position per note; all nine octaves share them, so strips overlap in groups of nine
    // and showOctave keeps only one of each group visible.
    static constexpr int xs[12] = { 83, 187, 289, 394, 498, 608, 712, 817, 923, 1025, 1130, 1230 };

    for (int i = 0; i < filterControls.size(); ++i)
        filterControls[i]->setBounds (xs[i % 12], (int) stripArea.getY(), 90, (int) stripArea.getHeight());
}
