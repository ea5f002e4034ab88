// Cost of the audio callback while the spectrum display is open and painting, in the
// processor benchmark's figure: "core_pct" = time per block / duration of the block x 100,
// stereo at 48 kHz, all 108 bands on at +6 dB and settled, a fresh noise block copied in
// per iteration.
//
//   Closed         no editor: the spectra are not fed, nothing is drawn (the reference)
//   OpenIdle       an editor open, so the processor feeds both spectra; nothing drawn
//   OpenPainting   as OpenIdle, and the display drawn into an image every 55 ms on a
//                  thread of its own, as the render thread draws it (the spectra's paths
//                  and the 109 band curves included)
//
// OpenIdle - Closed is the cost of feeding the spectra; OpenPainting - OpenIdle is the
// display's own.
//
// "paints" counts the display's paints during the measurement.

#include "BenchSession.h"

#include <thread>

namespace
{
using namespace zentara::bench;

/** Paints the display every 55 ms until stopped. */
class DisplayPainter
{
public:
    explicit DisplayPainter (BufferAnalyzer& display)
        : analyzer (display), thread ([this] { run(); })
    {
    }

    ~DisplayPainter()
    {
        running = false;
        thread.join();
    }

    std::atomic<int> paints { 0 };

private:
    void run()
    {
        juce::Image image (juce::Image::ARGB, 1240, 245, true, juce::SoftwareImageType());

        while (running)
        {
            {
                juce::Graphics g (image);
                analyzer.cachedImagePaint (g, image.getBounds());
            }

            ++paints;
            std::this_thread::sleep_for (std::chrono::milliseconds (55));
        }
    }

    BufferAnalyzer& analyzer;
    std::atomic<bool> running { true };
    std::thread thread;
};

void runSession (benchmark::State& state, bool displayOpen, bool paint = true)
{
    ProcessorSession session (Mode::allStatic, (int) state.range (0));
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<DisplayPainter> painter;

    if (displayOpen)
    {
        // An open editor makes the processor feed both spectra.
        editor.reset (session.processor->createEditorIfNeeded());
        session.processor->analyzer.setSize (1240, 245);
        session.warmUp();

        if (paint)
            painter = std::make_unique<DisplayPainter> (session.processor->analyzer);
    }

    const auto paintsBefore = painter != nullptr ? painter->paints.load() : 0;
    session.measure (state);
    state.counters["paints"] = painter != nullptr ? painter->paints.load() - paintsBefore : 0;

    painter.reset();
    editor.reset();
}

void ProcessorWithDisplay_Closed (benchmark::State& state) { runSession (state, false); }
void ProcessorWithDisplay_OpenIdle (benchmark::State& state) { runSession (state, true, false); }
void ProcessorWithDisplay_OpenPainting (benchmark::State& state) { runSession (state, true); }
} // namespace

BENCHMARK (ProcessorWithDisplay_Closed)->Arg (128)->Arg (512)->MinTime (1.0);
BENCHMARK (ProcessorWithDisplay_OpenIdle)->Arg (128)->Arg (512)->MinTime (1.0);
BENCHMARK (ProcessorWithDisplay_OpenPainting)->Arg (128)->Arg (512)->MinTime (1.0);
