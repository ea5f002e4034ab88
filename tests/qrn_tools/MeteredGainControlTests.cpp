#include "RenderingTestSupport.h"
#include "TestParameterProcessor.h"
#include "MeterAndLightHolder.h"

#include <thread>

using namespace zentara::test;
using namespace zentara::test::rendering;

namespace
{
using Fader = qrn::APVTSComponent<qrn::FilmStrip::FloatingImageSlider>;

const juce::Colour clearColour (0xff2040ff), heldColour (0xffffc000), clippingColour (0xffff0000);

/** A clip-light strip of n frames, each w x h: blue (clear), amber (held), red (clipping). */
juce::Image makeStrip (int frames = 3, int w = 10, int h = 10)
{
    const juce::Colour colours[] = { clearColour, heldColour, clippingColour };
    return render (w, h * frames, [&] (juce::Graphics& g)
    {
        for (int i = 0; i < frames; ++i)
        {
            g.setColour (colours[juce::jmin (i, 2)]);
            g.fillRect (0, i * h, w, h);
        }
    });
}

/** A cap picture: a solid green block. */
juce::Image makeCap (int w = 10, int h = 20)
{
    return render (w, h, [&] (juce::Graphics& g) { g.fillAll (juce::Colour (0xff10d010)); });
}

/** The colour the light's painter shows now, drawn in software. */
juce::Colour shownColour (qrn::FilmStrip::PeakIndicator& light)
{
    const auto image = render (20, 20, [&] (juce::Graphics& g) { light.painter.cachedImagePaint (g, { 0, 0, 20, 20 }); });
    return image.getPixelAt (10, 10);
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                             juce::Time time, bool buttonDown = true)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, time, downPosition, time, 1,
                             position != downPosition);
}

//==============================================================================
// Clip light

struct ClipStep
{
    const char* action;     // a level, or "press"
    float level;
    int state;
    bool redrawn;
    juce::Colour colour;
};

TEST (PeakIndicator, ShowsClearHeldAndClippingAndLatchesUntilPressed)
{
    qrn::FilmStrip::PeakIndicator light;
    light.setImage (makeStrip(), 3);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const ClipStep steps[] = {
        { "level", 0.5f, 0, false, clearColour },
        { "level", 0.9999f, 0, false, clearColour },
        { "level", 1.0f, 2, true, clippingColour },         // exactly full scale clips
        { "level", 1.3f, 2, false, clippingColour },        // a steady state asks for no redraw
        { "level", 0.9999f, 1, true, heldColour },
        { "level", 0.1f, 1, false, heldColour },
        { "level", nan, 1, false, heldColour },             // non-finite counts as silence
        { "press", 0.0f, 0, true, clearColour },
        { "press", 0.0f, 0, false, clearColour },           // nothing to reset
        { "level", 0.5f, 0, false, clearColour },
        { "level", 2.0f, 2, true, clippingColour },
        { "press", 0.0f, 0, true, clearColour },            // pressed while still clipping
        { "level", 2.0f, 2, true, clippingColour },         // the next report clips again
        { "level", std::numeric_limits<float>::infinity(), 1, true, heldColour },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& s = steps[i];
        SCOPED_TRACE (juce::String ("step ") + juce::String ((int) i) + " " + s.action + " " + juce::String (s.level));
        light.painter.openGLDirty = false;

        if (juce::String (s.action) == "press")
            light.mouseDown (makeMouseEvent (light, { 1.0f, 1.0f }, true));
        else
            light.levelReported (s.level);

        EXPECT_EQ (light.clipState.load(), s.state);
        EXPECT_EQ (light.clipLatched.load(), s.state != 0);
        EXPECT_EQ (light.painter.frame.load(), s.state);
        EXPECT_EQ (light.painter.openGLDirty.load(), s.redrawn);
        EXPECT_TRUE (coloursMatch (shownColour (light), s.colour));
    }
}

TEST (PeakIndicator, FrameCountsTheStripMayHave)
{
    // Before a strip is set: two frames, so held and clipping both show frame 1.
    {
        qrn::FilmStrip::PeakIndicator light;
        light.levelReported (1.0f);
        EXPECT_EQ (light.painter.frame.load(), 1);
        light.levelReported (0.5f);
        EXPECT_EQ (light.painter.frame.load(), 1);
    }

    // A new frame count keeps the frame until the next change of state, and asks for no redraw.
    {
        qrn::FilmStrip::PeakIndicator light;
        light.levelReported (1.0f);
        light.levelReported (0.5f);
        light.painter.openGLDirty = false;
        light.setImage (makeStrip (3), 3);
        EXPECT_EQ (light.painter.frame.load(), 1);
        EXPECT_FALSE (light.painter.openGLDirty.load());
        light.levelReported (1.0f);
        EXPECT_EQ (light.painter.frame.load(), 2);
    }

    // A strip said to have no frames draws nothing and never divides by zero.
    {
        qrn::FilmStrip::PeakIndicator light;
        light.setImage (makeStrip (3), 0);

        for (auto level : { 1.0f, 0.5f, 0.0f })
        {
            light.levelReported (level);
            const auto image = render (20, 20, [&] (juce::Graphics& g) { light.painter.cachedImagePaint (g, { 0, 0, 20, 20 }); });
            EXPECT_GE (light.painter.frame.load(), 0);
            EXPECT_EQ (inkedPixels (image, { 2, 2, 16, 16 }), 0);
        }

        light.mouseDown (makeMouseEvent (light, { 1.0f, 1.0f }, true));
    }
}

TEST (PeakIndicator, ReadsItsTapAndMovesItsPainterIntoTheParentWhenAttached)
{
    qrn::GainTap<float> tap;
    TestMaster master;
    qrn::FilmStrip::PeakIndicator light;
    light.setImage (makeStrip(), 3);
    light.setTapToRead (tap);
    light.setBounds (30, 40, 20, 20);

    ASSERT_TRUE (pumpUntil ([&] { tap.pushPeak (1.5f); return light.clipState.load() == 2; }, 10000));

    light.addCachedAndMakeVisible (&master, &master, true);

    EXPECT_TRUE (light.movedToParent);
    EXPECT_FALSE (light.isVisible());
    EXPECT_EQ (light.painter.getParentComponent(), &master);
    EXPECT_EQ (light.passThrough.getParentComponent(), &master);
    EXPECT_EQ (light.painter.getBounds(), juce::Rectangle<int> (30, 40, 20, 20));
    EXPECT_EQ (light.passThrough.getBounds(), juce::Rectangle<int> (30, 40, 20, 20));
    EXPECT_EQ (light.painter.getMasterRenderer(), &master);

    // Layout still moves the painter and the pass-through along.
    light.setBounds (5, 6, 24, 24);
    EXPECT_EQ (light.painter.getBounds(), juce::Rectangle<int> (5, 6, 24, 24));
    EXPECT_EQ (light.passThrough.getBounds(), juce::Rectangle<int> (5, 6, 24, 24));

    // A press reaching the pass-through resets the light.
    light.passThrough.mouseDown (makeMouseEvent (light.passThrough, { 2.0f, 2.0f }, true));
    EXPECT_EQ (light.clipState.load(), 0);
}

//==============================================================================
// Fader

class FaderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fader = std::make_unique<Fader> (&processor.parameters, "gain", false);
        fader->range = processor.parameter ("gain").getNormalisableRange();
        fader->setImage (makeCap());
        fader->setBounds (50, 30, 40, 200);
    }

    void attach()
    {
        fader->addCachedAndMakeVisible (&master, &master, true);
        ASSERT_TRUE (fader->movedToParent);
    }

    /** The cap's expected top for a parameter value, in master coordinates once attached. */
    int capTop (float plainValue)
    {
        const auto p = processor.parameter ("gain").convertTo0to1 (plainValue);
        return (int) ((200.0f - 20.0f) * (1.0f - p)) + (fader->movedToParent ? 30 : 0);
    }

    juce::Rectangle<int> capBounds() const { return fader->imageComponent.getBounds(); }

    void setFromHost (float plainValue)
    {
        std::thread host ([&] { processor.set ("gain", plainValue); });
        host.join();
    }

    TestParameterProcessor processor;
    TestMaster master;
    std::unique_ptr<Fader> fader;
};

TEST_F (FaderFixture, TheCapFollowsTheValueAcrossTheRange)
{
    // The parameter's default (0 dB) before attachment, in fader coordinates.
    ASSERT_TRUE (pumpUntil ([&] { return juce::approximatelyEqual (fader->getValue(), 0.0); }, 5000));
    EXPECT_EQ (capBounds(), juce::Rectangle<int> (15, capTop (0.0f), 10, 20));

    attach();
    EXPECT_EQ (fader->imageComponent.getParentComponent(), &master);
    EXPECT_EQ (fader->passThrough.getParentComponent(), &master);
    EXPECT_EQ (fader->getParentComponent(), nullptr);
    EXPECT_FALSE (fader->isVisible());
    EXPECT_EQ (fader->passThrough.getBounds(), juce::Rectangle<int> (50, 30, 40, 200));

    for (auto value : { -100.0f, -50.0f, -12.0f, 0.0f, 6.0f, 18.0f })
    {
        SCOPED_TRACE (value);
        setFromHost (value);

        // The host's change moves the cap on the next tick; the software path (no
        // context runs here) places it through its component bounds.
        ASSERT_TRUE (pumpUntil ([&] { return capBounds().getY() == capTop (value); }, 5000)) << capBounds().toString();
        EXPECT_EQ (capBounds(), juce::Rectangle<int> (65, capTop (value), 10, 20));
        EXPECT_EQ (fader->imageComponent.getOpenGLBounds(), capBounds());
    }

    // The ends: resting on the bottom edge, touching the top edge.
    setFromHost (-100.0f);
    ASSERT_TRUE (pumpUntil ([&] { return capBounds().getBottom() == 230; }, 5000));
    setFromHost (18.0f);
    ASSERT_TRUE (pumpUntil ([&] { return capBounds().getY() == 30; }, 5000));

    // Layout moves the pass-through and the cap along.
    fader->setBounds (10, 0, 40, 100);
    EXPECT_EQ (fader->passThrough.getBounds(), juce::Rectangle<int> (10, 0, 40, 100));
    EXPECT_EQ (capBounds(), juce::Rectangle<int> (25, 0, 10, 20));
}

TEST_F (FaderFixture, ADragReachesTheParameterAsOneGesture)
{
    attach();
    setFromHost (-100.0f);
    ASSERT_TRUE (pumpUntil ([&] { return juce::approximatelyEqual (fader->getValue(), -100.0); }, 5000));

    HostRecorder host (processor);
    auto& through = fader->passThrough;
    const juce::Point<float> start (20.0f, 150.0f);
    auto time = juce::Time::getCurrentTime();

    through.mouseDown (mouseEvent (through, start, start, time));

    // Up by 90 pixels of 200 in steps, with ticks in between.
    for (int step = 1; step <= 9; ++step)
    {
        time = time + juce::RelativeTime::milliseconds (20);
        through.mouseDrag (mouseEvent (through, start.translated (0.0f, -10.0f * (float) step), start, time));
        pumpMessages (25);
    }

    // The last drag is still queued when the button goes up.
    time = time + juce::RelativeTime::milliseconds (5);
    through.mouseDrag (mouseEvent (through, start.translated (0.0f, -100.0f), start, time));
    through.mouseUp (mouseEvent (through, start.translated (0.0f, -100.0f), start, time, false));
    pumpMessages (100);

    // Up by half the height: half the range from its start.
    const auto expected = -100.0f + 0.5f * 118.0f;
    EXPECT_NEAR (processor.get ("gain"), expected, 0.01f);

    const auto events = host.events();
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (host.count (HostRecorder::Kind::begin), 1);
    EXPECT_EQ (host.count (HostRecorder::Kind::end), 1);
    EXPECT_GE (host.count (HostRecorder::Kind::set), 2);
    EXPECT_EQ (events.front().kind, HostRecorder::Kind::begin);
    EXPECT_EQ (events.back().kind, HostRecorder::Kind::end);

    // The cap shows the value.
    EXPECT_TRUE (pumpUntil ([&] { return capBounds().getY() == capTop (expected); }, 5000));
}

TEST_F (FaderFixture, EachWheelStepIsOneGesture)
{
    attach();
    ASSERT_TRUE (pumpUntil ([&] { return juce::approximatelyEqual (fader->getValue(), 0.0); }, 5000));

    HostRecorder host (processor);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.5f;
    auto time = juce::Time::getCurrentTime();

    for (int step = 0; step < 3; ++step)
    {
        time = time + juce::RelativeTime::milliseconds (50);
        fader->passThrough.mouseWheelMove (mouseEvent (fader->passThrough, { 20.0f, 100.0f }, { 20.0f, 100.0f }, time, false), wheel);

        // The user turns the wheel again only after the tick has sent this step.
        ASSERT_TRUE (pumpUntil ([&] { return host.count (HostRecorder::Kind::end) == step + 1; }, 10000)) << step;
    }

    EXPECT_LT (processor.get ("gain"), 0.0f);
    EXPECT_EQ (host.count (HostRecorder::Kind::begin), 3);
    EXPECT_EQ (host.count (HostRecorder::Kind::end), 3);
    EXPECT_EQ (host.count (HostRecorder::Kind::set), 3);

    // In order: begin, set, end, per step.
    const auto events = host.events();
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ ((int) events[i].kind, (int) i % 3);
}

TEST_F (FaderFixture, HostChangesMoveTheCapWithoutGesturesAndDegenerateSizesAreSafe)
{
    attach();
    HostRecorder host (processor);
    setFromHost (-24.0f);
    ASSERT_TRUE (pumpUntil ([&] { return capBounds().getY() == capTop (-24.0f); }, 5000));
    EXPECT_EQ (host.count (HostRecorder::Kind::begin), 0);

    // A fader of height 0 keeps its drag sensitivity; a cap larger than the fader
    // and a range of zero length place the cap without NaN.
    fader->setMouseDragSensitivity (200);
    fader->setBounds (50, 30, 0, 0);
    EXPECT_EQ (fader->getMouseDragSensitivity(), 200);
    fader->setBounds (50, 30, 40, 10);
    fader->range = juce::NormalisableRange<float> (3.0f, 3.0f);
    fader->setImageBounds (true);
    EXPECT_EQ (capBounds(), juce::Rectangle<int> (65, 30 + (10 - 20), 10, 20));

    // Without a picture the empty cap sits at the middle, at the value's row.
    fader->range = processor.parameter ("gain").getNormalisableRange();
    fader->setBounds (50, 30, 40, 200);
    fader->setImage ({});
    EXPECT_EQ (capBounds().getX(), 70);
}

//==============================================================================
// The metered strip

class StripFixture : public ::testing::Test
{
protected:
    void prepare (int channels)
    {
        stage.prepare ({ 48000.0, 512, (juce::uint32) channels });
        // The parts rebind on the change message the taps post.
        ASSERT_TRUE (pumpPostedMessages());
    }

    int readersOn (int tap) const { return stage.taps.taps[tap]->getNumReaders(); }

    TestParameterProcessor processor;
    qrn::GainProcessor<float, true> stage;
};

TEST_F (StripFixture, DefaultLayoutPlacesEveryPart)
{
    qrn::MeteredGainControl strip (stage, processor.parameters, "gain");
    strip.setBounds (0, 0, 60, 980);

    EXPECT_EQ (strip.leftMeter.getBounds(), juce::Rectangle<int> (4, 100, 21, 828));
    EXPECT_EQ (strip.rightMeter.getBounds(), juce::Rectangle<int> (37, 100, 21, 828));
    EXPECT_EQ (strip.leftPeak.getBounds(), juce::Rectangle<int> (0, 36, 30, 30));
    EXPECT_EQ (strip.rightPeak.getBounds(), juce::Rectangle<int> (31, 36, 30, 30));
    EXPECT_EQ (strip.slider.getBounds(), juce::Rectangle<int> (0, 66, 60, 864));
    EXPECT_EQ (strip.levelDisplay.getBounds(), juce::Rectangle<int> (0, 7, 60, 28));
    EXPECT_EQ (strip.valueBox.getBounds(), juce::Rectangle<int> (-6, 943, 69, 33));
    EXPECT_EQ (strip.slider.getMouseDragSensitivity(), 864);

    EXPECT_EQ (strip.leftMeter.getName(), "left meter gain");
    EXPECT_EQ (strip.rightMeter.getName(), "right meter gain");
    EXPECT_EQ (strip.slider.range.start, -100.0f);
    EXPECT_EQ (strip.slider.range.end, 18.0f);

    // A replaced layout is used from the next resize; a size of 0 goes through.
    int calls = 0;
    strip.layoutFn = [&] (juce::Rectangle<int> area, Fader&, qrn::APVTSValueBox&, qrn::VectorMeter& left, qrn::VectorMeter&,
                          qrn::FilmStrip::PeakIndicator&, qrn::FilmStrip::PeakIndicator&, qrn::LevelDisplay&)
    {
        ++calls;
        left.setBounds (area.reduced (1));
    };
    strip.setSize (30, 40);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (strip.leftMeter.getBounds(), juce::Rectangle<int> (1, 1, 28, 38));

    strip.layoutFn = &qrn::MeteredGainControl::defaultLayout;
    strip.setSize (0, 0);
    EXPECT_EQ (strip.slider.getMouseDragSensitivity(), 864);
}

// Readers follow the channel count; none is left on a tap that no part reads.
TEST_F (StripFixture, PartsRebindWhenTheStageIsPreparedAgain)
{
    auto strip = std::make_unique<qrn::MeteredGainControl> (stage, processor.parameters, "gain");

    // Two channels: three readers (meter, light, readout) per tap.
    EXPECT_EQ (readersOn (0), 3);
    EXPECT_EQ (readersOn (1), 3);

    prepare (1);
    EXPECT_EQ (readersOn (0), 6);
    EXPECT_EQ (readersOn (1), 0);
    EXPECT_EQ (strip->rightMeter.reader->tap.get(), stage.taps.taps[0]);
    EXPECT_EQ (strip->rightPeak.reader->tap.get(), stage.taps.taps[0]);

    prepare (2);
    EXPECT_EQ (readersOn (0), 3);
    EXPECT_EQ (readersOn (1), 3);
    EXPECT_EQ (strip->rightMeter.reader->tap.get(), stage.taps.taps[1]);

    prepare (6);
    EXPECT_EQ (readersOn (0), 3);
    EXPECT_EQ (readersOn (1), 3);

    for (int i = 2; i < stage.taps.taps.size(); ++i)
        EXPECT_EQ (readersOn (i), 0);

    // A clip light keeps its latch across the move.
    strip->rightPeak.levelReported (1.0f);
    prepare (1);
    EXPECT_TRUE (strip->rightPeak.clipLatched.load());
    EXPECT_NE (strip->rightPeak.clipState.load(), 0);

    // The right tap's level reaches the right meter.
    prepare (2);
    ASSERT_TRUE (pumpUntil ([&] { stage.taps.taps[1]->pushPeak (0.25f); return juce::approximatelyEqual (strip->rightMeter.level.load(), 0.25f); }, 10000));
    EXPECT_LT (strip->leftMeter.level.load(), 0.25f);

    strip.reset();

    for (auto* tap : stage.taps.taps)
        EXPECT_EQ (tap->getNumReaders(), 0);
}

TEST_F (StripFixture, AMonoStageShowsItsChannelOnBothSides)
{
    prepare (1);
    qrn::MeteredGainControl strip (stage, processor.parameters, "gain");
    EXPECT_EQ (strip.leftMeter.reader->tap.get(), stage.taps.taps[0]);
    EXPECT_EQ (strip.rightMeter.reader->tap.get(), stage.taps.taps[0]);
    EXPECT_EQ (strip.leftPeak.reader->tap.get(), stage.taps.taps[0]);
    EXPECT_EQ (strip.rightPeak.reader->tap.get(), stage.taps.taps[0]);
    EXPECT_EQ (readersOn (0), 6);
}

//==============================================================================
// In an editor window

/** An editor holding one metered strip at the left of its content. */
class StripEditor : public qrn::Editor
{
public:
    StripEditor (TestParameterProcessor& p, qrn::GainProcessor<float, true>& stage)
        : qrn::Editor (p), strip (stage, p.parameters, "gain")
    {
        strip.leftPeak.setImage (makeStrip(), 3);
        strip.rightPeak.setImage (makeStrip(), 3);
        strip.slider.setImage (makeCap (33, 67));
        strip.addCachedAndMakeVisible (&content, this, true);
        strip.popUpDisplay = popUpDisplayManager.display.get();
        initialiseEditor (400, 1000, 1.0f);
    }

    ~StripEditor() override { shutDownEditor(); }

    void editorResized() override { strip.setBounds (20, 10, 60, 980); }

    qrn::MeteredGainControl strip;
};

/** Presses the left button at a point of the editor and lets it go, through the window. */
void clickAt (juce::Component& editor, juce::Point<int> point)
{
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto now = juce::Time::getMillisecondCounter();
    const auto pos = point.toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, (juce::int64) now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, (juce::int64) now + 10);
}

TEST (GainControlMetered, APressOnTheReadoutOrAClipLightResetsLightsAndReadout)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestParameterProcessor processor;
    qrn::GainProcessor<float, true> stage;
    StripEditor editor (processor, stage);
    editor.setTopLeftPosition (40, 40);
    editor.addToDesktop (0);
    editor.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor.getPeer() != nullptr && editor.strip.leftPeak.movedToParent && ! editor.blackPane->isVisible(); }, 5000));
    pumpMessages (100);

    auto& strip = editor.strip;
    const auto clipBoth = [&]
    {
        strip.leftPeak.levelReported (1.0f);
        strip.rightPeak.levelReported (1.0f);
        strip.levelDisplay.readers[0]->callback (1.5f);
        ASSERT_EQ (strip.levelDisplay.getText(), "+3.5");
    };

    const auto strip00 = strip.getPosition() + editor.content.getPosition();

    for (auto target : { strip.levelDisplay.getBounds().getCentre(), strip.leftPeak.getBounds().getCentre(), strip.rightPeak.getBounds().getCentre() })
    {
        SCOPED_TRACE (target.toString());
        clipBoth();
        clickAt (editor, strip00 + target);
        EXPECT_EQ (strip.leftPeak.clipState.load(), 0);
        EXPECT_EQ (strip.rightPeak.clipState.load(), 0);
        EXPECT_FALSE (strip.leftPeak.clipLatched.load());
        EXPECT_EQ (strip.levelDisplay.getText(), "-inf");
    }

    // The parts were moved into the strip: the lights' painters, the cap and the pass-throughs.
    EXPECT_EQ (strip.leftPeak.painter.getParentComponent(), &strip);
    EXPECT_EQ (strip.slider.imageComponent.getParentComponent(), &strip);
    EXPECT_EQ (strip.slider.getParentComponent(), nullptr);
}
} // namespace

namespace
{
/** Keeps the strips' taps fed and their scales asking for redraws, from a thread of its own,
    as an audio thread and a busy display would. */
class ContinuousLevels
{
public:
    explicit ContinuousLevels (qrn::GainProcessor<float, true>& stageToFeed) : stage (stageToFeed), thread ([this] { run(); }) {}

    ~ContinuousLevels()
    {
        running = false;
        thread.join();
    }

    /** Meters whose scales are signalled; changed on the message thread only while paused. */
    void setMeters (std::vector<qrn::VectorMeter*> newMeters)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        meters = std::move (newMeters);
    }

private:
    void run()
    {
        float level = 0.0f;

        while (running)
        {
            level = level > 1.2f ? 0.01f : level * 1.3f + 0.01f;

            for (auto* tap : stage.taps.taps)
                tap->pushPeak (level);

            {
                const std::lock_guard<std::mutex> lock (mutex);

                for (auto* meter : meters)
                    meter->markerOverlay.signalPaint (true);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    qrn::GainProcessor<float, true>& stage;
    std::mutex mutex;
    std::vector<qrn::VectorMeter*> meters;
    std::atomic<bool> running { true };
    std::thread thread;
};

bool meterDrawnThroughOpenGL (StripEditor& editor)
{
    return editor.strip.leftMeter.openGLActive.load() && editor.strip.leftMeter.markerOverlay.openGLActive.load();
}

// An editor closed while its meters redraw on the render thread must not hang: the
// scale never waits for the message thread there. Another editor stays open throughout.
TEST (MeteredGainStress, FiftyClosesWhileTheMetersRedraw)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestParameterProcessor processor;
    qrn::GainProcessor<float, true> stage;
    StripEditor resident (processor, stage);
    resident.setTopLeftPosition (0, 0);
    resident.addToDesktop (0);
    resident.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return meterDrawnThroughOpenGL (resident); }, 10000));

    ContinuousLevels levels (stage);
    int drawnCycles = 0;

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        SCOPED_TRACE (cycle);
        auto editor = std::make_unique<StripEditor> (processor, stage);
        levels.setMeters ({ &resident.strip.leftMeter, &resident.strip.rightMeter,
                            &editor->strip.leftMeter, &editor->strip.rightMeter });

        editor->setTopLeftPosition (450, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        if (cycle % 5 != 0)
        {
            // Closed in the middle of drawing, at a varying moment.
            if (pumpUntil ([&] { return meterDrawnThroughOpenGL (*editor); }, 5000))
                ++drawnCycles;

            pumpMessages (cycle % 7 * 9);
        }

        // While the scale of every meter keeps asking for frames.
        levels.setMeters ({ &resident.strip.leftMeter, &resident.strip.rightMeter });
        editor.reset();
    }

    EXPECT_GT (drawnCycles, 30);

    // The resident editor still draws its meters' scales, text included: a scale drawn
    // without the lock would ask for another frame and stay dirty.
    levels.setMeters ({});
    resident.strip.leftMeter.markerOverlay.signalPaint (true);
    EXPECT_TRUE (pumpUntil ([&] { return ! resident.strip.leftMeter.markerOverlay.openGLDirty.load(); }, 5000));
}
} // namespace

namespace
{
/** A meter and a clip light on their own, fed by hand. */
class LoneMeterEditor : public qrn::Editor
{
public:
    explicit LoneMeterEditor (juce::AudioProcessor& p) : qrn::Editor (p)
    {
        parts.attachTo (content, *this);
        initialiseEditor (200, 500, 1.0f);
    }

    ~LoneMeterEditor() override { shutDownEditor(); }

    void editorResized() override
    {
        parts.place ({ 0, 0, 200, 500 }, { 20, 40, 24, 400 }, { 100, 40, 30, 30 });
    }

    zentara::test::MeterAndLightHolder parts { "left meter lone", makeStrip() };
    qrn::VectorMeter& meter = parts.meter;
    qrn::FilmStrip::PeakIndicator& light = parts.light;
};

// Through OpenGL the bar has its zones at the same rows as in software, the scale's
// lines (drawn only with the lock) lie over it, and the clip light shows its frame.
TEST (VectorMeterOpenGL, TheFrameShowsTheZonesTheScaleAndTheLight)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestParameterProcessor processor;
    LoneMeterEditor editor (processor);
    editor.setTopLeftPosition (60, 60);
    editor.addToDesktop (0);
    editor.setVisible (true);

    ASSERT_TRUE (pumpUntil ([&] { return editor.meter.openGLActive.load() && editor.light.movedToParent && editor.light.painter.openGLActive.load()
                                         && ! editor.blackPane->isVisible() && ! editor.windowContext.blankFrame.load(); }, 10000));

    auto& meter = editor.meter;
    meter.levelReported (0.85f);       // above -3 dB: all three zones
    editor.light.levelReported (1.0f);

    // Both were marked for redrawing; a frame has drawn them once the marks are gone.
    ASSERT_TRUE (pumpUntil ([&]
    {
        editor.windowContext.requestFrame();
        return ! meter.openGLDirty.load() && ! meter.markerOverlay.openGLDirty.load() && ! editor.light.painter.openGLDirty.load();
    }, 10000));

    const auto h = meter.getHeight();
    const auto x = meter.getX() + 3, top = meter.getY();   // left of the scale's numbers
    const auto fillTop = qrn::VectorMeter::rowFor (meter.range, 0.85f, h);
    const auto yellowRow = qrn::VectorMeter::rowFor (meter.range, qrn::VectorMeter::yellowThreshold, h);
    const auto redRow = qrn::VectorMeter::rowFor (meter.range, qrn::VectorMeter::redThreshold, h);
    const auto row12 = qrn::VectorMeter::markerRowFor (meter.range, -12.0f, h);

    FrameReader reader (editor);
    const auto colours = reader.read ({ { x, top + fillTop - 3 }, { x, top + (fillTop + redRow) / 2 }, { x, top + (redRow + yellowRow) / 2 },
                                        { x, top + (yellowRow + h) / 2 + 7 }, { meter.getX() + 2, top + row12 },
                                        editor.light.getBounds().getCentre() });
    ASSERT_EQ (colours.size(), 6u);

    EXPECT_TRUE (coloursMatch (colours[0], juce::Colour (0xff1c1c1c)));
    EXPECT_TRUE (coloursMatch (colours[1], juce::Colour (0xffb60000)));
    EXPECT_TRUE (coloursMatch (colours[2], juce::Colour (0xffc4c400)));
    EXPECT_TRUE (coloursMatch (colours[3], juce::Colour (0xff008000)));
    EXPECT_TRUE (coloursMatch (colours[4], juce::Colours::black, 40));
    EXPECT_TRUE (coloursMatch (colours[5], clippingColour, 8));
}
} // namespace
