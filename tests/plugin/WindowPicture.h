#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentara::test
{
/** The window as the X server shows it (after the last presented frame), or a null
    image when it is not on screen or cannot be read. */
juce::Image grabWindow (juce::Component& window);

/** Writes a PNG into the build folder (given by ctest, else the one above the
    test program); returns the file. */
juce::File savePicture (const juce::Image& image, const juce::String& name);
} // namespace zentara::test
