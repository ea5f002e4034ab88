#include "VisualiserTestSupport.h"

#include <thread>

using namespace zentara::test;
using namespace zentara::test::visualisers;

namespace
{
using Processing = qrn::FFTProcessing;
using Window = juce::dsp::WindowingFunction<float>;

constexpr double rate = 48000.0;

/** The points of an outline, in order. */
std::vector<juce::Point<float>> outlinePoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });

    return points;
}

/** The highest point of an outline (smallest y). */
juce::Point<float> topOf (const juce::Path& path)
{
    auto top = juce::Point<float> (0.0f, 1.0e9f);

    for (auto p : outlinePoints (path))
        if (p.y < top.y)
            top = p;

    return top;
}

/** An analyser whose thread is not started: the test thread stands in for it, so
    every frame and outline happens at a known point. */
class SteppedAnalyser
{
public:
    explicit SteppedAnalyser (Processing::Options options, juce::Rectangle<int> bounds = { 0, 0, 600, 200 })
        : processing (options)
    {
        processing.setDrawBounds (bounds);
        settle();
    }

    /** Applies pending resets and hands the outline queue back to the painting side. */
    void settle()
    {
        processing.processPass();
        processing.getLatestPath();
    }

    /** Writes n samples of the source (silence without one). */
    void feed (SineSource* source, int n)
    {
        std::vector<float> block ((size_t) n, 0.0f);

        if (source != nullptr)
            source->fill (block.data(), n);

        ASSERT_TRUE (writeSamples (processing, block.data(), n));
    }

    /** Runs passes until the input is used up; returns the outlines built on the way
        (the painting side takes each one as it comes). */
    std::vector<juce::Path> drain()
    {
        std::vector<juce::Path> outlines;

        for (int guard = 0; guard < 1000; ++guard)
        {
            const auto more = processing.processPass();

            if (processing.hasPathWaiting())
                outlines.push_back (processing.getLatestPath());

            if (! more)
                break;
        }

        return outlines;
    }

    /** Level of a bin of the mean, in dB. */
    float levelOf (int bin)
    {
        const juce::ScopedLock sl (processing.dataLock);
        return juce::Decibels::gainToDecibels (processing.history.getSample (0, bin), -100.0f);
    }

    int loudestBin()
    {
        const juce::ScopedLock sl (processing.dataLock);
        const auto* mean = processing.history.getReadPointer (0);
        return (int) (std::max_element (mean, mean + processing.numBins) - mean);
    }

    Processing processing;
};

Processing::Options optionsFor (int order, Window::WindowingMethod window = Window::hann)
{
    Processing::Options options;
    options.fftOrder = order;
    options.window = window;
    options.sampleRate = rate;
    options.numSlots = 5;
    options.fallPerFrame = 7.0f;
    return options;
}

//==============================================================================
struct PeakCase
{
    int order;
    Window::WindowingMethod window;
    int bin;
    float amplitude;
};

class SpectrumAnalyserPeak : public ::testing::TestWithParam<PeakCase>
{
};

TEST_P (SpectrumAnalyserPeak, ASineAtABinCentrePeaksInThatBinAtTheWindowsLevel)
{
    const auto c = GetParam();
    SteppedAnalyser analyser (optionsFor (c.order, c.window));
    const auto n = analyser.processing.fftSize;
    const auto binCount = analyser.processing.numBins;
    ASSERT_EQ (binCount, n / 2);

    // Four frames fill the four slots of the mean.
    SineSource sine (c.bin * rate / n, rate, c.amplitude);
    analyser.feed (&sine, n / 2 * 5);
    const auto outlines = analyser.drain();
    ASSERT_FALSE (outlines.empty());

    // The transform of a sine at a bin centre is amplitude × (window sum) / 2 there; each
    // frame is divided by the bin count.
    Window window ((size_t) n, c.window);
    std::vector<float> table ((size_t) n, 1.0f);
    window.multiplyWithWindowingTable (table.data(), (size_t) n);
    const auto windowSum = std::accumulate (table.begin(), table.end(), 0.0);
    const auto expectedDb = (float) juce::Decibels::gainToDecibels (c.amplitude * windowSum / 2.0 / binCount);

    EXPECT_EQ (analyser.loudestBin(), c.bin);
    EXPECT_NEAR (analyser.levelOf (c.bin), expectedDb, 0.05f);

    // The outline's highest point is that level.
    const auto expectedY = (float) juce::roundToInt (analyser.processing.levelToY (expectedDb, 200));
    EXPECT_NEAR (topOf (outlines.back()).y, expectedY, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Cases, SpectrumAnalyserPeak,
                          ::testing::Values (PeakCase { 11, Window::hann, 100, 0.5f },
                                             PeakCase { 11, Window::blackman, 300, 0.25f },
                                             PeakCase { 11, Window::rectangular, 40, 1.0f },
                                             PeakCase { 13, Window::hann, 700, 0.5f }));

TEST (SpectrumAnalyserOutline, AFallingLevelDropsAtMostTheFallPerOutlineAndARisingOneJumps)
{
    SteppedAnalyser analyser (optionsFor (11));
    const auto n = analyser.processing.fftSize;
    SineSource sine (100 * rate / n, rate, 0.5f);

    analyser.feed (&sine, n / 2 * 5);
    const auto loudY = topOf (analyser.drain().back()).y;
    ASSERT_LT (loudY, 30.0f);

    // Silence, one frame per step: the mean decays to nothing within four frames, and the
    // outline follows at 7 pixels per outline at most, then at exactly 7.
    std::vector<float> tops { loudY };

    for (int frame = 0; frame < 40; ++frame)
    {
        analyser.feed (nullptr, n / 2);
        const auto outlines = analyser.drain();
        ASSERT_EQ (outlines.size(), 1u) << frame;
        tops.push_back (topOf (outlines.back()).y);
    }

    for (size_t i = 1; i < tops.size(); ++i)
    {
        EXPECT_GE (tops[i], tops[i - 1]) << i;
        EXPECT_LE (tops[i] - tops[i - 1], 7.0f) << i;
    }

    for (size_t i = 6; i < tops.size() && tops[i] < 200.0f; ++i)
        EXPECT_EQ (tops[i] - tops[i - 1], 7.0f) << i;

    EXPECT_EQ (tops.back(), 200.0f);   // -100 dB lies on the bottom edge

    // The sine comes back: the outline goes straight to the new mean's level.
    analyser.feed (&sine, n / 2);
    const auto risen = topOf (analyser.drain().back()).y;
    const auto target = (float) juce::roundToInt (analyser.processing.levelToY (analyser.levelOf (100), 200));
    EXPECT_EQ (risen, target);
    EXPECT_LT (risen, 100.0f);
}

TEST (SpectrumAnalyserOutline, AResetClearsTheMeanTheInputAndTheQueuedOutlines)
{
    SteppedAnalyser analyser (optionsFor (11));
    const auto n = analyser.processing.fftSize;
    SineSource sine (100 * rate / n, rate, 0.5f);

    analyser.feed (&sine, n / 2 * 5);

    // Frames and an outline queued, then unread input left behind.
    for (int i = 0; i < 4; ++i)
        analyser.processing.processPass();

    ASSERT_TRUE (analyser.processing.hasPathWaiting());
    analyser.feed (&sine, n);
    ASSERT_GE (analyser.processing.inputFifo.getNumReady(), n);

    // Asked from the painting side: nothing changes until the analyser thread acts.
    analyser.processing.reset();
    EXPECT_LT (analyser.levelOf (100), -3.0f);
    EXPECT_GT (analyser.levelOf (100), -10.0f);
    EXPECT_GE (analyser.processing.inputFifo.getNumReady(), n);

    analyser.processing.processPass();
    EXPECT_EQ (analyser.levelOf (100), -100.0f);
    EXPECT_EQ (analyser.processing.inputFifo.getNumReady(), 0);

    // The painting side drops the outline queued before the reset ...
    EXPECT_FALSE (analyser.processing.hasPathWaiting());
    const auto before = analyser.processing.currentPath;
    EXPECT_TRUE (analyser.processing.getLatestPath() == before);

    // ... and the next pass draws the cleared mean, every bin on the bottom edge.
    analyser.processing.processPass();
    ASSERT_TRUE (analyser.processing.hasPathWaiting());
    EXPECT_EQ (topOf (analyser.processing.getLatestPath()).y, 200.0f);
}

TEST (SpectrumAnalyserOutline, OutlinesNeedMoreThanFiftyPixelsOfHeightAndOneBinGivesTwoPoints)
{
    struct Case { juce::Rectangle<int> bounds; int bins; size_t expectedPoints; };

    for (const auto& c : { Case { { 0, 0, 300, 50 }, 0, 0 }, Case { { 0, 0, 0, 200 }, 0, 0 },
                           Case { { 0, 0, 300, 51 }, 0, 1 }, Case { { 0, 0, 300, 120 }, 1, 2 } })
    {
        auto options = optionsFor (11);
        options.numBins = c.bins;
        SteppedAnalyser analyser (options, c.bounds);
        analyser.feed (nullptr, 2048);
        analyser.drain();

        const auto points = outlinePoints (analyser.processing.currentPath);

        if (c.expectedPoints == 0)
        {
            EXPECT_TRUE (points.empty()) << c.bounds.toString();
        }
        else if (c.expectedPoints == 2)
        {
            const auto h = (float) c.bounds.getHeight(), w = (float) c.bounds.getWidth();
            ASSERT_EQ (points.size(), 2u);
            EXPECT_EQ (points[0], juce::Point<float> (-5.0f, h + 5.0f));
            EXPECT_EQ (points[1], juce::Point<float> (w + 5.0f, h + 5.0f));
        }
        else
        {
            EXPECT_GT (points.size(), 2u) << c.bounds.toString();
        }
    }
}

TEST (SpectrumAnalyserOutline, ThereIsOnePeakAndOneBottomPointPerGroupOfColumns)
{
    SteppedAnalyser analyser (optionsFor (13), { 0, 0, 300, 100 });
    analyser.feed (nullptr, 8192);
    analyser.drain();

    const auto points = outlinePoints (analyser.processing.currentPath);
    ASSERT_GT (points.size(), 4u);

    // Between the start and the end the points come in pairs at one x, more than 2 apart.
    for (size_t i = 1; i + 2 < points.size(); i += 2)
    {
        EXPECT_EQ (points[i].x, points[i + 1].x);
        EXPECT_EQ (points[i + 1].y, 400.0f);   // the bottom lies at 400 at least

        if (i + 3 < points.size())
        {
            EXPECT_GE (points[i + 2].x, points[i].x + 2.0f);
        }
    }

    EXPECT_LE (points.size(), (size_t) (2 + 2 * (300 / 2 + 3)));
}

TEST (SpectrumAnalyserConstruction, RejectsSettingsThatCannotWork)
{
    struct Case { const char* what; int order; int slots; int bins; int capacity; };

    for (const auto& c : { Case { "one slot", 11, 1, 0, 0 }, Case { "no slot", 11, 0, 0, 0 },
                           Case { "negative bins", 11, 5, -1, 0 }, Case { "more bins than N", 10, 5, 1025, 0 },
                           Case { "order 0", 0, 5, 0, 0 }, Case { "ring of N", 10, 5, 0, 1024 } })
    {
        auto options = optionsFor (c.order);
        options.numSlots = c.slots;
        options.numBins = c.bins;
        options.inputCapacity = c.capacity;
        EXPECT_THROW ({ Processing processing (options); }, std::invalid_argument) << c.what;
    }

    auto smallest = optionsFor (1);
    smallest.numSlots = 2;
    smallest.numBins = 1;
    EXPECT_NO_THROW ({ Processing processing (smallest); });
}

//==============================================================================
// With the analyser threads running.

/** Feeds analysers in real time from a thread of its own, as an audio thread would. */
class Producer
{
public:
    Producer (std::vector<std::pair<qrn::FFTProcessing*, double>> targets, float amplitude = 0.5f)
    {
        for (auto& [processing, frequency] : targets)
            feeds.push_back ({ processing, SineSource (frequency, rate, amplitude) });

        thread = std::thread ([this] { run(); });
    }

    ~Producer()
    {
        running = false;
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        std::vector<float> block (480);

        while (running)
        {
            for (auto& feed : feeds)
            {
                feed.source.fill (block.data(), (int) block.size());
                writeSamples (*feed.processing, block.data(), (int) block.size());
            }

            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    struct Feed
    {
        qrn::FFTProcessing* processing;
        SineSource source;
    };

    std::vector<Feed> feeds;
    std::atomic<bool> running { true };
    std::thread thread;
};

TEST (SpectrumAnalyserThreaded, OutlinesArriveWhileTheSizeChangesUnderTheThread)
{
    qrn::SpectrumAnalyzer analyzer (optionsFor (11));
    analyzer.setBounds (0, 0, 500, 150);
    Producer producer ({ { &analyzer.processing, 1000.0 } });

    // The painting side on a thread of its own, the size changing on this one.
    std::atomic<bool> painting { true };
    std::atomic<int> outlines { 0 };
    juce::SpinLock topLock;
    juce::Point<float> lastTop;
    juce::Rectangle<int> lastArea;

    std::thread painter ([&]
    {
        while (painting)
        {
            const auto area = analyzer.processing.getDrawBounds();
            const auto path = analyzer.getPath (area);

            if (! path.isEmpty())
            {
                ++outlines;
                const juce::SpinLock::ScopedLockType sl (topLock);
                lastTop = topOf (path);
                lastArea = area;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 3000;

    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        analyzer.setBounds (0, 0, 400 + (i % 5) * 50, 100 + (i % 3) * 40);
        analyzer.processing.reset();
        pumpMessages (20);
    }

    // Settled: outlines of the final size with the peak at 1 kHz.
    analyzer.setBounds (0, 0, 600, 200);
    EXPECT_TRUE (pumpUntil ([&]
    {
        const juce::SpinLock::ScopedLockType sl (topLock);
        return lastArea == juce::Rectangle<int> (0, 0, 600, 200) && lastTop.y < 40.0f
            && std::abs (lastTop.x - 600.0f * analyzer.processing.frequencyRange.convertTo0to1 (1000.0f)) < 8.0f;
    }, 10000));

    painting = false;
    painter.join();
    EXPECT_GT (outlines.load(), 10);
}

//==============================================================================
// Through OpenGL in an editor.

class SpectrumAnalyserWindow : public VisualiserWindowTest {};

/** Topmost pixel of a colour within columns x0 … x1 of the frame; -1 when none. */
int topmostOf (const juce::Image& frame, int x0, int x1, juce::Colour colour)
{
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = x0; x <= x1; ++x)
            if (isColour (frame, x, y, colour, 40))
                return y;

    return -1;
}

TEST_F (SpectrumAnalyserWindow, TwoAnalysersAreFilledInTheirColoursLaterOnTopAndFollowAResize)
{
    ZENTARA_REQUIRE_DISPLAY();

    // Both analysers hear a sine at the centre of bin 43: the first at -6 dB, the second,
    // drawn on top, at -18 dB.
    const auto frequency = 43 * rate / 2048;
    const auto red = juce::Colour (0xffff2020), green = juce::Colour (0xff20ff20);
    qrn::SpectrumAnalyzer low (optionsFor (11)), high (optionsFor (11));
    qrn::SpectrumAnalyzerRenderer renderer;
    renderer.addAnalyzer (low, red);
    renderer.addAnalyzer (high, green);

    editor = std::make_unique<VisualiserTestEditor> (processor, 1.0f);
    renderer.addCachedAndMakeVisible (&editor->content, editor.get(), true);
    renderer.setBounds (100, 100, 1000, 300);
    editor->openWindow();
    ASSERT_TRUE (editor->waitUntilShowing());
    grabber = std::make_unique<FrameGrabber> (*editor);

    Producer producer ({ { &low.processing, frequency } }, 0.5f);
    Producer quieter ({ { &high.processing, frequency } }, 0.125f);

    const auto check = [&] (int width, int height, const juce::String& name)
    {
        const auto x = 100 + (int) ((float) width * low.processing.frequencyRange.convertTo0to1 ((float) frequency));
        const auto redTop = 100 + juce::roundToInt (low.processing.levelToY (-6.02f, height));
        const auto greenTop = 100 + juce::roundToInt (low.processing.levelToY (-18.06f, height));

        const auto frame = grabber->grabUntil ([&] (const juce::Image& f)
        {
            return std::abs (topmostOf (f, x - 6, x + 6, red) - redTop) <= 3
                && std::abs (topmostOf (f, x - 6, x + 6, green) - greenTop) <= 3;
        });
        savePicture (frame, name);

        // Each peak stands at its level in its own colour, and the later analyser covers
        // the earlier one where both are filled.
        EXPECT_NEAR (topmostOf (frame, x - 6, x + 6, red), redTop, 3) << name;
        EXPECT_NEAR (topmostOf (frame, x - 6, x + 6, green), greenTop, 3) << name;
        EXPECT_GE (topmostOf (frame, x - 6, x + 6, green), topmostOf (frame, x - 6, x + 6, red) + 20) << name;
        EXPECT_EQ (litPixels (frame, { 100, 100, width, redTop - 100 - 3 }), 0) << name;   // nothing above the peaks

        // Nothing outside the renderer.
        const juce::Rectangle<int> inside (100, 100, width, height);
        EXPECT_EQ (litPixels (frame, frame.getBounds()) - litPixels (frame, inside), 0) << name;
    };

    check (1000, 300, "spectrum-analyser");

    renderer.setBounds (100, 100, 600, 200);
    editor->masterRendererResized();
    check (600, 200, "spectrum-analyser-resized");
}

/** The outline the renderer published last for its line i; empty when there is none. */
juce::Path publishedOutline (qrn::SpectrumAnalyzerRenderer& renderer, int i)
{
    const juce::SpinLock::ScopedLockType sl (renderer.lineDrawer.linesLock);
    return i < renderer.lineDrawer.activeLines.size() ? renderer.lineDrawer.activeLines[i]->path : juce::Path();
}

/** Waits (10 s at most) until line i of the renderer is an outline for a width w
    whose peak stands at the frequency. */
bool waitForPeak (qrn::SpectrumAnalyzerRenderer& renderer, int i, const qrn::SpectrumAnalyzer& analyzer, int w, double frequency)
{
    const auto x = (float) w * analyzer.processing.frequencyRange.convertTo0to1 ((float) frequency);

    return pumpUntil ([&]
    {
        const auto path = publishedOutline (renderer, i);

        if (path.isEmpty() || std::abs (path.getBounds().getRight() - (float) (w + 5)) > 0.5f)
            return false;

        const auto top = topOf (path);
        return top.y < 60.0f && std::abs (top.x - x) < 8.0f;
    }, 10000);
}

/** A renderer on screen, sized and painting, with no analyser yet. */
class SpectrumAnalyserResetWindow : public SpectrumAnalyserWindow
{
protected:
    void open (int width, int height)
    {
        editor = std::make_unique<VisualiserTestEditor> (processor, 1.0f);
        renderer.addCachedAndMakeVisible (&editor->content, editor.get(), true);
        renderer.setBounds (0, 0, width, height);
        editor->openWindow();
        ASSERT_TRUE (editor->waitUntilShowing());

        // A few timer ticks have passed and the renderer has painted its empty set.
        grabber = std::make_unique<FrameGrabber> (*editor);
        ASSERT_TRUE (grabber->grab().isValid());
        ASSERT_TRUE (grabber->grab().isValid());
    }

    void TearDown() override
    {
        grabber.reset();

        if (editor != nullptr)
            editor->shutDownEditor();

        editor.reset();
    }

    qrn::SpectrumAnalyzerRenderer renderer;
};

TEST_F (SpectrumAnalyserResetWindow, AnAnalyserAddedToARendererThatIsAlreadyPaintingShowsItsOutlines)
{
    ZENTARA_REQUIRE_DISPLAY();
    open (800, 200);

    qrn::SpectrumAnalyzer analyzer (optionsFor (11));
    renderer.addAnalyzer (analyzer, juce::Colours::orange);
    Producer producer ({ { &analyzer.processing, 1000.0 } });

    EXPECT_TRUE (waitForPeak (renderer, 0, analyzer, 800, 1000.0));
}

TEST_F (SpectrumAnalyserResetWindow, AResetAndClearPaintedBeforeTheThreadServesTheResetIsFollowedByOutlines)
{
    ZENTARA_REQUIRE_DISPLAY();
    open (800, 200);

    qrn::SpectrumAnalyzer analyzer (optionsFor (11));
    renderer.addAnalyzer (analyzer, juce::Colours::orange);
    Producer producer ({ { &analyzer.processing, 1000.0 } });
    ASSERT_TRUE (waitForPeak (renderer, 0, analyzer, 800, 1000.0));

    {
        // The analyser thread cannot finish a reset while the test holds its data
        // lock: the resize's clear is painted first.
        const juce::ScopedLock held (analyzer.processing.dataLock);
        renderer.setBounds (0, 0, 600, 200);
        editor->masterRendererResized();
        ASSERT_TRUE (pumpUntil ([&] { return ! renderer.clearRequested.load(); }, 10000));
    }

    EXPECT_TRUE (waitForPeak (renderer, 0, analyzer, 600, 1000.0));
}

TEST_F (SpectrumAnalyserResetWindow, AResetByTheOwnerWhileTheAnalyserIsShownIsFollowedByNewOutlines)
{
    ZENTARA_REQUIRE_DISPLAY();
    open (800, 200);

    qrn::SpectrumAnalyzer analyzer (optionsFor (11));
    renderer.addAnalyzer (analyzer, juce::Colours::orange);

    {
        Producer producer ({ { &analyzer.processing, 500.0 } });
        ASSERT_TRUE (waitForPeak (renderer, 0, analyzer, 800, 500.0));
    }

    // New input and a reset from the owner: the old outlines go and new ones come.
    Producer producer ({ { &analyzer.processing, 4000.0 } });
    analyzer.processing.reset();
    EXPECT_TRUE (waitForPeak (renderer, 0, analyzer, 800, 4000.0));
}

TEST_F (SpectrumAnalyserWindow, AnalysersMayGoBeforeOrAfterTheirRenderer)
{
    ZENTARA_REQUIRE_DISPLAY();

    auto first = std::make_unique<qrn::SpectrumAnalyzer> (optionsFor (10));
    auto renderer = std::make_unique<qrn::SpectrumAnalyzerRenderer>();
    auto second = std::make_unique<qrn::SpectrumAnalyzer> (optionsFor (10));
    renderer->addAnalyzer (*first, juce::Colours::red);
    renderer->addAnalyzer (*second, juce::Colours::blue);

    editor = std::make_unique<VisualiserTestEditor> (processor, 1.0f);
    renderer->addCachedAndMakeVisible (&editor->content, editor.get(), true);
    renderer->setBounds (0, 0, 800, 200);
    editor->openWindow();
    ASSERT_TRUE (editor->waitUntilShowing());

    {
        Producer producer ({ { &first->processing, 500.0 }, { &second->processing, 2000.0 } });
        ASSERT_TRUE (pumpUntil ([&]
        {
            const juce::SpinLock::ScopedLockType sl (renderer->lineDrawer.linesLock);
            return ! renderer->lineDrawer.activeLines.isEmpty() && producer.blocks > 30;
        }, 10000));
    }

    // One analyser goes while the renderer keeps painting, then the renderer goes while
    // the other analyser still runs.
    first.reset();
    pumpMessages (300);
    renderer.reset();
    EXPECT_TRUE (second->processing.isThreadRunning());
    pumpMessages (100);
    second.reset();
}
} // namespace
