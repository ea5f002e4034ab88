#pragma once

namespace qrn
{
namespace FilmStrip
{
/**
    A clip light: reads one channel's level tap and shows one frame of a film
    strip: clear (frame for 0), held (a clip happened since the last reset; 0.5)
    or clipping (the newest level is at or above full scale; 1.0). The held state
    stays until a mouse press resets the light.

    When attached under a master renderer the light moves its film-strip painter
    into its own parent, where the painter is drawn at the light's place, hides
    itself and leaves a transparent mouse pass-through there.

    Message thread; the state and the latch are atomics written by exchange, and
    the painter's frame reaches the render thread through the painter's atomics.
*/
class PeakIndicator : public CachedImageComponent<juce::Component>
{
public:
    enum State
    {
        clear = 0,
        held = 1,
        clipping = 2
    };

    PeakIndicator();
    ~PeakIndicator() override;

    /** Reads the given tap from now on; the previous reader is detached afterwards. */
    void setTapToRead (GainTap<float>& tap);

    /** The tap's report: clipping at or above 1.0, else held while latched, else
        clear; the painter is told only about changes of state. A non-finite level
        counts as silence. */
    void levelReported (float level);

    /** Passes the strip and its frame count to the painter; neither the frame nor
        a redraw is asked for. */
    void setImage (juce::Image strip, int numberOfFrames);

    /** Attaches the light, then moves its painter and a mouse pass-through into parent. */
    void addCachedAndMakeVisible (juce::Component* parent, OpenGLMasterRenderer* master, bool shouldBeVisible) override;

    /** The painter and the pass-through follow the light's bounds. */
    void cachedResized() override;

    /** Resets the latch and shows clear. */
    void mouseDown (const juce::MouseEvent& event) override;

    //==============================================================================
    std::atomic<bool> clipLatched { false };
    std::atomic<int> clipState { clear };
    std::unique_ptr<GainTap<float>::Reader> reader;
    Painter painter;
    MouseEventPassThrough passThrough { *this };
    bool movedToParent = false;

private:
    void showState (int state);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakIndicator)
};
} // namespace FilmStrip
} // namespace qrn
