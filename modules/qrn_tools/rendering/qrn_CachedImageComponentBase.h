#pragma once

namespace qrn
{
/**
    The part of a cached-image component that is independent of its framework
    component type: a renderer-tree node with bounds, plus the three operations
    the runtime calls on any cached component.
*/
class CachedImageComponentBase : public OpenGLSubRenderer,
                                 public OpenGLBoundsHolder
{
public:
    CachedImageComponentBase() = default;

    /** Adds the component to parent, sets its visibility and attaches it to master. */
    virtual void addCachedAndMakeVisible (juce::Component* parent, OpenGLMasterRenderer* master, bool shouldBeVisible) = 0;

    /** Brings the component to the front, in the framework and in the OpenGL drawing order. */
    virtual void toFrontCached() = 0;

    /** Under OpenGL, paints the component straight into every frame. */
    virtual void setContinuousRendering (bool shouldRenderContinuously) = 0;
};
} // namespace qrn
