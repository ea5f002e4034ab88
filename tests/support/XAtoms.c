/* Xvfb runs without a window manager, so the atoms the framework names when it
   creates a window may not exist yet; X then answers BadAtom and Xlib's default
   handler ends a program that is not a framework application. Interning them
   first avoids that. The connection stays open for the program's life: when its
   last client leaves, Xvfb resets and forgets the atoms again.
   The framework only turns on Xlib's thread support for standalone apps; the
   test programs share their connection between the message and render threads,
   so they turn it on here, before any display is opened.
   Hosts install an X error handler of their own and the framework installs one
   only in standalone apps; Xlib's default handler would end the test program on
   a harmless asynchronous error, such as a BadWindow for a pop-up or alert window
   the framework has just destroyed. The test programs report and go on, as a
   host does.
   Kept apart from any framework header. */
#include <X11/Xlib.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

static int zentaraReportXError (Display* display, XErrorEvent* event)
{
    char text[128] = { 0 };
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    fprintf (stderr, "X error ignored: %s (request %d, resource 0x%lx)\n",
             text, (int) event->request_code, (unsigned long) event->resourceid);
    return 0;
}

static Display* display = NULL;

int zentaraPrepareXDisplay (void)
{
    static const char* const names[] = {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE",
        "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_WM_NAME", "_NET_WM_PID",
        "_NET_WM_ICON", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_TOOLTIP",
        "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS", "_NET_SUPPORTED",
        "_MOTIF_WM_HINTS", "UTF8_STRING", "CLIPBOARD", "TARGETS", "XdndAware", "XdndEnter",
        "XdndLeave", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndSelection",
        "XdndTypeList", "XdndActionList", "XdndActionDescription", "XdndActionCopy",
        "XdndActionPrivate", "_NET_WM_WINDOW_OPACITY", "_NET_WM_BYPASS_COMPOSITOR",
        "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_XEMBED", "_XEMBED_INFO",
        "JUCEWindowID", "text/uri-list", "text/plain;charset=utf-8", "STRING", "ATOM_PAIR"
    };

    if (display != NULL)
        return 1;

    XInitThreads();
    XSetErrorHandler (zentaraReportXError);
    display = XOpenDisplay (NULL);
    if (display == NULL)
        return 0;

    for (size_t i = 0; i < sizeof (names) / sizeof (names[0]); ++i)
        XInternAtom (display, names[i], False);

    XSync (display, False);
    return 1;
}

/* Sends the window a client message it ignores. The framework's event loop wakes only
   when its connection's socket has data, yet Xlib reads every waiting event into its
   own queue whenever the framework looks for one kind of event (as it does for its
   shared-memory paint completions), so an expose or configure event can sit in that
   queue unhandled until the next event arrives. This message is that next event: once
   the framework has handled it, everything the server sent before it has been handled
   too. */
int zentaraWakeWindow (unsigned long window)
{
    XEvent event;

    if (display == NULL || window == 0)
        return 0;

    memset (&event, 0, sizeof (event));
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    event.xclient.message_type = XInternAtom (display, "ZENTARA_TEST_WAKE", False);
    event.xclient.format = 32;

    if (XSendEvent (display, (Window) window, False, NoEventMask, &event) == 0)
        return 0;

    XSync (display, False);
    return 1;
}
