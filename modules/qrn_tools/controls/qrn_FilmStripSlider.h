#pragma once

namespace qrn
{
namespace FilmStrip
{
/**
    A knob drawn from a film strip: a rate-limited rotary slider whose own
    drawing is blocked and whose painter child shows the frame matching its
    value. The frame is recomputed on every value change and a redraw is asked
    for only when the frame index changes.

    Once the runtime has attached the knob to a parent and a master renderer, the
    blocked widget's dummy painter is taken out and only `painter` draws.
    Message thread, apart from the painter's drawing.
*/
class Slider : public DummyBlockedJUCEComponent<SliderUpdater::RateLimitedSlider>
{
public:
    Slider();
    ~Slider() override;

    /** Gives the painter the strip and its frame count, recomputes the frame and
        always asks for a redraw. */
    void setImage (juce::Image strip, int numberOfFrames);

    /** Hands the value's proportion of the range (kept within 0 ... 1) to the
        painter; returns whether the frame changed. */
    bool updateFrame();

    /** Appends the frame follower to the value-changed functions, then calls every
        function of the list once, in order. */
    void initValueChangedFns() override;

    /** The tooltip of the slider and of its mouse pass-through. */
    void setTooltip (const juce::String& newTooltip) override;

    /** The pass-through takes clicks exactly while the knob is enabled; no redraw. */
    void enablementChanged() override;

    /** Every redraw request of the knob redraws the painter. */
    void paintSignaled() override;

    void dummyResized() override;
    void dummyAddedToComponentAndRenderer (juce::Component* parent, OpenGLMasterRenderer* master) override;

    /** Draws the knob. */
    Painter painter;

    /** Set once the knob has been attached to a parent and a master renderer. */
    bool addedToRenderer = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slider)
};
} // namespace FilmStrip
} // namespace qrn
