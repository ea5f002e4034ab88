#pragma once

// Kept free of the framework's and of Xlib's headers: it is included on both sides.

namespace qrn::displaycheck
{
/** The frame buffer the window context asks for, in bits. */
struct FrameBufferRequest
{
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 16, stencil = 0;
};

/** X11: whether the display named by DISPLAY offers GLX with a double-buffered RGBA
    frame-buffer configuration of at least the requested sizes, and gives an OpenGL
    core context of the requested version on it (created and destroyed at once on a
    connection of its own). False when no display opens. Message thread; the caller
    keeps the answer (the question costs a round trip and a context creation). */
bool x11DisplayOffersOpenGL (const FrameBufferRequest& request, int majorVersion, int minorVersion);
} // namespace qrn::displaycheck
