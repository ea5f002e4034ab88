// The product editor on screen (software OpenGL under Xvfb), at zoom 100 % ("SCALE" 125):
//
//   EditorFirstFrame     construction of the editor (createEditorIfNeeded) to the first frame
//                        drawn on the render thread ("first_frame_ms"), and to the first
//                        frame drawn after the black cover went ("uncovered_frame_ms", what
//                        the user first sees); "construct_ms" is the constructor alone.
//                        "process_first_frame_ms" is the first editor of the process (font,
//                        image and driver set-up included), reported only when this case
//                        opened it. The frame times are taken when the last renderer of the
//                        frame runs (the framework's component layer and the swap follow);
//                        "context_ms" is when the OpenGL context reached the renderers (the
//                        rest of the first frame is painting the components' images and
//                        uploading them).
//   EditorMemory         resident memory: per open editor ("rss_per_editor_MB", the mean of
//                        three editors of three processors opened side by side; the first
//                        of the process alone as "rss_first_editor_MB"), and after 50
//                        open/close cycles against after the first ("rss_growth_50_cycles_MB"),
//                        each read after malloc_trim, so memory the allocator keeps free
//                        does not count.
//   EditorCpu/audio:N    CPU of the whole process (every thread: message, render, Mesa's,
//                        audio) while the message loop runs as a host's does, as % of one
//                        core: "base_pct" without an editor, "open_pct" with one open and
//                        settled, "editor_pct" = open - base. audio:0 nothing changes
//                        (no audio; the spectrum display still repaints every 55 ms);
//                        audio:1 an audio thread plays a tone and noise in real time, so the
//                        meters move and the spectrum display draws at its rate (the base
//                        then is the audio thread alone). "fps" counts the frames drawn
//                        while open; "xserver_pct" is the X server's CPU while open, which
//                        is not in the process's figure.
//
// Needs an X display (xvfb-run with Mesa); skipped without one. ZENTARA_BENCH_SECONDS sets the
// length of each CPU measurement (default 5 s). On a display without GLX (xvfb-run -s
// "-extension GLX ...") the editor draws in software and the same figures are of that path:
// a frame is then a paint of the window by the framework (stamped by a transparent component
// over the whole editor), and there is no "context_ms". Each case reports "software" = 1 then.

#include "BenchDisplay.h"
#include "BenchSession.h"
#include "HostMessageLoop.h"
#include "ToneAudioThread.h"

#include "PluginEditor.h"

#include <dlfcn.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <thread>

namespace
{
using namespace zentara::bench;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

double processCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

/** Resident memory, after the allocator has given back what it holds free (so what
    stays is what is in use, and a leak shows). */
double residentMB()
{
    malloc_trim (0);

    long pages = 0, resident = 0;
    std::ifstream statm ("/proc/self/statm");
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** The X server of this display (Xvfb under xvfb-run), found by its command line; 0 if none. */
int findXServer()
{
    const juce::String display (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();

        if (pid <= 0)
            continue;

        // Files under /proc report a size of 0: read them as streams.
        std::ifstream cmdline (entry.getFile().getChildFile ("cmdline").getFullPathName().toStdString());
        juce::StringArray args;

        for (std::string arg; std::getline (cmdline, arg, '\0');)
            args.add (arg);

        if (args.size() > 1 && (args[0].endsWith ("Xvfb") || args[0].endsWith ("Xorg")) && args.contains (display))
            return pid;
    }

    return 0;
}

/** User and system CPU of another process, in seconds. */
double otherProcessCpuSeconds (int pid)
{
    if (pid <= 0)
        return 0.0;

    std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
    const juce::String stat (std::string (std::istreambuf_iterator<char> (file), {}));
    // Fields after the command name (which is in parentheses): utime and stime are the 12th and 13th.
    auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), true);
    return (fields[12].getDoubleValue() + fields[13].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
}

int measureSeconds()
{
    const auto* value = std::getenv ("ZENTARA_BENCH_SECONDS");
    return value != nullptr ? juce::jmax (1, std::atoi (value)) : 5;
}

/** The last rendering target of the editor: stamps the time of each frame. */
struct FrameStamp : qrn::OpenGLSubRenderer
{
    ~FrameStamp() override { removeFromRenderTree(); }

    void newOpenGLContextCreated() override
    {
        qrn::OpenGLSubRenderer::newOpenGLContextCreated();

        if (contextMs.load() == 0.0)
            contextMs = nowMs();
    }

    void renderOpenGL() override
    {
        const auto now = nowMs();
        lastFrameMs = now;
        ++frames;

        // The first frame drawn with the start cover gone: what the user first sees.
        if (blankFrame != nullptr && ! blankFrame->load() && uncoveredMs.load() == 0.0)
            uncoveredMs = now;
    }

    const std::atomic<bool>* blankFrame = nullptr;
    std::atomic<int> frames { 0 };
    std::atomic<double> lastFrameMs { 0.0 }, contextMs { 0.0 }, uncoveredMs { 0.0 };
};

/** Drawn in software: a transparent component in front of the whole editor, painted with
    every paint of the window, stamps the time of each. */
struct SoftwareFrameStamp : juce::Component
{
    explicit SoftwareFrameStamp (qrn::Editor& editorToWatch) : editor (editorToWatch)
    {
        setInterceptsMouseClicks (false, false);
        setBounds (0, 0, 1 << 14, 1 << 14); // beyond any zoom; the editor clips it
        editor.addAndMakeVisible (*this);
    }

    void paint (juce::Graphics&) override
    {
        const auto now = nowMs();
        lastFrameMs = now;
        ++frames;

        if (! editor.blackPane->isVisible() && uncoveredMs.load() == 0.0)
            uncoveredMs = now;
    }

    qrn::Editor& editor;
    std::atomic<int> frames { 0 };
    std::atomic<double> lastFrameMs { 0.0 }, contextMs { 0.0 }, uncoveredMs { 0.0 };
};

bool anyEditorOpened = false;

/** A prepared processor and its product editor, opened on screen as a host does. */
struct EditorSession
{
    EditorSession()
    {
        processor = std::make_unique<ZuboAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, 512);
        processor->prepareToPlay (sampleRate, 512);
        qrn::QRNApplicationProperties::writeSharedValue (processor->settings, "SCALE", 125.0);
    }

    ~EditorSession()
    {
        close();
        processor->releaseResources();
    }

    struct Timing
    {
        double constructMs = 0.0, contextMs = 0.0, firstFrameMs = 0.0, uncoveredFrameMs = 0.0;
        bool firstOfProcess = false;
    };

    /** Opens the editor and waits for its first frame and the first frame without the cover. */
    bool open (Timing& timing, juce::Point<int> position = { 40, 40 })
    {
        timing.firstOfProcess = ! anyEditorOpened;
        anyEditorOpened = true;

        const auto start = nowMs();
        editor.reset (dynamic_cast<ZuboAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        timing.constructMs = nowMs() - start;

        if (editor == nullptr)
            return false;

        if (isSoftware())
        {
            softwareStamp = std::make_unique<SoftwareFrameStamp> (*editor);
        }
        else
        {
            stamp = std::make_unique<FrameStamp>();
            stamp->blankFrame = &editor->windowContext.blankFrame;
            stamp->setMasterRenderer (editor.get(), true);
        }

        editor->setTopLeftPosition (position);
        editor->addToDesktop (0);
        editor->setVisible (true);

        if (! pumpUntil ([&] { return frames() > 0; }, 10000))
            return false;

        timing.firstFrameMs = lastFrameMs() - start;
        timing.contextMs = stamp != nullptr ? stamp->contextMs.load() - start : 0.0;

        if (! pumpUntil ([&] { return ! editor->blackPane->isVisible() && uncoveredMs() > 0.0; }, 10000))
            return false;

        timing.uncoveredFrameMs = uncoveredMs() - start;
        return true;
    }

    /** The editor draws in software: no OpenGL context was attached. */
    bool isSoftware() const { return editor != nullptr && ! editor->windowContext.usesOpenGL(); }

    int frames() const          { return stamp != nullptr ? stamp->frames.load() : softwareStamp->frames.load(); }
    double lastFrameMs() const  { return stamp != nullptr ? stamp->lastFrameMs.load() : softwareStamp->lastFrameMs.load(); }
    double uncoveredMs() const  { return stamp != nullptr ? stamp->uncoveredMs.load() : softwareStamp->uncoveredMs.load(); }

    void close()
    {
        if (editor == nullptr)
            return;

        stamp.reset();
        softwareStamp.reset();
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    std::unique_ptr<ZuboAudioProcessor> processor;
    std::unique_ptr<ZuboAudioProcessorEditor> editor;
    std::unique_ptr<FrameStamp> stamp;
    std::unique_ptr<SoftwareFrameStamp> softwareStamp;
};

bool start (benchmark::State& state)
{
    if (! prepareDisplay())
    {
        state.SkipWithError ("needs an X display with OpenGL (run under xvfb-run)");
        return false;
    }

    initialiseFramework();
    return true;
}

//==============================================================================
void EditorFirstFrame (benchmark::State& state)
{
    if (! start (state))
        return;

    double construct = 0.0, context = 0.0, first = 0.0, uncovered = 0.0, worstFirst = 0.0;
    int opened = 0;

    for (auto _ : state)
    {
        EditorSession session;
        EditorSession::Timing timing;

        if (! session.open (timing))
        {
            state.SkipWithError ("no frame within 10 s");
            return;
        }

        session.close();
        pumpUntil ([] { return false; }, 200);

        if (timing.firstOfProcess)
        {
            // The process's one-time set-up is its own figure, kept out of the mean.
            state.counters["process_first_frame_ms"] = timing.firstFrameMs;
            state.counters["process_uncovered_frame_ms"] = timing.uncoveredFrameMs;
            state.SetIterationTime (timing.firstFrameMs / 1000.0);
            continue;
        }

        construct += timing.constructMs;
        context += timing.contextMs;
        first += timing.firstFrameMs;
        uncovered += timing.uncoveredFrameMs;
        worstFirst = juce::jmax (worstFirst, timing.firstFrameMs);
        ++opened;
        state.SetIterationTime (timing.firstFrameMs / 1000.0);
    }

    state.counters["software"] = qrn::WindowOpenGLContext::displayOffersOpenGL() ? 0.0 : 1.0;

    if (opened > 0)
    {
        state.counters["construct_ms"] = construct / opened;
        state.counters["context_ms"] = context / opened;
        state.counters["first_frame_ms"] = first / opened;
        state.counters["first_frame_worst_ms"] = worstFirst;
        state.counters["uncovered_frame_ms"] = uncovered / opened;
    }
}
BENCHMARK (EditorFirstFrame)->Iterations (6)->UseManualTime()->Unit (benchmark::kMillisecond);

//==============================================================================
void EditorMemory (benchmark::State& state)
{
    if (! start (state))
        return;

    for (auto _ : state)
    {
        // Per open editor: three processors first, then their editors one by one.
        {
            std::vector<std::unique_ptr<EditorSession>> sessions;

            for (int i = 0; i < 3; ++i)
                sessions.push_back (std::make_unique<EditorSession>());

            pumpUntil ([] { return false; }, 300);
            std::vector<double> rss { residentMB() };

            for (int i = 0; i < 3; ++i)
            {
                const auto firstOfProcess = ! anyEditorOpened;
                EditorSession::Timing timing;

                if (! sessions[(size_t) i]->open (timing, { 40 + 20 * i, 40 + 20 * i }))
                {
                    state.SkipWithError ("no frame within 10 s");
                    return;
                }

                pumpUntil ([] { return false; }, 1000);
                rss.push_back (residentMB());

                if (i == 0 && firstOfProcess)
                    state.counters["rss_first_editor_MB"] = rss[1] - rss[0];
            }

            state.counters["rss_per_editor_MB"] = (rss[3] - rss[0]) / 3.0;
        }

        // Open and close one editor 50 times.
        EditorSession session;
        double afterFirst = 0.0;

        for (int cycle = 1; cycle <= 50; ++cycle)
        {
            EditorSession::Timing timing;

            if (! session.open (timing))
            {
                state.SkipWithError ("no frame within 10 s");
                return;
            }

            session.close();
            pumpUntil ([] { return false; }, 100);

            if (cycle == 1)
                afterFirst = residentMB();
        }

        pumpUntil ([] { return false; }, 500);
        const auto afterLast = residentMB();
        state.counters["rss_after_1_cycle_MB"] = afterFirst;
        state.counters["rss_after_50_cycles_MB"] = afterLast;
        state.counters["rss_growth_50_cycles_MB"] = afterLast - afterFirst;
        state.SetIterationTime (1.0);
    }
}
BENCHMARK (EditorMemory)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

//==============================================================================
void EditorCpu (benchmark::State& state)
{
    if (! start (state))
        return;

    const auto withAudio = state.range (0) != 0;
    const auto seconds = measureSeconds();
    const auto xServer = findXServer();

    for (auto _ : state)
    {
        EditorSession session;
        std::unique_ptr<zentara::test::ToneAudioThread> audio;

        if (withAudio)
            audio = std::make_unique<zentara::test::ToneAudioThread> (*session.processor, 512, sampleRate);

        zentara::test::runMessageLoopFor (1000);

        auto cpu = processCpuSeconds();
        auto wall = nowMs();
        zentara::test::runMessageLoopFor (seconds * 1000);
        const auto basePct = 100.0 * (processCpuSeconds() - cpu) / ((nowMs() - wall) * 0.001);

        EditorSession::Timing timing;

        if (! session.open (timing))
        {
            state.SkipWithError ("no frame within 10 s");
            return;
        }

        // Past the start: strips settling, the spectra filling.
        zentara::test::runMessageLoopFor (2000);

        const auto framesBefore = session.frames();
        const auto xBefore = otherProcessCpuSeconds (xServer);
        cpu = processCpuSeconds();
        wall = nowMs();
        zentara::test::runMessageLoopFor (seconds * 1000);
        const auto elapsed = (nowMs() - wall) * 0.001;
        const auto openPct = 100.0 * (processCpuSeconds() - cpu) / elapsed;

        state.counters["base_pct"] = basePct;
        state.counters["open_pct"] = openPct;
        state.counters["editor_pct"] = openPct - basePct;
        state.counters["fps"] = (session.frames() - framesBefore) / elapsed;
        state.counters["software"] = session.isSoftware() ? 1.0 : 0.0;

        if (xServer > 0)
            state.counters["xserver_pct"] = 100.0 * (otherProcessCpuSeconds (xServer) - xBefore) / elapsed;

        state.SetIterationTime (elapsed);
        audio.reset();
    }
}
BENCHMARK (EditorCpu)->Arg (0)->Arg (1)->ArgName ("audio")->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
} // namespace
