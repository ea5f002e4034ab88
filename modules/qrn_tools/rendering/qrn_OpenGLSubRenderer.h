#pragma once

namespace qrn
{
class OpenGLMasterRenderer;
class WindowOpenGLContext;

/**
    One node of an editor's OpenGL renderer tree; every cached-image component
    is one.

    The tree mirrors the component tree: a node that holds cached children
    lists their nodes (addChildOpenGLSubRenderer). A node without a parent
    node is a rendering target of the window context, which draws each target
    every frame; each node draws its visible children in list order, so a later
    entry is drawn over an earlier one.

    Structure changes happen on the message thread; drawing and the creation and
    release of textures on the OpenGL render thread. The render thread only tries
    a node's childLock and leaves a busy subtree out of that frame.
*/
class OpenGLSubRenderer : public juce::OpenGLRenderer,
                          public OpenGLContextClipper
{
public:
    OpenGLSubRenderer() = default;

    /** Leaves the renderer tree (see removeFromRenderTree()). */
    ~OpenGLSubRenderer() override;

    //==============================================================================
    /** Render thread: makes a fresh texture and forwards the event to the children. */
    void newOpenGLContextCreated() override;

    /** Render thread: draws this node; nothing here, the cached component draws. */
    void renderOpenGL() override {}

    /** Releases the texture and forwards the event to the children. */
    void openGLContextClosing() override;

    /** Called once setMasterRenderer() has attached this node. */
    virtual void masterRendererSet() {}

    /** Called once clearMasterRenderer() has detached this node. */
    virtual void masterRendererRemoved() {}

    /** The window context's size or position changed. */
    virtual void contextResized() {}

    /** Asks for a redraw (the cached component implements it). */
    virtual void signalPaint (bool repaintComponent) { juce::ignoreUnused (repaintComponent); }

    /** Switches between the OpenGL and the software path (the cached component implements it). */
    virtual void setUseOpenGL (bool useGL) { juce::ignoreUnused (useGL); }

    /** Recomputes the clip rectangles (the cached component implements it). */
    virtual void calculateContextClipBounds() {}

    /** The openGLVisible flag changed. */
    virtual void openGLVisibilityChanged (bool isNowVisible) { juce::ignoreUnused (isNowVisible); }

    //==============================================================================
    /** Message thread: makes child a child of this node; a child added twice is listed once. */
    void addChildOpenGLSubRenderer (OpenGLSubRenderer* child);

    /** Message thread: attaches this node, and every descendant that is not itself a
        cached-image component, to master; with registerAsTarget this node also
        becomes a rendering target of master's window context. */
    void setMasterRenderer (OpenGLMasterRenderer* master, bool registerAsTarget);

    /** Detaches this node and all its descendants from their master; a rendering
        target also leaves the target list. */
    void clearMasterRenderer();

    /** Render thread: draws the visible children and their subtrees. */
    void renderOpenGLChildren();

    /** Message thread: takes this node out of the tree for good: its texture goes
        to the render thread for release, it leaves the target list and its
        parent's list, its descendants are detached from the master, and weak
        references to it read empty. After this no thread reaches the node.
        Safe to call more than once; classes that draw call it first thing in
        their destructor, before anything a frame might use is destroyed. */
    virtual void removeFromRenderTree();

    /** Moves child to the end of this node's child list (drawn last, on top). */
    void moveChildToEnd (OpenGLSubRenderer* child);

    /** A copy of the child list, taken under childLock. */
    std::vector<OpenGLSubRenderer*> getChildRenderers() const;

    /** The master this node is attached to, or nullptr. */
    OpenGLMasterRenderer* getMasterRenderer() const noexcept   { return masterRenderer.load(); }

    /** The window context of the master, or nullptr when detached. */
    WindowOpenGLContext* getWindowContext() const noexcept     { return windowContext.load(); }

    /** The node whose child list holds this node, or nullptr for a target. */
    OpenGLSubRenderer* getParentRenderer() const noexcept      { return parentRenderer.load(); }

    //==============================================================================
    /** True when the node is to be drawn; written on the message thread, read every frame. */
    std::atomic<bool> openGLVisible { true };

    /** While set the node's own drawing is skipped but its children are drawn. */
    std::atomic<bool> openGLBlocked { false };

    /** The node has had the creation event of the current OpenGL context (and no
        closing event since). */
    std::atomic<bool> contextCreated { false };

    /** Guards children. Non-recursive; locks are taken from the root downwards. */
    mutable juce::SpinLock childLock;

    /** Child nodes in drawing order, not owned. */
    std::vector<OpenGLSubRenderer*> children;

    /** The node's texture; exists only while an OpenGL context exists. */
    std::unique_ptr<juce::OpenGLTexture> texture;

protected:
    std::atomic<OpenGLMasterRenderer*> masterRenderer { nullptr };
    std::atomic<OpenGLSubRenderer*> parentRenderer { nullptr };
    std::atomic<WindowOpenGLContext*> windowContext { nullptr };

private:
    void detachFromMaster();

    JUCE_DECLARE_WEAK_REFERENCEABLE (OpenGLSubRenderer)
    JUCE_DECLARE_NON_COPYABLE (OpenGLSubRenderer)
};
} // namespace qrn
