#pragma once

#include <cstdint>
#include <vector>

namespace zentara::test
{
/** Reads what the X server shows of a mapped window (its native handle) as 0xffRRGGBB
    pixels, rows top to bottom; false when the window or the display cannot be read.
    Under Xvfb this is the picture the window's OpenGL context presented last. */
bool grabWindowPixels (unsigned long window, int width, int height, std::vector<std::uint32_t>& pixels);
} // namespace zentara::test
