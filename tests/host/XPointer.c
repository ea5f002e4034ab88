/* Drives the pointer as a user would (XTEST) and finds pop-up windows. Kept apart
   from the framework's headers: Xlib's macros clash with its names. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

/* Opens a display connection of its own for each call and returns 0 when there is no display or no
   XTEST. The pointer moves to root-window coordinates; screen -1 means the current screen. With
   press set, button 1 goes down and comes up 20 ms later. XSync makes the server take the events
   before the connection closes. */
int zentaraClickAt (int x, int y, int press)
{
    Display* display = XOpenDisplay (NULL);
    int eventBase, errorBase, major, minor;

    if (display == NULL)
        return 0;

    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        return 0;
    }

    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);

    if (press)
    {
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, 20);
    }

    XSync (display, False);
    XCloseDisplay (display);
    return 1;
}

/* Scans the root's child windows from the top down and stops at the first one that is viewable,
   override-redirect and at least minimumHeight tall. The out parameters are written only when it
   returns 1. */
int zentaraTopmostPopUp (int minimumHeight, int* x, int* y, int* width, int* height)
{
    Display* display = XOpenDisplay (NULL);
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    int found = 0;

    if (display == NULL)
        return 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count))
    {
        /* Children come bottom to top. */
        for (int i = (int) count - 1; i >= 0 && ! found; --i)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes (display, children[i], &a)
                && a.map_state == IsViewable && a.override_redirect && a.height >= minimumHeight)
            {
                *x = a.x; *y = a.y; *width = a.width; *height = a.height;
                found = 1;
            }
        }

        if (children != NULL)
            XFree (children);
    }

    XCloseDisplay (display);
    return found;
}
