#pragma once

namespace qrn
{
class Editor;
class OpenGLMasterRenderer;

/**
    The OpenGL context of one editor window, and the renderer the framework
    calls for it.

    It owns the framework context attached to the editor, the list of rendering
    targets (the roots of the editor's renderer tree, drawn in list order every
    frame) and a queue of jobs that other threads hand to the render thread;
    jobs run at the start of the next frame, before anything is drawn. It also
    keeps the scales a frame needs and two switches the editor uses: the
    blank-frame flag (frames show only black) and the rendering-enabled flag.

    Context start-up never blocks on the message thread: the framework calls
    newOpenGLContextCreated() while it holds its own render lock, and a
    blocking message-manager lock there would hang against a detach (editor
    closed or hidden during start-up). The event is therefore handed on to the
    renderer tree in the first frame that runs under the framework's abortable
    message-manager lock.

    Lock order: jobsLock, then targetsLock, then the nodes' child locks from the
    root downwards. executeOnGLThread() is never called while targetsLock is held.
*/
class WindowOpenGLContext : private juce::OpenGLRenderer
{
public:
    /** A function run once on the render thread at the start of the next frame. */
    using Job = std::function<void (juce::OpenGLContext&)>;

    WindowOpenGLContext();
    ~WindowOpenGLContext() override;

    //==============================================================================
    /** Message thread: makes master's own component the target, attaches the
        framework context to it and enables rendering. Where the display cannot give
        the context (displayOffersOpenGL() is false) nothing is attached and the
        editor is drawn in software. */
    void attachToMaster (OpenGLMasterRenderer& master);

    /** Message thread: whether a context can be attached here: on X11, the display
        offers GLX with a frame-buffer configuration matching the context's pixel
        format and gives an OpenGL 3.2 core context on it (checked once per process);
        true on other systems. */
    static bool displayOffersOpenGL();

    /** True once attachToMaster() has attached the framework context (the editor draws
        with OpenGL from the context's first frame on); false for an editor drawn in
        software. The framework's isAttached() only turns true once its native context exists. */
    bool usesOpenGL() const noexcept            { return openGLContext.getTargetComponent() != nullptr; }

    /** Message thread: stops rendering for good: disables it, stops the display-scale
        poll, detaches the framework context (which sends the closing event) and
        clears the context's renderer. */
    void shutDown();

    /** Any thread: queues a job for the start of the next frame. Jobs run in order
        of submission, once each, while rendering is enabled; the function must not
        be empty and must not queue another job. */
    void executeOnGLThread (Job&& job);

    /** Any thread: something waits for the next frame (a redraw, a job). The editor's
        keep-alive draws a frame only then, so an editor in which nothing changes
        costs no drawing at all. */
    void requestFrame() noexcept                { frameRequested = true; }

    /** Takes the pending frame request; true when a frame is wanted. */
    bool takeFrameRequest() noexcept            { return frameRequested.exchange (false); }

    /** Any thread: a component was signalled off the message thread. No window context
        is touched (the signalling component's may be going away on the message thread
        at this moment); a process-wide counter changes, and each editor's keep-alive,
        on the message thread, turns that into a frame request of its own. */
    static void requestFrameFromAnyThread() noexcept
    {
        offThreadFrameRequests.fetch_add (1, std::memory_order_release);
    }

    /** Message thread: true when requestFrameFromAnyThread() was called since this
        context last asked. */
    bool takeOffThreadFrameRequest() noexcept;

    /** True on the message thread, and on a thread that holds the message-manager lock
        (the message thread is then paused): there a window context cannot be destroyed
        while it is used. */
    static bool mayUseWindowContexts() noexcept;

    /** Message thread: node has just been attached to this context's master. Once the
        context has handed its creation event to the renderer tree, a node attached
        later misses it; such a node gets the event on its own at the next frame that
        may send it (one that holds the message-manager lock). */
    void nodeAttached (OpenGLSubRenderer* node);

    /** Message thread: node is detached (or destroyed) and must not get a creation event. */
    void nodeDetached (OpenGLSubRenderer* node);

    /** Message thread: appends target to the rendering targets unless it is listed. */
    void addRenderingTarget (OpenGLSubRenderer* target);

    /** Message thread: takes target off the target list (waiting for a frame that is
        drawing), nothing more; no effect when it is not listed. */
    void eraseRenderingTarget (OpenGLSubRenderer* target);

    /** Message thread: unregisters target at once (waiting for a frame that is
        drawing), detaches it from its master, and has its OpenGL resources released
        on the render thread (at once when no native context exists). A null
        pointer or a target that is not listed changes nothing in the list. */
    void removeRenderingTarget (OpenGLSubRenderer* target);

    /** Moves target to the end of the target list (drawn last, on top). */
    void moveTargetToEnd (OpenGLSubRenderer* target);

    /** A copy of the target list, taken under targetsLock. */
    std::vector<OpenGLSubRenderer*> getRenderingTargets() const;

    /** The area of component in frame pixels (origin at the bottom left of the
        target component, physical pixels). A non-empty area is taken as the
        component's bounds in its parent; an empty one means the component's
        whole bounds. */
    juce::Rectangle<int> getComponentClippingBoundsRelativeToGLRenderingTarget (juce::Component* component,
                                                                                juce::Rectangle<int> area) const;

    /** Frame pixels per desktop unit. The framework's rendering scale is that figure,
        except where it measures the framebuffer against the target's untransformed size
        (Windows, per-monitor DPI aware): there it also holds the target's own transform
        (the host's scale, put on the editor), which the desktop coordinates the clip
        rectangles are made of hold already, so it is divided out, not counted twice. */
    static float toFrameScale (float renderingScale, float targetTransformScale, bool renderingScaleIncludesTargetTransform) noexcept;

    /** toFrameScale() with this context's current figures. */
    float getFrameScale() const noexcept;

    /** Message thread: measures how much the target's transforms (its own and its
        parents', up to its window) scale it, as the framework does for its rendering scale. */
    float measureTargetTransformScale() const;

    /** Message thread: stores measureTargetTransformScale() for the render thread. */
    void updateTargetTransformScale();

    /** The conversion behind getComponentClippingBoundsRelativeToGLRenderingTarget:
        a desktop area, relative to the target's desktop origin, scaled by scale and
        flipped so that 0 is the bottom of a target of height targetHeight. Each
        coordinate is rounded to the nearest integer, ties to even. */
    static juce::Rectangle<int> toFrameCoordinates (juce::Rectangle<int> areaOnDesktop,
                                                    juce::Point<int> targetOrigin,
                                                    int targetHeight,
                                                    float scale);

    /** Message thread: sets displayScale from the display under the editor. */
    void updateDisplayScale();

    /** The display whose area holds point, else the one whose centre is nearest
        (a later display winning a tie); nullptr when there is none. */
    static const juce::Displays::Display* findDisplayFor (const juce::Array<juce::Displays::Display>& displays,
                                                           juce::Point<int> point);

    /** Whether two scales count as equal: exact when either is infinite, else a
        difference of at most the smallest normal float or at most the float
        epsilon times the larger magnitude. */
    static bool scalesAreEqual (float a, float b) noexcept;

    /** Whether frames must be cleared to black before drawing on this system.
        macOS: unless the major version is 11. Linux: always, since the back
        buffer is undefined after a swap and the targets only cover their own
        areas. Windows: never. */
    static bool shouldClearBeforeRender (juce::SystemStats::OperatingSystemType type,
                                         const juce::String& operatingSystemName);

    //==============================================================================
    /** The framework context; its renderer is this object. */
    juce::OpenGLContext openGLContext;

    /** The component the context draws (the editor). Set before attaching. */
    juce::Component* targetComponent = nullptr;

    /** targetComponent as an editor; set by attachToMaster(). */
    Editor* targetEditor = nullptr;

    /** Scale of the display showing the editor. */
    std::atomic<float> displayScale { 1.0f };

    /** The framework context's rendering scale, copied at the start of every frame. */
    std::atomic<float> renderScale { 1.0f };

    /** Component units to editor pixels: the editor's zoom times the host's scale. */
    std::atomic<float> scaleFactor { 1.0f };

    /** How much the target's transforms scale it in its window (the host's scale). */
    std::atomic<float> targetTransformScale { 1.0f };

    /** Whether the framework's rendering scale holds the target's transform on this
        system (see toFrameScale()); a member so that tests can take the other side. */
   #if JUCE_WINDOWS && JUCE_WIN_PER_MONITOR_DPI_AWARE
    bool renderScaleIncludesTargetTransform = true;
   #else
    bool renderScaleIncludesTargetTransform = false;
   #endif

    /** Every frame starts by clearing to black. */
    std::atomic<bool> clearBeforeRender { false };

    /** While set, frames show only black. */
    std::atomic<bool> blankFrame { false };

    /** False until attached; false again once the editor shuts down. */
    std::atomic<bool> renderingEnabled { false };

    /** The viewport saved before each target is drawn; render thread only. */
    GLint savedViewport[4] {};

    /** Guards renderingTargets. Held by the render thread for a frame's whole target pass. */
    juce::CriticalSection targetsLock;

    /** The roots of the renderer tree in drawing order; no pointer is listed twice. */
    std::vector<OpenGLSubRenderer*> renderingTargets;

    /** Guards glThreadJobs. Held by the render thread for a frame's whole job pass. */
    juce::CriticalSection jobsLock;

    /** Jobs waiting for the next frame. */
    std::vector<Job> glThreadJobs;

private:
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    bool forwardContextCreated();
    void forwardContextCreatedToLateNodes();
    bool hasLateAncestor (OpenGLSubRenderer* node) const;
    void pollDisplayScale();
    static void clearToBlack();

    float lastRenderScale = 1.0f;
    std::atomic<bool> contextCreationPending { false };
    std::atomic<bool> frameRequested { true };

    static inline std::atomic<uint32_t> offThreadFrameRequests { 0 };
    uint32_t offThreadFrameRequestsSeen = 0;

    // Nodes attached after the tree got the creation event; lateNodesLock is a leaf lock.
    juce::SpinLock lateNodesLock;
    bool treeHasContext = false;
    std::vector<OpenGLSubRenderer*> lateNodes, lateNodesForwarding;
    std::atomic<bool> lateNodesPending { false };
    TimerAction displayScalePoll;

    JUCE_DECLARE_NON_COPYABLE (WindowOpenGLContext)
};
} // namespace qrn
