/* Asks the X server which extensions it offers. Kept apart from the framework's
   headers: Xlib's macros clash with its names. */
#include <X11/Xlib.h>

/* 1 when the display named by DISPLAY offers GLX, 0 when it does not, -1 when it
   cannot be opened. */
int zentaraDisplayHasGLX (void)
{
    Display* display = XOpenDisplay (NULL);
    int opcode = 0, firstEvent = 0, firstError = 0, found;

    if (display == NULL)
        return -1;

    found = XQueryExtension (display, "GLX", &opcode, &firstEvent, &firstError) ? 1 : 0;
    XCloseDisplay (display);
    return found;
}
