/*
 * Measures the CPU an idle editor costs once 120 components have been cached, and counts any
 * component redraws in the idle period. The editor is first pumped until every box is active and
 * clean and the black pane has gone. After two seconds of settling, CPU time, wall time, repaint
 * counts and frames are sampled around a message loop of the configured length.
 */
#include "RenderingTestSupport.h"

#include "HostMessageLoop.h"

#include <sys/resource.h>

using namespace zentara::test;
using namespace zentara::test::rendering;

namespace
{
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    // The user and system times of the whole process are summed, so work on any of its threads
    // counts, and the percentage can exceed 100 on several cores.
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
         + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

// A measurement, not a check: run through tests/qrn_tools/measure_idle_cost.sh, which
// prints the figure. Environment: ZENTARA_IDLE_SECONDS (default 10), ZENTARA_IDLE_ZOOM
// (default 1.0).
TEST (RenderingIdleCost, DISABLED_IdleEditorWith120CachedComponents)
{
    ZENTARA_REQUIRE_DISPLAY();

    // A non-numeric value parses as 0 here, which gives a zero-length run and a division by zero
    // wall time.
    const auto seconds = juce::SystemStats::getEnvironmentVariable ("ZENTARA_IDLE_SECONDS", "10").getIntValue();
    const auto zoom = juce::SystemStats::getEnvironmentVariable ("ZENTARA_IDLE_ZOOM", "1.0").getFloatValue();

    TestProcessor processor;
    TestEditor editor (processor, 120, zoom, 12);
    editor.openWindow ({ 0, 0 });

    ASSERT_TRUE (pumpUntil ([&]
    {
        for (auto& box : editor.boxes)
            if (! box->openGLActive || box->openGLDirty)
                return false;

        return ! editor.blackPane->isVisible();
    }, 10000));

    // These two seconds let work that follows readiness finish before the baseline is taken.
    runMessageLoopFor (2000);

    ProbeNode frameCounter;
    frameCounter.setMasterRenderer (&editor, true);

    int redrawsBefore = 0;
    for (auto& box : editor.boxes)
        redrawsBefore += box->imagePaints.load();

    const auto cpuBefore = processCpuSeconds();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();

    runMessageLoopFor (seconds * 1000);

    const auto cpu = processCpuSeconds() - cpuBefore;
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 0.001;

    // The counter starts at minus the earlier paints, so it ends up holding only the paints made
    // while idle.
    int redraws = -redrawsBefore;
    for (auto& box : editor.boxes)
        redraws += box->imagePaints.load();

    const auto percent = 100.0 * cpu / wall;
    std::cout << "IDLE_COST zoom " << zoom << ", window " << editor.getWidth() << "x" << editor.getHeight()
              << ", 120 cached components, " << wall << " s: " << percent << " % of one core ("
              << redraws << " component redraws while idle, " << frameCounter.frames.load() / wall << " frames per second)" << std::endl;

    RecordProperty ("idleCpuPercent", juce::String (percent, 2).toStdString());
    EXPECT_EQ (redraws, 0);
}
} // namespace
