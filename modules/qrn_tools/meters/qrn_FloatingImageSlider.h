#pragma once

namespace qrn
{
namespace FilmStrip
{
/**
    A vertical fader whose only visible part is a cap image. It paints nothing
    itself: an image component carries the cap and is moved up and down over the
    fader's area as the value changes, resting on the bottom edge at the start of
    the range and touching the top edge at its end.

    When attached under a master renderer the fader moves the image component and
    a transparent mouse pass-through into its parent, takes itself out of the
    parent and stays hidden; the pass-through hands it every mouse event. The cap
    is placed through its component bounds and, while it has a master renderer,
    its OpenGL bounds as well, so it moves whether or not OpenGL is running.

    A drag (from press to release), a wheel step or a double-click reaches the
    bound parameter as one change gesture: the bound form holds its attachment's
    gesture open while the framework slider reports the drag.

    Message thread only; the cap's position reaches the render thread through the
    runtime's OpenGL bounds.
*/
class FloatingImageSlider : public CachedImageComponent<SliderUpdater::RateLimitedSlider>
{
public:
    FloatingImageSlider();
    ~FloatingImageSlider() override;

    /** The cap picture; the image component is redrawn only when the picture differs.
        Places the cap again in any case. */
    void setImage (juce::Image image);

    /** Places the cap for the current value; without force only when its row changed. */
    void setImageBounds (bool force);

    /** The cap follows every value change. */
    void initValueChangedFns() override;

    void cachedResized() override;
    void cachedMoved() override;

    /** Moves the cap and the pass-through into parent and hides the fader. */
    void addedToComponentAndRenderer (juce::Component* parent, OpenGLMasterRenderer* master) override;

    /** A drag queued for the next updater tick is applied before the release ends
        the gesture, so the whole drag lies inside it. */
    void mouseUp (const juce::MouseEvent& event) override;

    /** The framework's drag start and end (press and release, a wheel step, a
        double-click): the bound attachment's gesture is held open in between. */
    void startedDragging() override;
    void stoppedDragging() override;

    //==============================================================================
    juce::Image floatingImage;

    /** The last row given to the cap; -999 forces the next placement. */
    int lastImageY = -999;

    /** Maps the value to the cap's height; the metered gain control gives it the parameter's range. */
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f, false };

    /** Shows the cap stretched to its bounds; takes no clicks. */
    CachedImage imageComponent;

    /** Hands the mouse events at the fader's place to the fader once it is hidden. */
    MouseEventPassThrough passThrough { *this };

    bool movedToParent = false;

private:
    /** The attachment of the bound form, or nullptr. */
    APVTSAttachment* boundAttachment();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingImageSlider)
};
} // namespace FilmStrip
} // namespace qrn
