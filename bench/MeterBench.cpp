// Cost of drawing a level meter and a clip light, per frame, on the thread that draws them:
//
//   Software   the message thread paints both (the meter's bar and scale, the light's frame)
//              into the window's picture, as the software path does on each 30 Hz painter tick
//   OpenGL     the render thread draws both into a frame of an open editor window; the
//              time is taken on the render thread from the first to the last target of the
//              frame, so it holds the meter's direct drawing, its scale's image and the light
//              (the scale's image and the light only when they changed, as here every frame)
//
// Every frame the meter gets a new level and the light changes state, so nothing is
// skipped as unchanged. The argument says whether the scale is redrawn too (1) or, as in
// the product, only after a resize (0). At 30 frames a second the share of one core is
// 30 x the time.
// The OpenGL case needs an X display with OpenGL (xvfb-run with Mesa will do).

#include "BenchDisplay.h"
#include "BenchSession.h"
#include "BareProcessor.h"
#include "MeterAndLightHolder.h"

#include <dlfcn.h>

namespace
{
using namespace zentara::bench;

juce::Image clipStrip()
{
    juce::Image strip (juce::Image::ARGB, 100, 300, true);
    juce::Graphics g (strip);
    g.setColour (juce::Colours::darkgrey); g.fillRect (0, 0, 100, 100);
    g.setColour (juce::Colours::orange);   g.fillRect (0, 100, 100, 100);
    g.setColour (juce::Colours::red);      g.fillRect (0, 200, 100, 100);
    return strip;
}

/** Times one frame on the render thread: the first node stamps the start, the last the end. */
class FrameStamp : public qrn::OpenGLSubRenderer
{
public:
    explicit FrameStamp (std::function<void()> fn) : onRender (std::move (fn)) {}
    ~FrameStamp() override { removeFromRenderTree(); }
    void renderOpenGL() override { onRender(); }
    std::function<void()> onRender;
};

/** An editor with one meter and one clip light, at the product's sizes. */
class MeterEditor : public qrn::Editor
{
public:
    explicit MeterEditor (juce::AudioProcessor& p) : qrn::Editor (p)
    {
        parts.holder.setSize (60, 980);

        begin.setMasterRenderer (this, true);
        parts.attachTo (content, *this);
        end.setMasterRenderer (this, true);

        initialiseEditor (100, 1000, 1.0f);
    }

    ~MeterEditor() override { shutDownEditor(); }

    void editorResized() override
    {
        parts.place ({ 0, 0, 60, 980 }, { 4, 100, 21, 828 }, { 0, 36, 30, 30 });
    }

    FrameStamp begin { [this] { startMs = juce::Time::getMillisecondCounterHiRes(); } };
    zentara::test::MeterAndLightHolder parts { "left meter bench", clipStrip() };
    qrn::VectorMeter& meter = parts.meter;
    qrn::FilmStrip::PeakIndicator& light = parts.light;
    FrameStamp end { [this] { frameMs = juce::Time::getMillisecondCounterHiRes() - startMs; ++frames; } };

    double startMs = 0.0;
    std::atomic<double> frameMs { 0.0 };
    std::atomic<int> frames { 0 };
};

/** Moves the meter and the light to the next level of a cycle through the zones and clips. */
void nextLevel (qrn::VectorMeter& meter, qrn::FilmStrip::PeakIndicator& light, int i)
{
    const auto level = 0.05f + 0.1f * (float) (i % 12);
    meter.levelReported (level);
    light.levelReported (level);

    if (i % 3 == 0)
        light.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                           &light, &light, juce::Time(), {}, juce::Time(), 1, false));
}

void BM_MeterAndClipLightSoftware (benchmark::State& state)
{
    // Before the framework first talks to X (the mouse source below does).
    prepareDisplay();
    initialiseFramework();
    juce::Component parent;
    qrn::VectorMeter meter ("left meter bench");
    qrn::FilmStrip::PeakIndicator light;
    light.setImage (clipStrip(), 3);
    parent.addAndMakeVisible (meter);
    parent.addAndMakeVisible (light);
    parent.setBounds (0, 0, 60, 980);
    meter.setBounds (4, 100, 21, 828);
    light.setBounds (0, 36, 30, 30);

    juce::Image picture (juce::Image::ARGB, 60, 980, true, juce::NativeImageType());
    int i = 0;

    for (auto _ : state)
    {
        nextLevel (meter, light, i++);

        if (state.range (0) != 0)
            meter.markerOverlay.signalPaint (true);
        juce::Graphics g (picture);
        parent.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_MeterAndClipLightSoftware)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void BM_MeterAndClipLightOpenGL (benchmark::State& state)
{
    const auto hasDisplay = prepareDisplay();
    initialiseFramework();

    if (! hasDisplay)
    {
        state.SkipWithError ("needs an X display");
        return;
    }

    zentara::test::BareProcessor processor ({}, "MeterBench", zentara::test::BareProcessor::stereoBuses());
    MeterEditor editor (processor);
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);

    if (! pumpUntil ([&]
                     {
                         editor.windowContext.requestFrame();
                         return editor.meter.openGLActive.load() && ! editor.blackPane->isVisible() && editor.frames.load() > 5;
                     }, 10000))
    {
        state.SkipWithError ("no OpenGL frames");
        return;
    }

    int i = 0;
    double totalMs = 0.0;

    for (auto _ : state)
    {
        nextLevel (editor.meter, editor.light, i++);

        if (state.range (0) != 0)
            editor.meter.markerOverlay.signalPaint (true);
        const auto framesBefore = editor.frames.load();
        pumpUntil ([&] { editor.windowContext.requestFrame(); return editor.frames.load() > framesBefore; }, 5000);
        const auto ms = editor.frameMs.load();
        totalMs += ms;
        state.SetIterationTime (ms / 1000.0);
    }

    state.counters["core_pct_at_30Hz"] = 30.0 * totalMs / 1000.0 * 100.0 / (double) juce::jmax<int64_t> (1, state.iterations());
}
BENCHMARK (BM_MeterAndClipLightOpenGL)->Arg (0)->Arg (1)->UseManualTime()->Iterations (120)->Unit (benchmark::kMicrosecond);
} // namespace
