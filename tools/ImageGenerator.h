#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    Draws every embedded image of the editor from code, so the committed PNG
    files under resources/images can be rebuilt bit for bit.

    The generator program (tools/GenerateImages.cpp) writes them; the unit tests
    draw them again and compare the pixels with the compiled resources. Drawing
    only uses the software renderer and the faces handed in, so the result does
    not depend on installed fonts or the display.
*/
namespace zentara::images
{
/** The faces the images draw their lettering with (the embedded DejaVu files). */
struct Faces
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr bold;
    juce::Typeface::Ptr condensedBold;
};

/** One image of the set: file name, size, film-strip frame count (1 for a single
    picture) and whether it is opaque (stored without an alpha channel). */
struct ImageSpec
{
    const char* fileName;
    int width;
    int height;
    int frames;
    bool opaque;
};

/** Every image, in the order the resources are compiled. */
const std::vector<ImageSpec>& imageSpecs();

/** Draws the image of that file name into a software image of its size (an RGB
    image for the opaque background, ARGB otherwise); a null image for an unknown
    name. */
juce::Image drawImage (const juce::String& fileName, const Faces& faces);

/** The knob's rotary range, clockwise from twelve o'clock: the framework slider's
    default, which the note strips' knobs keep. */
constexpr float knobStartAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float knobEndAngle = juce::MathConstants<float>::pi * 2.8f;

/** The left edges of the twelve strip columns (C … B) and their box. */
constexpr int stripColumnX[12] = { 83, 187, 289, 394, 498, 608, 712, 817, 923, 1025, 1130, 1230 };
constexpr int stripTop = 365, stripWidth = 90, stripHeight = 510;

/** True for the notes without a sharp. */
constexpr bool isNaturalNote (int note) noexcept
{
    return ! (note == 1 || note == 3 || note == 6 || note == 8 || note == 10);
}
} // namespace zentara::images
