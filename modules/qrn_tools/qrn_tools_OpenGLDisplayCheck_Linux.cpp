// The X11 side of the window context's start-up check. Kept apart from the framework's
// headers: Xlib's and GLX's macros clash with its names.

#include "rendering/qrn_OpenGLDisplayCheck.h"

#include <X11/Xlib.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include <atomic>

namespace qrn::displaycheck
{
namespace
{
std::atomic<int> errorsSeen { 0 };
std::atomic<Display*> checkedDisplay { nullptr };
std::atomic<XErrorHandler> previousHandler { nullptr };

// Installed only while the check runs. A failed context creation may answer with an X
// error, and Xlib's default handler would end the whole host process. Errors of other
// connections (the framework's, the host's) go on to the handler that was there.
int countError (Display* display, XErrorEvent* event)
{
    if (display == checkedDisplay.load())
    {
        ++errorsSeen;
        return 0;
    }

    if (auto* previous = previousHandler.load())
        return previous (display, event);

    return 0;
}

bool createsCoreContext (Display* display, GLXFBConfig config, int majorVersion, int minorVersion)
{
    const auto createWithAttributes = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC> (
        glXGetProcAddressARB (reinterpret_cast<const GLubyte*> ("glXCreateContextAttribsARB")));

    if (createWithAttributes == nullptr)
        return false;

    const int attributes[] = { GLX_CONTEXT_MAJOR_VERSION_ARB, majorVersion,
                               GLX_CONTEXT_MINOR_VERSION_ARB, minorVersion,
                               GLX_CONTEXT_PROFILE_MASK_ARB,  GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                               None };

    auto* context = createWithAttributes (display, config, nullptr, True, attributes);
    XSync (display, False);

    if (context == nullptr)
        return false;

    glXDestroyContext (display, context);
    XSync (display, False);
    return true;
}
} // namespace

bool x11DisplayOffersOpenGL (const FrameBufferRequest& request, int majorVersion, int minorVersion)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    errorsSeen = 0;
    checkedDisplay = display;
    previousHandler = XSetErrorHandler (countError);

    auto offered = false;
    int errorBase = 0, eventBase = 0, glxMajor = 0, glxMinor = 0;

    // Frame-buffer configurations came with GLX 1.3.
    if (glXQueryExtension (display, &errorBase, &eventBase)
        && glXQueryVersion (display, &glxMajor, &glxMinor)
        && (glxMajor > 1 || (glxMajor == 1 && glxMinor >= 3)))
    {
        const int attributes[] = { GLX_RENDER_TYPE,   GLX_RGBA_BIT,
                                   GLX_DOUBLEBUFFER,  True,
                                   GLX_RED_SIZE,      request.red,
                                   GLX_GREEN_SIZE,    request.green,
                                   GLX_BLUE_SIZE,     request.blue,
                                   GLX_ALPHA_SIZE,    request.alpha,
                                   GLX_DEPTH_SIZE,    request.depth,
                                   GLX_STENCIL_SIZE,  request.stencil,
                                   None };

        int count = 0;
        auto* configs = glXChooseFBConfig (display, DefaultScreen (display), attributes, &count);

        if (configs != nullptr)
        {
            offered = count > 0 && createsCoreContext (display, configs[0], majorVersion, minorVersion);
            XFree (configs);
        }
    }

    XSync (display, False);
    offered = offered && errorsSeen.load() == 0;
    XSetErrorHandler (previousHandler.load());
    checkedDisplay = nullptr;
    XCloseDisplay (display);
    return offered;
}
} // namespace qrn::displaycheck
