// Kept apart from the framework's headers: Xlib's macros clash with its names.
#include "XWindowGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zentara::test
{
bool grabWindowPixels (unsigned long window, int width, int height, std::vector<std::uint32_t>& pixels)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    XSync (display, False);
    auto* image = XGetImage (display, (Window) window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);
    const auto ok = image != nullptr;

    if (ok)
    {
        // Rows are stored top to bottom at index y * width + x, matching the layout grabWindow
        // reads back.
        pixels.resize ((size_t) width * (size_t) height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[(size_t) y * (size_t) width + (size_t) x] = 0xff000000u | (std::uint32_t) (XGetPixel (image, x, y) & 0xffffffu);
        XDestroyImage (image);
    }

    // The connection is closed on both paths; the image has already been freed when the read
    // succeeded.
    XCloseDisplay (display);
    return ok;
}
} // namespace zentara::test
