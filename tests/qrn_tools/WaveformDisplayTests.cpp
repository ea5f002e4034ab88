#include "VisualiserTestSupport.h"

#include <algorithm>
#include <mutex>
#include <thread>

using namespace zentara::test;
using namespace zentara::test::visualisers;

namespace
{
using namespace qrn::WaveformDisplay;
using Waveform = Display::Waveform;

/** A test signal in blocks of ten samples: sample 3 of block b is +a(b), sample 7 is
    -a(b), the others 0, with a(b) = (b + 1) / 128. */
float blockAmplitude (int block) { return (float) (block + 1) / 128.0f; }

std::vector<float> blockSignal (int firstSample, int numSamples)
{
    std::vector<float> samples ((size_t) numSamples, 0.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto j = firstSample + i;
        const auto a = blockAmplitude (j / 10);
        samples[(size_t) i] = (j % 10 == 3) ? a : (j % 10 == 7 ? -a : 0.0f);
    }

    return samples;
}

/** The point holding block b's minimum and maximum. */
juce::Point<float> blockPoint (int block) { return { -blockAmplitude (block), blockAmplitude (block) }; }

std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });

    return points;
}

/** A recorder and a display whose updates this thread runs itself, at known points
    (the display leaves the worker's list). */
class SteppedDisplay
{
public:
    SteppedDisplay (int historySize, double lengthInSamples, int width, int numTracks = 1)
    {
        for (int i = 0; i < numTracks; ++i)
            recorder.addTrack (historySize, 8192, lengthInSamples, 0);

        display = std::make_unique<Display> (recorder);
        display->Display::ThreadedInstance::unregisterFromManager();
        display->setSize (width, 100);
    }

    /** Writes samples to every track (marking the sync and trigger samples given)
        and moves them into the histories. */
    void record (const std::vector<float>& samples, int syncIndex = -1, int triggerIndex = -1)
    {
        for (auto* track : recorder.tracks)
            ASSERT_EQ (track->pushSamples (samples.data(), (int) samples.size(), syncIndex, triggerIndex), (int) samples.size());

        recorder.handleGlobalTimedAction();
    }

    /** One worker pass; painting takes the set it queued. */
    std::vector<juce::Path> pass()
    {
        display->threadedUpdate();
        std::vector<juce::Path> set;
        display->pathFifo.popLast (set);
        return set;
    }

    Waveform& waveform (int i = 0) { return *display->waveforms[i]; }

    Recorder recorder;
    std::unique_ptr<Display> display;
};

//==============================================================================
TEST (WaveformDisplayPoints, AKnownSignalGivesTheMinimumAndMaximumOfEachPointsSamples)
{
    // 200 pixels: 100 points; 1000 samples shown: 10 samples per point.
    SteppedDisplay stepped (48000, 1000.0, 200);
    auto& waveform = stepped.waveform();
    ASSERT_EQ (waveform.numPoints.load(), 100.0f);
    ASSERT_EQ (waveform.points.size(), (size_t) (48000 * 0.3));

    stepped.record (blockSignal (0, 1000));
    const auto first = stepped.pass();
    ASSERT_EQ (first.size(), 1u);

    {
        const juce::ScopedLock sl (waveform.pointsLock);

        // The first sample closes the (empty) point 1, the ninth point 2, then every
        // tenth sample one more: 101 points, the ring of 100 wrapping to point 1. Each
        // point k holds block k - 2 (its samples 3 and 7 among the ten it covers).
        EXPECT_EQ (waveform.pointIndex.load(), 1);
        EXPECT_EQ (waveform.points[1], blockPoint (99));
        EXPECT_EQ (waveform.points[0], blockPoint (98));

        for (int k = 2; k < 100; ++k)
            EXPECT_EQ (waveform.points[(size_t) k], blockPoint (k - 2)) << "point " << k;
    }

    // The outline: two vertices per point, minimum then maximum, oldest first.
    auto outline = pathPoints (first[0]);
    ASSERT_EQ (outline.size(), 200u);

    for (int m = 0; m < 100; ++m)
    {
        EXPECT_EQ (outline[(size_t) (2 * m)], juce::Point<float> ((float) m, -blockAmplitude (m))) << m;
        EXPECT_EQ (outline[(size_t) (2 * m + 1)], juce::Point<float> ((float) m, blockAmplitude (m))) << m;
    }

    // Fifty more samples condense into five more points, and only those.
    stepped.record (blockSignal (1000, 50));
    const auto second = stepped.pass();
    ASSERT_EQ (second.size(), 1u);

    {
        const juce::ScopedLock sl (waveform.pointsLock);
        EXPECT_EQ (waveform.pointIndex.load(), 6);

        for (int k = 2; k <= 6; ++k)
            EXPECT_EQ (waveform.points[(size_t) k], blockPoint (98 + k)) << "point " << k;

        EXPECT_EQ (waveform.points[7], blockPoint (5));   // older points stay
        EXPECT_EQ (waveform.pendingSamples.load(), 0);
    }

    outline = pathPoints (second[0]);
    ASSERT_EQ (outline.size(), 200u);
    EXPECT_EQ (outline[0], juce::Point<float> (0.0f, -blockAmplitude (5)));        // the oldest first
    EXPECT_EQ (outline[198], juce::Point<float> (99.0f, -blockAmplitude (104)));   // the newest last
}

TEST (WaveformDisplayPoints, AZoomChangeReadsTheWholeWindowAgain)
{
    SteppedDisplay stepped (48000, 1000.0, 200);
    auto& waveform = stepped.waveform();
    stepped.record (blockSignal (0, 2000));
    stepped.pass();

    // Half the length: 500 samples over 100 points, 5 per point, ending at the newest.
    waveform.setZoom (0.5f);
    waveform.handleGlobalTimedAction();
    stepped.pass();

    const juce::ScopedLock sl (waveform.pointsLock);
    EXPECT_EQ (waveform.pointIndex.load(), 1);   // 101 closes from point 0
    // From sample 1500 on: block 150 is split between two points.
    EXPECT_EQ (waveform.points[2], juce::Point<float> (0.0f, blockAmplitude (150)));
    EXPECT_EQ (waveform.points[3], juce::Point<float> (-blockAmplitude (150), 0.0f));
    EXPECT_EQ (waveform.points[4], juce::Point<float> (0.0f, blockAmplitude (151)));
}

TEST (WaveformDisplayPoints, ZeroPointsAndIndicesBeyondThePointsAreSafe)
{
    // No width: nothing is condensed and every path is empty.
    {
        SteppedDisplay stepped (4800, 1000.0, 0);
        stepped.record (blockSignal (0, 1000));
        const auto set = stepped.pass();
        ASSERT_EQ (set.size(), 1u);
        EXPECT_TRUE (set[0].isEmpty());
        EXPECT_EQ (stepped.waveform().pointIndex.load(), 0);
        EXPECT_EQ (stepped.waveform().pendingSamples.load(), 0);

        // Painting a zero-width area adds no waveform line.
        stepped.record (blockSignal (1000, 100));
        stepped.display->threadedUpdate();
        juce::Image image (juce::Image::ARGB, 1, 100, true);
        juce::Graphics g (image);
        stepped.display->cachedImagePaint (g, { 0, 0, 0, 100 });
        EXPECT_TRUE (stepped.display->lineDrawer.activeLines.isEmpty());
    }

    // Triggered mode does not wrap: 400 points over a history of 1000 samples, whose
    // points array holds 300. The index stops one past the end; nothing is written there.
    {
        SteppedDisplay stepped (1000, 5000.0, 800);
        auto& waveform = stepped.waveform();
        ASSERT_EQ (waveform.points.size(), 300u);
        waveform.setMode (Waveform::triggered);

        for (int i = 0; i < 4; ++i)
        {
            stepped.record (blockSignal (i * 900, 900));
            stepped.pass();
        }

        const juce::ScopedLock sl (waveform.pointsLock);
        EXPECT_GE (waveform.pointIndex.load(), 0);
        EXPECT_LE (waveform.pointIndex.load(), 300);
    }
}

TEST (WaveformDisplayPoints, TheTempoWindowIsComputedInDoubleAndBadTempoOrRateIsRejected)
{
    SteppedDisplay stepped (48000, 1.0, 200);
    auto& waveform = stepped.waveform();
    waveform.setMode (Waveform::tempoSynced);

    struct Case { double tempo, rate, beats; float expected; };

    for (const auto& c : { Case { 100.0, 48000.0, 1.0, 28800.0f },     // 0.6 s
                           Case { 90.0, 44100.0, 3.0, 88200.0f },
                           Case { 140.0, 96000.0, 0.5, 20571.0f } })
    {
        EXPECT_TRUE (waveform.setTempo (c.tempo));
        EXPECT_TRUE (waveform.setSampleRate (c.rate));
        waveform.setLength (c.beats);
        EXPECT_EQ (waveform.lengthInSamples.load(), c.expected) << c.tempo;
    }

    for (auto bad : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        EXPECT_FALSE (waveform.setTempo (bad));
        EXPECT_FALSE (waveform.setSampleRate (bad));
    }

    EXPECT_EQ (waveform.tempo.load(), 140.0);
    EXPECT_EQ (waveform.sampleRate.load(), 96000.0);
}

TEST (WaveformDisplayPoints, AFullPathQueueDropsTheRequestUntilPaintingTakesASet)
{
    SteppedDisplay stepped (4800, 1000.0, 200);
    stepped.record (blockSignal (0, 1000));

    stepped.display->threadedUpdate();
    stepped.display->threadedUpdate();
    EXPECT_EQ (stepped.display->pathFifo.getNumReady(), 2);

    // Full: this request leaves the new samples pending.
    stepped.record (blockSignal (1000, 100));
    stepped.display->threadedUpdate();
    EXPECT_EQ (stepped.display->pathFifo.getNumReady(), 2);
    EXPECT_EQ (stepped.waveform().pendingSamples.load(), 100);

    std::vector<juce::Path> set;
    ASSERT_TRUE (stepped.display->pathFifo.popLast (set));
    stepped.display->threadedUpdate();
    EXPECT_EQ (stepped.display->pathFifo.getNumReady(), 1);
    EXPECT_EQ (stepped.waveform().pendingSamples.load(), 0);
}

TEST (WaveformDisplayPoints, TheTrackPreparedAnewWhileTheWorkerUpdatesIsSafe)
{
    // The track's owner gives it other sizes while the display's worker condenses
    // it, with points to condense into and without (no width). The worker's pass
    // count is read without ordering, so nothing but the track's own hand-over
    // orders the worker's reads of the history against the resizing; the
    // ThreadSanitizer build reports any read outside it.
    SteppedDisplay stepped (4800, 1000.0, 200);
    auto& track = *stepped.recorder.tracks[0];
    std::atomic<bool> running { true };
    std::atomic<int> passes { 0 };

    std::thread worker ([&]
    {
        while (running.load (std::memory_order_relaxed))
        {
            stepped.pass();
            passes.fetch_add (1, std::memory_order_relaxed);
        }
    });

    juce::Random random (5);

    for (int i = 0; i < 300; ++i)
    {
        stepped.display->setSize (i % 3 == 0 ? 0 : 200, 100);
        track.prepare (1000 + random.nextInt (20000), 4096, 1000.0, 0);
        stepped.record (blockSignal (0, 900));

        // Each preparation meets at least one of the worker's passes.
        const auto before = passes.load (std::memory_order_relaxed);
        const auto end = juce::Time::getMillisecondCounterHiRes() + 10000;

        while (passes.load (std::memory_order_relaxed) < before + 2 && juce::Time::getMillisecondCounterHiRes() < end)
            std::this_thread::yield();

        ASSERT_GE (passes.load (std::memory_order_relaxed), before + 2) << i;
    }

    running = false;
    worker.join();

    // Condensing goes on as before on the last setup.
    stepped.display->setSize (200, 100);
    track.prepare (4800, 8192, 1000.0, 0);
    EXPECT_EQ (stepped.waveform().points.size(), 1440u);
    stepped.record (blockSignal (0, 2000));
    const auto set = stepped.pass();
    ASSERT_EQ (set.size(), 1u);
    EXPECT_FALSE (set[0].isEmpty());

    const juce::ScopedLock sl (stepped.waveform().pointsLock);
    auto highest = 0.0f;
    for (const auto& p : stepped.waveform().points)
        highest = juce::jmax (highest, p.y);

    EXPECT_GT (highest, 0.0f);
    EXPECT_LE (highest, blockAmplitude (199));
}

//==============================================================================
/** The point that covers samples from … to - 1 of the block signal. */
juce::Point<float> rangePoint (int from, int to)
{
    const auto samples = blockSignal (from, to - from);
    const auto [low, high] = std::minmax_element (samples.begin(), samples.end());
    return { *low, *high };
}

/** Point k (k >= 2) of a drawing restarted at sample `from` with n samples per
    point: the restart leaves n - 1 samples to the first point, and each later
    one closes on the sample that starts the next. */
juce::Point<float> restartedPoint (int from, int n, int k)
{
    return rangePoint (from + n * (k - 1) - 1, from + n * k - 1);
}

TEST (WaveformDisplayModes, TempoSyncedDrawingRestartsAtTheLeftEdgeOnEveryPassOverTheSyncMarker)
{
    // 100 points; two beats at 120 bpm and 1 kHz: 1000 samples, 10 per point.
    SteppedDisplay stepped (48000, 2.0, 200);
    auto& waveform = stepped.waveform();
    waveform.setMode (Waveform::tempoSynced);
    ASSERT_TRUE (waveform.setSampleRate (1000.0));
    ASSERT_TRUE (waveform.setTempo (120.0));
    ASSERT_EQ (waveform.lengthInSamples.load(), 1000.0f);

    stepped.record (blockSignal (0, 1000));
    stepped.pass();

    // The marker on sample 1237: drawing restarts there at point 0.
    stepped.record (blockSignal (1000, 500), 237);
    std::vector<juce::Point<float>> before;
    {
        const juce::ScopedLock sl (waveform.pointsLock);
        before = waveform.points;
    }

    const auto set = stepped.pass();

    {
        const juce::ScopedLock sl (waveform.pointsLock);
        EXPECT_EQ (waveform.pointIndex.load(), 26);

        for (int k = 2; k <= 26; ++k)
            EXPECT_EQ (waveform.points[(size_t) k], restartedPoint (1237, 10, k)) << k;

        EXPECT_EQ (waveform.points[27], before[27]);   // the rest of the last pass stays
    }

    // Drawn from the left edge: point k at x = k - 1.
    ASSERT_EQ (set.size(), 1u);
    const auto outline = pathPoints (set[0]);
    ASSERT_EQ (outline.size(), 200u);
    EXPECT_EQ (outline[2], juce::Point<float> (1.0f, restartedPoint (1237, 10, 2).x));
    EXPECT_EQ (outline[3], juce::Point<float> (1.0f, restartedPoint (1237, 10, 2).y));

    // The next pass over the marker (on sample 2000) restarts again, where free
    // drawing would have gone on to point 76.
    stepped.record (blockSignal (1500, 1000), 500);
    stepped.pass();

    const juce::ScopedLock sl (waveform.pointsLock);
    EXPECT_EQ (waveform.pointIndex.load(), 50);
    EXPECT_EQ (waveform.points[2], restartedPoint (2000, 10, 2));
    EXPECT_EQ (waveform.points[50], restartedPoint (2000, 10, 50));
}

TEST (WaveformDisplayModes, TriggeredDrawingClearsOnATriggerAndAwaitsTheNextAfterAZoomChange)
{
    // 100 points over 1000 samples: 10 per point.
    SteppedDisplay stepped (48000, 1000.0, 200);
    auto& waveform = stepped.waveform();
    waveform.setMode (Waveform::triggered);
    const auto cleared = juce::Point<float>();

    const auto check = [&] (const char* step, int index, std::initializer_list<std::pair<int, juce::Point<float>>> expected, bool awaiting)
    {
        SCOPED_TRACE (step);
        const juce::ScopedLock sl (waveform.pointsLock);
        EXPECT_EQ (waveform.pointIndex.load(), index);
        EXPECT_EQ (waveform.awaitingTrigger, awaiting);

        for (auto& [k, point] : expected)
            EXPECT_EQ (waveform.points[(size_t) k], point) << "point " << k;
    };

    // The first update takes up the zoom; then a trigger on sample 1200 clears the
    // points and drawing starts there.
    stepped.record (blockSignal (0, 500));
    stepped.pass();
    stepped.record (blockSignal (500, 1500), -1, 700);
    stepped.pass();
    check ("triggered", 80, { { 2, restartedPoint (1200, 10, 2) }, { 80, restartedPoint (1200, 10, 80) }, { 85, cleared } }, false);

    // Without a new trigger the drawing goes on.
    stepped.record (blockSignal (2000, 100));
    stepped.pass();
    check ("drawing on", 90, { { 2, restartedPoint (1200, 10, 2) }, { 90, restartedPoint (1200, 10, 90) } }, false);

    // Half the zoom: the window from the trigger again, 5 samples per point, and
    // then the display awaits the next trigger.
    waveform.setZoom (0.5f);
    waveform.handleGlobalTimedAction();
    stepped.record (blockSignal (2100, 100));
    stepped.pass();
    check ("zoom changed", 100, { { 2, restartedPoint (1200, 5, 2) }, { 99, restartedPoint (1200, 5, 99) } }, true);

    // Awaiting: every update clears the points before it adds its samples.
    for (int i = 0; i < 2; ++i)
    {
        stepped.record (blockSignal (2200 + 100 * i, 100));
        stepped.pass();

        const juce::ScopedLock sl (waveform.pointsLock);
        EXPECT_LE (waveform.pointIndex.load(), 21) << i;
        EXPECT_TRUE (waveform.awaitingTrigger);

        for (size_t k = 22; k < 100; ++k)
            ASSERT_EQ (waveform.points[k], cleared) << i << ", point " << k;
    }

    // A new trigger (sample 2500) ends the wait: drawing restarts there and goes on.
    stepped.record (blockSignal (2400, 300), -1, 100);
    stepped.pass();
    check ("triggered again", 40, { { 2, restartedPoint (2500, 5, 2) }, { 50, cleared } }, false);

    stepped.record (blockSignal (2700, 100));
    stepped.pass();
    check ("drawing on again", 60, { { 2, restartedPoint (2500, 5, 2) }, { 60, restartedPoint (2500, 5, 60) } }, false);
}

TEST (WaveformDisplayModes, ANegativeTriggerOffsetShiftsTheTriggeredWaveformRightOnScreen)
{
    struct Case { Waveform::Mode mode; float triggerOffset; float expectedLeft; };

    // A display 200 pixels wide: half the point count is half the width.
    for (const auto& c : { Case { Waveform::triggered, -0.5f, 100.0f },
                           Case { Waveform::triggered, -0.25f, 50.0f },
                           Case { Waveform::triggered, 0.0f, 0.0f },
                           Case { Waveform::triggered, 0.5f, 0.0f },
                           Case { Waveform::freeRunning, -0.5f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << (int) c.mode << ", offset " << c.triggerOffset);
        SteppedDisplay stepped (48000, 1000.0, 200);
        auto& waveform = stepped.waveform();
        waveform.setMode (c.mode);
        waveform.setTriggerOffset (c.triggerOffset);

        stepped.record (blockSignal (0, 500));
        stepped.display->threadedUpdate();
        stepped.record (blockSignal (500, 1500), -1, 100);
        stepped.display->threadedUpdate();

        juce::Image image (juce::Image::ARGB, 200, 100, true);
        juce::Graphics g (image);
        stepped.display->cachedImagePaint (g, { 0, 0, 200, 100 });

        const juce::SpinLock::ScopedLockType sl (stepped.display->lineDrawer.linesLock);
        ASSERT_EQ (stepped.display->lineDrawer.activeLines.size(), 1);
        const auto bounds = stepped.display->lineDrawer.activeLines[0]->path.getBounds();
        EXPECT_NEAR (bounds.getX(), c.expectedLeft, 0.01f);
        EXPECT_NEAR (bounds.getRight(), c.expectedLeft + 198.0f, 0.01f);   // point 99 at x 198
    }
}

//==============================================================================
// With the worker thread, the recorder's tick and OpenGL painting running.

class WaveformDisplayWindow : public VisualiserWindowTest {};

TEST_F (WaveformDisplayWindow, ASineIsDrawnAsABandInItsLaneWithTheZeroLine)
{
    ZENTARA_REQUIRE_DISPLAY();

    Recorder recorder;
    auto& track = recorder.addTrack (48000, 16384, 4800.0, 0);
    Display display (recorder, { juce::Colour (0xff40c0ff) });
    display.waveforms[0]->showZeroLine = true;

    editor = std::make_unique<VisualiserTestEditor> (processor, 1.0f);
    display.addCachedAndMakeVisible (&editor->content, editor.get(), true);
    display.setBounds (100, 100, 800, 400);
    editor->openWindow();
    ASSERT_TRUE (editor->waitUntilShowing());
    grabber = std::make_unique<FrameGrabber> (*editor);

    // A 500 Hz sine at half scale; -1 … +1 spans the lane from y 100 to 500, so the band
    // of minima and maxima reaches from about y 200 (-0.5) to y 400 (+0.5).
    const auto colour = juce::Colour (0xff40c0ff);
    SineSource sine (500.0, 48000.0, 0.5f);
    std::vector<float> block (480);

    const auto bandRows = [&] (const juce::Image& f)
    {
        auto top = 10000, bottom = -1;

        for (int y = 100; y < 500; ++y)
            for (int x = 100; x < 900; x += 3)
                if (isColour (f, x, y, colour, 40))
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        return juce::Range<int> (top, bottom);
    };

    const auto frame = grabber->grabUntil ([&] (const juce::Image& f)
    {
        for (int i = 0; i < 10; ++i)
        {
            sine.fill (block.data(), (int) block.size());
            track.pushSamples (block.data(), (int) block.size());
        }

        pumpMessages (50);
        const auto rows = bandRows (f);
        return std::abs (rows.getStart() - 200) <= 4 && std::abs (rows.getEnd() - 400) <= 4;
    });
    savePicture (frame, "waveform-display");

    const auto rows = bandRows (frame);
    EXPECT_NEAR (rows.getStart(), 200, 4);
    EXPECT_NEAR (rows.getEnd(), 400, 4);

    // The band covers the width of the display, every stretch of 25 points.
    for (int x = 100; x + 50 <= 900; x += 50)
    {
        auto found = false;

        for (int y = 200; y < 400 && ! found; y += 2)
            for (int dx = 0; dx < 50 && ! found; ++dx)
                found = isColour (frame, x + dx, y, colour, 40);

        EXPECT_TRUE (found) << x;
    }

    // The zero band: 3 pixels from the lane's centre down, lighter than the background.
    EXPECT_GT (frame.getPixelAt (120, 301).getBrightness(), 0.3f);

    EXPECT_EQ (litPixels (frame, { 100, 100, 800, 90 }), 0);   // beyond +-0.55 nothing
    EXPECT_EQ (litPixels (frame, { 100, 411, 800, 89 }), 0);
    EXPECT_EQ (litPixels (frame, frame.getBounds()) - litPixels (frame, { 100, 100, 800, 400 }), 0);
}

TEST_F (WaveformDisplayWindow, ResizingAndPreparingTracksWhileTheWorkerRunsIsSafe)
{
    ZENTARA_REQUIRE_DISPLAY();

    Recorder recorder;
    recorder.addTrack (24000, 8192, 4800.0, 0);
    recorder.addTrack (24000, 8192, 4800.0, 0);
    auto display = std::make_unique<Display> (recorder, juce::Array<juce::Colour> { juce::Colours::orange, juce::Colours::cyan });
    display->waveforms[1]->verticalCentre = 0.75f;
    display->waveforms[1]->verticalScale = 0.5f;

    editor = std::make_unique<VisualiserTestEditor> (processor, 1.0f);
    display->addCachedAndMakeVisible (&editor->content, editor.get(), true);
    display->setBounds (50, 50, 900, 500);
    editor->openWindow();
    ASSERT_TRUE (editor->waitUntilShowing());
    ASSERT_TRUE (pumpUntil ([&] { return display->Display::ThreadedInstance::getManager().isThreadRunning(); }, 10000));

    // The producer writes whole blocks while the tracks are not being set up.
    std::mutex setUp;
    std::atomic<bool> producing { true };
    std::thread producer ([&]
    {
        SineSource sine (220.0, 48000.0, 0.8f);
        std::vector<float> block (256);

        while (producing)
        {
            sine.fill (block.data(), (int) block.size());
            {
                const std::lock_guard<std::mutex> lock (setUp);

                for (auto* track : recorder.tracks)
                    track->pushSamples (block.data(), (int) block.size());
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 5000;
    juce::Random random (17);

    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        display->setBounds (50, 50, random.nextInt ({ 0, 1300 }), random.nextInt ({ 60, 900 }));
        display->waveforms[i % 2]->setZoom (0.25f + random.nextFloat());
        display->waveforms[i % 2]->setMode ((Waveform::Mode) (i % 3));

        if (i % 7 == 0)
        {
            const std::lock_guard<std::mutex> lock (setUp);
            display->prepareTrack (i % 2, 2000 + random.nextInt (30000), 4096 + random.nextInt (8192), 1000.0 + random.nextInt (20000), 0);
        }

        pumpMessages (10);
    }

    producing = false;
    producer.join();

    // Still drawing afterwards.
    display->setBounds (50, 50, 900, 500);
    for (auto* waveform : display->waveforms)
        waveform->setMode (Waveform::freeRunning);

    EXPECT_TRUE (pumpUntil ([&]
    {
        const juce::SpinLock::ScopedLockType sl (display->lineDrawer.linesLock);
        return display->lineDrawer.activeLines.size() == 2;
    }, 10000));

    // Gone while the worker and the painting still run.
    display.reset();
    pumpMessages (100);
}
} // namespace
