// The note strips' bound controls on the processor's real parameter tree: building
// all 108 strips' knobs, value boxes and switches, and one 60 Hz hand-over while every
// one of their parameters has changed.

#include "BenchSession.h"

namespace zentara::bench
{
namespace
{
/** What one note strip binds: four film-strip knobs and their value boxes, the enable
    and dynamic switches, and the unbound solo button. */
struct StripControls
{
    // Builds one note's controls: the four knobs and four value boxes are bound by the parameter
    // ID base plus the note's suffix, the two switches by the same scheme, and solo is created
    // without the tree, so each strip holds 4 + 4 + 2 + 1 = 11 controls.
    StripControls (juce::AudioProcessorValueTreeState& tree, int note, const juce::Image& strip)
    {
        const auto suffix = getNoteSuffix (note);

        for (auto* base : { filterGainID, filterQID, thresholdID, ratioID })
        {
            knobs.push_back (std::make_unique<qrn::APVTSComponent<qrn::FilmStrip::Slider>> (&tree, base + suffix));
            // The 128 agrees with the number of frames makeKnobStrip stacks in the image.
            knobs.back()->setImage (strip, 128);
            knobs.back()->setBounds (0, 0, 52, 52);
            boxes.push_back (std::make_unique<qrn::APVTSValueBox> (&tree, base + suffix));
            boxes.back()->setBounds (0, 60, 64, 24);
        }

        for (auto* base : { filterEnableID, filterDynamicID })
        {
            switches.push_back (std::make_unique<qrn::APVTSComponent<qrn::ToggleImageButtonCached>> (&tree, base + suffix));
            switches.back()->setBounds (0, 90, 45, 45);
        }

        solo = std::make_unique<qrn::ToggleImageButtonCached> ("S");
        solo->setBounds (0, 140, 45, 45);
    }

    std::vector<std::unique_ptr<qrn::APVTSComponent<qrn::FilmStrip::Slider>>> knobs;
    std::vector<std::unique_ptr<qrn::APVTSValueBox>> boxes;
    std::vector<std::unique_ptr<qrn::APVTSComponent<qrn::ToggleImageButtonCached>>> switches;
    std::unique_ptr<qrn::ToggleImageButtonCached> solo;
};

// Draws 128 frames of 68 x 68 stacked vertically, frame i at y = i * 68 with hue i / 128; frame 64
// starts at y 4352 with hue 0.5.
juce::Image makeKnobStrip()
{
    juce::Image strip (juce::Image::ARGB, 68, 68 * 128, true);
    juce::Graphics g (strip);

    for (int i = 0; i < 128; ++i)
    {
        g.setColour (juce::Colour::fromHSV ((float) i / 128.0f, 0.8f, 0.9f, 1.0f));
        g.fillEllipse (4.0f, (float) (i * 68 + 4), 60.0f, 60.0f);
    }

    return strip;
}

// One StripControls per note band, all sharing the one image; the vector owns them, so clearing it
// destroys every control and its binding.
std::vector<std::unique_ptr<StripControls>> buildAllStrips (juce::AudioProcessorValueTreeState& tree, const juce::Image& strip)
{
    std::vector<std::unique_ptr<StripControls>> strips;

    for (int note = 0; note < numNoteBands; ++note)
        strips.push_back (std::make_unique<StripControls> (tree, note, strip));

    return strips;
}

// Runs the 60 Hz hand-over on this thread: every instance the shared manager holds gets
// handleGlobalTimedAction called directly, with no timer involved. The cast needs each of them to
// be an APVTSAttachment.
void runAttachmentTick()
{
    juce::SharedResourcePointer<qrn::GlobalTimedActionInstanceManager<qrn::APVTSAttachment, 60, 1>> manager;
    manager->forEachInstance ([] (qrn::GlobalTimedActionInstance<qrn::APVTSAttachment, 60, 1>& instance)
    {
        static_cast<qrn::APVTSAttachment&> (instance).handleGlobalTimedAction();
    });
}

void BM_ConstructBoundNoteStripControls (benchmark::State& state)
{
    initialiseFramework();
    ZuboAudioProcessor processor;
    const auto strip = makeKnobStrip();

    for (auto _ : state)
    {
        auto strips = buildAllStrips (processor.parameters, strip);
        benchmark::DoNotOptimize (strips.data());

        // Destroying the strips is kept out of the figure, so only construction is timed.
        state.PauseTiming();
        strips.clear();
        state.ResumeTiming();
    }

    // Matches the 11 controls built per strip.
    state.counters["controls"] = (double) numNoteBands * 11;
}

void BM_OneTickWithEveryBoundParameterChanged (benchmark::State& state)
{
    initialiseFramework();
    ZuboAudioProcessor processor;
    const auto strip = makeKnobStrip();
    auto strips = buildAllStrips (processor.parameters, strip);

    // Argument 1: every knob's pop-up switched on, so each also formats its pop-up text.
    for (auto& s : strips)
        for (auto& knob : s->knobs)
            knob->showPopUp = state.range (0) != 0;

    // Six parameters per note, note by note, in the same order the strips bind them.
    std::vector<juce::RangedAudioParameter*> bound;

    for (int note = 0; note < numNoteBands; ++note)
        for (auto* base : { filterGainID, filterQID, thresholdID, ratioID, filterEnableID, filterDynamicID })
            bound.push_back (processor.parameters.getParameter (base + getNoteSuffix (note)));

    // An untimed tick first hands over whatever construction left pending, so the timed ticks see
    // only this loop's changes.
    runAttachmentTick();
    int round = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        ++round;

        // Each round shifts every value by 13 out of 100, so each parameter differs from its
        // previous round; for i = 3 in round 1, (21 + 13) % 100 = 34, giving 34 / 99 ≈ 0.343.
        for (size_t i = 0; i < bound.size(); ++i)
            bound[i]->setValueNotifyingHost ((float) ((i * 7 + (size_t) round * 13) % 100) / 99.0f);

        state.ResumeTiming();
        runAttachmentTick();
    }

    state.counters["parameters"] = (double) bound.size();
}

BENCHMARK (BM_ConstructBoundNoteStripControls)->Unit (benchmark::kMillisecond)->Iterations (10);
// Runs once with pop-ups off (popUps:0) and once with them on (popUps:1).
BENCHMARK (BM_OneTickWithEveryBoundParameterChanged)->Unit (benchmark::kMicrosecond)->MinTime (1.0)->ArgName ("popUps")->Arg (0)->Arg (1);
} // namespace
} // namespace zentara::bench
