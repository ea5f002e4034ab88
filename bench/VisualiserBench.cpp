// Costs of the library's visualisers.
//
//   AnalyserFrame/N      one pass of a spectrum analyser's thread with a new frame waiting:
//                        window, FFT of N samples, running mean over 4 frames, and the
//                        outline for a 1000 x 300 area (N / 2 bins); the producer's write
//                        and the painting side's take are outside the measurement
//   LineDrawerFrame/...  the OpenGL render thread's time in the line drawer for one frame
//                        with one 2,000-vertex path drawn as a triangle strip into a
//                        1000 x 300 area, until the driver has finished drawing (glFinish):
//                        Republished: a new set of lines each frame (path to vertices,
//                        upload, draw); Unchanged: the same set again (upload, draw).
//                        Needs an X display (run under xvfb-run); skipped without one.

#include "AnalyserFeeding.h"
#include "BenchSession.h"

#include <random>

extern "C" int zentaraPrepareXDisplay (void);

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace zentara::bench;

void AnalyserFrame (benchmark::State& state)
{
    qrn::FFTProcessing::Options options;
    options.fftOrder = (int) state.range (0);
    options.sampleRate = sampleRate;
    qrn::FFTProcessing processing (options);
    const auto n = processing.fftSize;

    processing.setDrawBounds ({ 0, 0, 1000, 300 });
    processing.processPass();
    processing.getLatestPath();

    std::vector<float> noise ((size_t) n);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> level (-0.5f, 0.5f);

    for (auto& sample : noise)
        sample = level (random);

    zentara::test::writeSamples (processing, noise.data(), n / 2);

    for (auto _ : state)
    {
        state.PauseTiming();
        zentara::test::writeSamples (processing, noise.data(), n / 2);
        state.ResumeTiming();

        processing.processPass();

        state.PauseTiming();
        benchmark::DoNotOptimize (processing.getLatestPath());
        state.ResumeTiming();
    }

    state.counters["bins"] = (double) processing.numBins;
}

BENCHMARK (AnalyserFrame)->Arg (11)->Arg (13)->ArgName ("order")->Unit (benchmark::kMicrosecond);

//==============================================================================
/** A window whose OpenGL renderer hands every frame to a line drawer and times it. */
class DrawerWindow : public juce::Component,
                     private juce::OpenGLRenderer
{
public:
    explicit DrawerWindow (bool republishToUse) : republish (republishToUse)
    {
        juce::Path path;
        path.startNewSubPath (0.0f, 150.0f);

        // 2,000 vertices: 1,999 segments across the width, alternating up and down.
        for (int i = 1; i < 2000; ++i)
            path.lineTo ((float) i * 0.5f, (i % 2) == 0 ? 40.0f : 260.0f);

        linePath = path;

        setOpaque (true);
        setSize (1000, 300);
        context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (false);
        context.setRenderer (this);
        context.attachTo (*this);
        addToDesktop (0);
        setVisible (true);
    }

    ~DrawerWindow() override
    {
        context.detach();
    }

    /** Draws one frame; returns the drawer's time in seconds, or a negative value when
        no frame came. */
    double frame()
    {
        const auto before = frames.load();
        context.triggerRepaint();

        const auto end = juce::Time::getMillisecondCounterHiRes() + 5000.0;

        while (frames.load() == before && juce::Time::getMillisecondCounterHiRes() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (0);

        return frames.load() == before ? -1.0 : lastSeconds.load();
    }

private:
    void newOpenGLContextCreated() override { drawer.cachedNewOpenGLContextCreated(); }
    void openGLContextClosing() override    { drawer.cachedOpenGLContextClosing(); }

    void renderOpenGL() override
    {
        using namespace juce::gl;
        glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);

        const juce::Rectangle<int> area (0, 0, 1000, 300);
        const auto start = std::chrono::steady_clock::now();

        if (republish || ! published)
        {
            drawer.addLine (qrn::OpenGLLineDrawer::Line ({ { 5, juce::Colours::orange, 0.0f } }, linePath));
            drawer.commitLines();
            published = true;
        }

        drawer.renderLines (area, area);
        glFinish();

        lastSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        ++frames;
    }

    const bool republish;
    bool published = false;
    juce::Path linePath;
    qrn::OpenGLLineDrawer drawer;
    juce::OpenGLContext context;
    std::atomic<int> frames { 0 };
    std::atomic<double> lastSeconds { 0.0 };
};

void LineDrawerFrame (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr || zentaraPrepareXDisplay() == 0)
    {
        state.SkipWithError ("needs an X display (run under xvfb-run)");
        return;
    }

    initialiseFramework();
    DrawerWindow window (state.range (0) != 0);

    // The context comes up with the first frames.
    for (int i = 0; i < 20; ++i)
        window.frame();

    for (auto _ : state)
    {
        const auto seconds = window.frame();

        if (seconds < 0.0)
        {
            state.SkipWithError ("no frame was drawn");
            break;
        }

        state.SetIterationTime (seconds);
    }
}

BENCHMARK (LineDrawerFrame)->Arg (1)->Arg (0)->ArgName ("republished")->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
