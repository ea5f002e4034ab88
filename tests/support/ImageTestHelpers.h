#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace zentara::test
{
//==============================================================================
// Drawing into software images and reading them back.

/** A transparent software image of that size, drawn into by draw (juce::Graphics&). */
template <typename Draw>
juce::Image render (int width, int height, Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        draw (g);
    }
    return image;
}

/** The pixel a point falls in. */
inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

/** Calls visit (colour) for each pixel of the 3 x 3 block around a point that lies in
    the image: thin anti-aliased lines may spread over two pixels. */
template <typename Visit>
void forEachNear (const juce::Image& image, juce::Point<float> p, Visit&& visit)
{
    const auto cx = (int) std::floor (p.x), cy = (int) std::floor (p.y);

    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
            if (image.getBounds().contains (x, y))
                visit (image.getPixelAt (x, y));
}

/** Pixels of the 3 x 3 block around a point that pass a test. */
template <typename Test>
int countNear (const juce::Image& image, juce::Point<float> p, Test&& test)
{
    int count = 0;
    forEachNear (image, p, [&] (juce::Colour c) { if (test (c)) ++count; });
    return count;
}

/** The most opaque pixel of the 3 x 3 block around a point. */
inline juce::Colour strongestNear (const juce::Image& image, juce::Point<float> p)
{
    juce::Colour best (0x00000000);
    forEachNear (image, p, [&] (juce::Colour c) { if (c.getAlpha() > best.getAlpha()) best = c; });
    return best;
}

/** The darkest clearly visible pixel of the 3 x 3 block around a point (1 if none). */
inline float darkestNear (const juce::Image& image, juce::Point<float> p)
{
    auto darkest = 1.0f;
    forEachNear (image, p, [&] (juce::Colour c)
    {
        if (c.getAlpha() > 128)
            darkest = juce::jmin (darkest, c.getPerceivedBrightness());
    });
    return darkest;
}

/** Calls visit (x, y, colour) for every pixel of an area, clipped to the image. */
template <typename Visit>
void forEachPixel (const juce::Image& image, juce::Rectangle<int> area, Visit&& visit)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            visit (x, y, image.getPixelAt (x, y));
}

/** Pixels of an area whose alpha is above the threshold. */
inline int inkedPixels (const juce::Image& image, juce::Rectangle<int> area, int alphaThreshold = 64)
{
    int count = 0;
    forEachPixel (image, area, [&] (int, int, juce::Colour c) { if (c.getAlpha() > alphaThreshold) ++count; });
    return count;
}

/** Pixels of the whole image whose alpha is above 64. */
inline int inkedPixels (const juce::Image& image) { return inkedPixels (image, image.getBounds()); }

/** Bounds of the pixels inked above the threshold inside an area. */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, int alphaThreshold = 64)
{
    juce::Rectangle<int> bounds;
    forEachPixel (image, area, [&] (int x, int y, juce::Colour c)
    {
        if (c.getAlpha() > alphaThreshold)
            bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    });
    return bounds;
}

/** The highest alpha inside an area. */
inline int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int result = 0;
    forEachPixel (image, area, [&] (int, int, juce::Colour c) { result = juce::jmax (result, (int) c.getAlpha()); });
    return result;
}

/** True when two images hold the same pixels inside an area (which must lie in both). */
inline bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** Passes when each channel of two colours is within the tolerance. */
inline ::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel 0x" << actual.toDisplayString (true)
                                         << ", expected 0x" << expected.toDisplayString (true);
}

/** White text in a font, drawn left-aligned into a transparent 300 x 60 image. */
inline juce::Image drawText (const juce::Font& font, const juce::String& text = "Zentara 440 Hz")
{
    return render (300, 60, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, 4, 0, 292, 60, juce::Justification::centredLeft, false);
    });
}

/** Installs a look-and-feel as the framework's default and puts the previous one back.
    Font lookups are cached process-wide, not per look-and-feel, so the cache is
    cleared on both changes. */
struct ScopedDefaultLookAndFeel
{
    explicit ScopedDefaultLookAndFeel (juce::LookAndFeel& look)
        : previous (&juce::LookAndFeel::getDefaultLookAndFeel())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        juce::Typeface::clearTypefaceCache();
    }

    ~ScopedDefaultLookAndFeel()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (previous);
        juce::Typeface::clearTypefaceCache();
    }

    juce::LookAndFeel* previous;
};
} // namespace zentara::test
