#include "RenderingTestSupport.h"

#include <thread>

using namespace zentara::test;

namespace
{
const juce::Colour background (0xff1c1c1c), green (0xff008000), yellow (0xffc4c400), red (0xffb60000);

/** Levels as the dB values a listener would name them by. */
float fromDecibels (double decibels) { return (float) std::pow (10.0, decibels / 20.0); }

/** The row where the fill of a level ends on a bar of height h, from the bar's
    curve (the proportion is the level to the power 0.2508583), independently of
    the meter's own range object. */
int expectedRow (double level, int h)
{
    const auto p = juce::jlimit (0.0, 1.0, std::pow (juce::jlimit (0.0, 1.0, level), 0.2508583));
    return (int) std::round (h * (1.0 - p));
}

juce::Image drawBar (qrn::VectorMeter& meter, int w, int h)
{
    return render (w, h, [&] (juce::Graphics& g) { meter.cachedImagePaint (g, { 0, 0, w, h }); });
}

juce::Image drawScale (qrn::VectorMeter& meter, int w, int h)
{
    return render (w, h, [&] (juce::Graphics& g) { meter.markerOverlay.paintFunction (g, { 0, 0, w, h }); });
}

void saveForLooking (const juce::Image& image, const juce::String& name)
{
    auto file = buildFolder().getChildFile ("test-pictures").getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image.rescaled (image.getWidth() * 2, image.getHeight() * 2,
                                                               juce::Graphics::lowResamplingQuality), out);
}

//==============================================================================
struct ZoneCase
{
    const char* name;
    float reported;
    double shown;   // the level the bar shows after clamping
};

class VectorMeterZones : public ::testing::TestWithParam<ZoneCase> {};

// Every row of the bar has the colour of its zone: background above the fill, green
// below the -12 dB row, yellow up to the -3 dB row, red above it.
TEST_P (VectorMeterZones, EveryRowHasTheColourOfItsZone)
{
    const auto c = GetParam();
    constexpr int w = 16, h = 300;

    qrn::VectorMeter meter ("left meter gain");
    meter.levelReported (c.reported);
    EXPECT_FLOAT_EQ (meter.level.load(), (float) c.shown);

    const auto image = drawBar (meter, w, h);
    const auto fillTop = expectedRow (c.shown, h);
    const auto yellowRow = expectedRow (0.2511886, h);
    const auto redRow = expectedRow (0.7079458, h);

    for (int y = 0; y < h; ++y)
    {
        juce::Colour expected = background;

        if (y >= fillTop)
        {
            if (y >= yellowRow || c.shown <= 0.2511886)
                expected = green;
            else if (y >= redRow || c.shown <= 0.7079458)
                expected = yellow;
            else
                expected = red;
        }

        for (int x : { 0, w / 2, w - 1 })
            ASSERT_EQ (image.getPixelAt (x, y), expected) << "row " << y << ", column " << x;
    }

    if (juce::String (c.name) == "minus6dB")
        saveForLooking (image, "VectorMeter-bar-minus6dB");
}

INSTANTIATE_TEST_SUITE_P (Levels, VectorMeterZones,
    ::testing::Values (ZoneCase { "silence", 0.0f, 0.0 },
                       ZoneCase { "minus40dB", fromDecibels (-40.0), fromDecibels (-40.0) },
                       ZoneCase { "minus24dB", fromDecibels (-24.0), fromDecibels (-24.0) },
                       ZoneCase { "exactlyMinus12dB", 0.2511886f, 0.2511886f },
                       ZoneCase { "minus6dB", fromDecibels (-6.0), fromDecibels (-6.0) },
                       ZoneCase { "exactlyMinus3dB", 0.7079458f, 0.7079458f },
                       ZoneCase { "minus1dB", fromDecibels (-1.0), fromDecibels (-1.0) },
                       ZoneCase { "fullScale", 1.0f, 1.0 },
                       ZoneCase { "overFullScale", 2.0f, 1.0 },
                       ZoneCase { "negative", -0.5f, 0.0 },
                       ZoneCase { "notANumber", std::numeric_limits<float>::quiet_NaN(), 0.0 },
                       ZoneCase { "plusInfinity", std::numeric_limits<float>::infinity(), 0.0 },
                       ZoneCase { "minusInfinity", -std::numeric_limits<float>::infinity(), 0.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (VectorMeter, ZoneBoundariesSitWhereTheCurvePutsThem)
{
    constexpr int h = 1000;
    qrn::VectorMeter meter ("m");

    // -24 dB at half height, -12 dB at about 0.707 of it, -3 dB at about 0.917.
    EXPECT_NEAR (qrn::VectorMeter::rowFor (meter.range, fromDecibels (-24.0), h), 500, 1);
    EXPECT_NEAR (qrn::VectorMeter::rowFor (meter.range, 0.2511886f, h), 293, 1);
    EXPECT_NEAR (qrn::VectorMeter::rowFor (meter.range, 0.7079458f, h), 83, 1);
    EXPECT_EQ (qrn::VectorMeter::rowFor (meter.range, 1.0f, h), 0);
    EXPECT_EQ (qrn::VectorMeter::rowFor (meter.range, 0.0f, h), h);
}

TEST (VectorMeter, EmptyAreasDrawNothingAndDoNotFail)
{
    qrn::VectorMeter meter ("m");
    meter.levelReported (0.9f);

    for (auto size : { juce::Point<int> (0, 100), juce::Point<int> (16, 0), juce::Point<int> (0, 0) })
    {
        juce::Image image (juce::Image::ARGB, 4, 4, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        meter.cachedImagePaint (g, { 0, 0, size.x, size.y });
        meter.markerOverlay.paintFunction (g, { 0, 0, size.x, size.y });

        if (size.x == 0)
            EXPECT_EQ (inkedPixels (image), 0);
    }

    // A meter laid out at size 0 takes the size without trouble.
    meter.setBounds (0, 0, 0, 0);
    meter.setBounds (0, 0, 20, 0);
    EXPECT_EQ (meter.markerOverlay.getBounds(), juce::Rectangle<int> (0, 0, 20, 0));
}

//==============================================================================
// The scale: a black line at each marker's row, its number below it, a black outline.
TEST (VectorMeter, ScaleMarksTheNineLevelsAtTheirRows)
{
    constexpr int w = 40, h = 400;
    qrn::VectorMeter meter ("m");
    const auto image = drawScale (meter, w, h);
    saveForLooking (image, "VectorMeter-scale");

    const double markers[] = { -3, -6, -12, -18, -24, -36, -48, -60, -80 };
    EXPECT_EQ (std::size (markers), std::size (qrn::VectorMeter::markerDecibels));

    for (auto d : markers)
    {
        SCOPED_TRACE (d);
        // The row in double precision; the meter's float maths may land one row off
        // where the product is a whole number (-24 dB is exactly half the height).
        const auto expected = (int) ((1.0 - std::pow (std::pow (10.0, d / 20.0), 0.2508583)) * h);
        const auto isLine = [&] (int y)
        {
            for (int x = 1; x < w - 1; ++x)
                if (image.getPixelAt (x, y) != juce::Colours::black)
                    return false;
            return true;
        };

        const auto row = isLine (expected) ? expected : (isLine (expected - 1) ? expected - 1 : expected + 1);
        ASSERT_TRUE (isLine (row)) << "row " << expected;

        // Nothing on the rows beside it, left of the number.
        EXPECT_EQ (image.getPixelAt (3, row - 1).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (3, row + 1).getAlpha(), 0);

        // The number sits in the 15 pixels below the line, centred.
        EXPECT_GT (inkedPixels (image, { w / 2 - 8, row + 2, 16, 12 }), 4);
    }

    // The outline.
    for (int y = 0; y < h; y += 37)
    {
        EXPECT_EQ (image.getPixelAt (0, y), juce::Colours::black);
        EXPECT_EQ (image.getPixelAt (w - 1, y), juce::Colours::black);
    }

    // The -24 dB line lies where a -24 dB level ends.
    const auto row24 = qrn::VectorMeter::markerRowFor (meter.range, -24.0f, h);
    EXPECT_NEAR (row24, qrn::VectorMeter::rowFor (meter.range, fromDecibels (-24.0), h), 1);
}

// Off the message thread and without the message-manager lock the scale draws its
// outline only, at once, and asks for another redraw; it never waits for the lock.
TEST (VectorMeter, ScaleWithoutTheLockDrawsTheOutlineAndAsksAgain)
{
    constexpr int w = 40, h = 200;
    qrn::VectorMeter meter ("m");
    meter.markerOverlay.openGLDirty = false;

    juce::Image image;
    std::thread painter ([&] { image = drawScale (meter, w, h); });
    painter.join();

    EXPECT_EQ (meter.scaleTextSkips.load(), 1);
    EXPECT_TRUE (meter.markerOverlay.openGLDirty.load());
    EXPECT_EQ (inkedPixels (image, { 1, 1, w - 2, h - 2 }), 0);
    EXPECT_EQ (image.getPixelAt (0, h / 2), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (w - 1, h / 2), juce::Colours::black);
}

//==============================================================================
TEST (VectorMeter, ReadsOnlyTheTapItWasLastGiven)
{
    qrn::GainTap<float> first, second;
    qrn::VectorMeter meter ("m");

    meter.setTapToRead (first);
    EXPECT_EQ (first.getNumReaders(), 1);

    meter.setTapToRead (second);
    EXPECT_EQ (first.getNumReaders(), 0);
    EXPECT_EQ (second.getNumReaders(), 1);

    // The second tap's level arrives within a few ticks.
    ASSERT_TRUE (pumpUntil ([&] { second.pushPeak (0.5f); return juce::approximatelyEqual (meter.level.load(), 0.5f); }, 10000));

    // A louder first tap no longer reaches the meter.
    const auto until = juce::Time::getMillisecondCounter() + 300;
    pumpUntil ([&]
    {
        first.pushPeak (0.9f);
        second.pushPeak (0.5f);
        EXPECT_LE (meter.level.load(), 0.5f);
        return juce::Time::getMillisecondCounter() > until;
    }, 2000);
}

// The tap reports on every tick, silence included: only a new level may ask for a frame,
// or a still editor draws on every tick.
TEST (VectorMeter, OnlyANewLevelAsksForARedraw)
{
    struct CountingMeter : qrn::VectorMeter
    {
        CountingMeter() : qrn::VectorMeter ("m") {}
        void paintSignaled() override { ++signals; }
        int signals = 0;
    } meter;

    const struct
    {
        float reported;
        int signalsAfter;
    } steps[] = {
        { 0.0f, 0 },                                       // the level it starts with
        { 0.0f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },    // shown as silence, as before
        { 0.5f, 1 },
        { 0.5f, 1 },
        { 2.0f, 2 },                                       // clamped to full scale
        { 1.0f, 2 },
        { 0.0f, 3 },
    };

    for (const auto& step : steps)
    {
        meter.levelReported (step.reported);
        EXPECT_EQ (meter.signals, step.signalsAfter) << "after reporting " << step.reported;
    }

    // A tap's ticks over silence ask for nothing.
    qrn::GainTap<float> tap;
    meter.setTapToRead (tap);
    pumpMessages (300);
    EXPECT_EQ (meter.signals, 3);
}

TEST (VectorMeter, EitherTheMeterOrTheTapMayGoFirst)
{
    {
        auto tap = std::make_unique<qrn::GainTap<float>>();
        qrn::VectorMeter meter ("m");
        meter.setTapToRead (*tap);
        tap.reset();
        pumpMessages (120);
    }
    {
        qrn::GainTap<float> tap;
        {
            qrn::VectorMeter meter ("m");
            meter.setTapToRead (tap);
        }
        EXPECT_EQ (tap.getNumReaders(), 0);
        pumpMessages (120);
    }
}

//==============================================================================
struct ReadoutCase
{
    float level;
    const char* text;
};

// The texts as the readout formats them: one decimal, a sign, "-inf" for silence.
TEST (LevelDisplay, FormatsLevelsInDecibels)
{
    const ReadoutCase cases[] = {
        { 0.0f, "-inf" },       { 1.0f, "+0.0" },        { 2.0f, "+6.0" },         { 0.5f, "-6.0" },
        { 1.25f, "+1.9" },      { 0.668f, "-3.5" },      { 0.1f, "-20.0" },        { 0.00001f, "-inf" },
        { 0.0000101f, "-99.9" }, { 0.0000001f, "-inf" }, { 10.0f, "+20.0" },
    };

    for (auto c : cases)
        EXPECT_EQ (qrn::LevelDisplay::textFor (c.level), juce::String (c.text)) << "level " << c.level;
}

TEST (LevelDisplay, HoldsTheHighestReportOfBothChannelsUntilPressed)
{
    qrn::MultiChannelTaps<float> taps;
    qrn::LevelDisplay display (taps);
    ASSERT_EQ (display.readers.size(), 2);
    EXPECT_EQ (display.getText(), "");
    EXPECT_EQ (display.getFont().getHeight(), 12.0f);
    EXPECT_EQ (display.getJustificationType(), juce::Justification::centred);

    auto& left = *display.readers[0];
    auto& right = *display.readers[1];

    // The first report shows even when it is silence.
    left.callback (0.0f);
    EXPECT_EQ (display.getText(), "-inf");

    left.callback (0.5f);
    EXPECT_EQ (display.getText(), "-6.0");
    left.callback (0.25f);
    EXPECT_EQ (display.getText(), "-6.0");
    right.callback (1.0f);
    EXPECT_EQ (display.getText(), "+0.0");
    left.callback (std::numeric_limits<float>::quiet_NaN());
    left.callback (std::numeric_limits<float>::infinity());
    EXPECT_EQ (display.getText(), "+0.0");
    EXPECT_FLOAT_EQ (display.heldValue.load(), 1.0f);

    display.mouseDown (rendering::makeMouseEvent (display, { 2.0f, 2.0f }, true));
    EXPECT_EQ (display.getText(), "-inf");
    right.callback (0.1f);
    EXPECT_EQ (display.getText(), "-20.0");
}

TEST (LevelDisplay, RebindsItsReadersWhenTheChannelCountChanges)
{
    qrn::MultiChannelTaps<float> taps;
    auto display = std::make_unique<qrn::LevelDisplay> (taps);
    EXPECT_EQ (taps.taps[0]->getNumReaders(), 1);
    EXPECT_EQ (taps.taps[1]->getNumReaders(), 1);

    // The display rebinds on the message thread after the taps change: waits until the
    // first two taps have the readers wanted.
    const auto prepareAndWait = [&] (int channels, int readersOfFirst, int readersOfSecond)
    {
        taps.prepare ({ 48000.0, 512, (juce::uint32) channels });
        EXPECT_TRUE (pumpUntil ([&]
        {
            return taps.taps.size() >= 2 && taps.taps[0]->getNumReaders() == readersOfFirst
                   && taps.taps[1]->getNumReaders() == readersOfSecond;
        }, 10000)) << channels << " channels";
    };

    prepareAndWait (1, 2, 0);
    EXPECT_EQ (taps.taps[0]->getNumReaders(), 2);
    EXPECT_EQ (taps.taps[1]->getNumReaders(), 0);

    prepareAndWait (4, 1, 1);
    ASSERT_EQ (taps.taps.size(), 4);
    EXPECT_EQ (taps.taps[0]->getNumReaders(), 1);
    EXPECT_EQ (taps.taps[1]->getNumReaders(), 1);
    EXPECT_EQ (taps.taps[2]->getNumReaders(), 0);

    prepareAndWait (0, 2, 0);
    EXPECT_EQ (taps.taps[0]->getNumReaders(), 2);

    display.reset();

    for (auto* tap : taps.taps)
        EXPECT_EQ (tap->getNumReaders(), 0);
}
} // namespace
