#pragma once

#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "Typefaces.h"

#include <cmath>
#include <optional>

namespace zentara::test::display
{
/** The editor's size of the display. */
constexpr int width = 1240;
constexpr int height = 245;

/** Where the display's grid puts a frequency: 10 Hz at the left edge, 20 kHz at the right. */
inline double xOf (double frequency, double w = width)
{
    return w * std::log2 (frequency / 10.0) / std::log2 (2000.0);
}

/** Where the display's grid puts a linear gain: +12 dB at the top, silence at the bottom. */
inline double yOf (double gain, double h = height)
{
    return h - std::cbrt (gain / std::pow (10.0, 12.0 / 20.0)) * h;
}

/** The gain in dB that a y on the display stands for. */
inline double decibelsAt (double y, double h = height)
{
    const auto cubeRoot = (h - y) / h;
    return 12.0 + 20.0 * std::log10 (cubeRoot * cubeRoot * cubeRoot);
}

/** The C of an octave with A4 at the tuning. */
inline double octaveC (int octave, double tuning = 440.0)
{
    return tuning * std::pow (2.0, (12.0 * octave - 57.0) / 12.0);
}

/** The whole display drawn through the software path into a fresh image of its size. */
inline juce::Image paint (BufferAnalyzer& analyzer)
{
    juce::Image image (juce::Image::ARGB, analyzer.getWidth(), analyzer.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    analyzer.cachedImagePaint (g, image.getBounds());
    return image;
}

/** The y of the white equaliser curve in one column (the centre of its bright pixels), if any. */
inline std::optional<double> curveY (const juce::Image& image, int x)
{
    double weightedRows = 0.0, weights = 0.0;

    // The bottom rows hold the outlines of empty spectra.
    for (int y = 0; y < image.getHeight() - 2; ++y)
    {
        const auto c = image.getPixelAt (x, y);
        const auto darkest = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());

        // Only the curve is drawn this bright in all three channels.
        if (darkest >= 0xa0)
        {
            weightedRows += (double) darkest * y;
            weights += darkest;
        }
    }

    if (weights <= 0.0)
        return std::nullopt;

    return weightedRows / weights + 0.5;
}

/** Whether two colours differ by more than the tolerance in any channel. */
inline bool differs (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) > tolerance
        || std::abs (a.getGreen() - b.getGreen()) > tolerance
        || std::abs (a.getBlue() - b.getBlue()) > tolerance;
}

/** Pixels of area whose colour differs from a label of the given text and colour
    drawn there in the display's face on the image's own background (taken, row by
    row, from the column just left of the area, which the grid keeps free).
    Only the part of area inside the image is compared. -1 when the text draws no ink.
*/
inline int labelMismatches (const juce::Image& image, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour)
{
    juce::Image reference (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    const auto backgroundX = juce::jmax (0, area.getX() - 1);

    {
        juce::Graphics g (reference);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            g.setColour (image.getPixelAt (backgroundX, juce::jlimit (0, image.getHeight() - 1, area.getY() + y)));
            g.fillRect (0, y, area.getWidth(), 1);
        }
    }

    const auto background = reference.createCopy();

    {
        juce::Graphics g (reference);
        g.setColour (colour);
        g.setFont (myriadRegularFont.withHeight (10.0f));
        g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, (float) area.getWidth(), (float) area.getHeight()),
                    juce::Justification::left, true);
    }

    const auto compared = area.getIntersection (image.getBounds());
    int ink = 0, mismatches = 0;

    for (int y = compared.getY(); y < compared.getBottom(); ++y)
    {
        for (int x = compared.getX(); x < compared.getRight(); ++x)
        {
            const auto expected = reference.getPixelAt (x - area.getX(), y - area.getY());
            ink += differs (expected, background.getPixelAt (x - area.getX(), y - area.getY()), 24) ? 1 : 0;
            mismatches += differs (expected, image.getPixelAt (x, y), 24) ? 1 : 0;
        }
    }

    return ink == 0 ? -1 : mismatches;
}

/** A mouse event at an integer position of the component. */
inline juce::MouseEvent mouseAt (juce::Component& component, int x, int y = 100, bool buttonDown = false)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position ((float) x, (float) y);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}

/** The plug-in's processor prepared as a host prepares it, with its display at the editor's size. */
class ProcessorWithDisplay
{
public:
    explicit ProcessorWithDisplay (double rate = 44100.0, int blockSize = 512)
        : sampleRate (rate), block (2, blockSize)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        analyzer().setSize (width, height);
    }

    BufferAnalyzer& analyzer() { return processor.analyzer; }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Switches band i on with a gain in dB and a Q. */
    void boostBand (int index, float gainDb, float q = 2.0f)
    {
        const auto suffix = getNoteSuffix (index);
        set (filterQID + suffix, q);
        set (filterGainID + suffix, gainDb);
        set (filterEnableID + suffix, 1.0f);
    }

    /** Host blocks of silence: enough for every band (three steps) and the solo band-pass
        (ten) to arrive and publish their coefficients. */
    void processBlocks (int count = 16)
    {
        juce::MidiBuffer midi;

        for (int i = 0; i < count; ++i)
        {
            block.clear();
            processor.processBlock (block, midi);
        }
    }

    ZuboAudioProcessor processor;
    double sampleRate;
    juce::AudioBuffer<float> block;
};
} // namespace zentara::test::display
