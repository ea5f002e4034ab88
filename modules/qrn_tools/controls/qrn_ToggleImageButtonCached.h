#pragma once

namespace qrn
{
/**
    The on/off switch of the interface: a framework toggle button drawn through
    the cached image from an on and an off bitmap, with an optional centred text
    label whose colour follows the toggle state. Without both bitmaps it draws
    with paintFn.

    Owners assign the public fields on the message thread, before the button is
    shown or followed by signalPaint (true). The drawing may run on the OpenGL
    render thread, so it never reads these fields or the framework button
    directly: every signalPaint made on the message thread copies them into a
    snapshot under a lock, and the toggle and mouse state are mirrored into
    atomics by the state-change handler, which runs on every state change,
    including toggle changes made without a notification.
*/
class ToggleImageButtonCached : public CachedImageComponent<juce::ToggleButton>
{
public:
    /** Draws the button when a bitmap is missing: (graphics, area, toggle state, button). */
    using PaintFunction = std::function<void (juce::Graphics&, juce::Rectangle<int>, bool, ToggleImageButtonCached&)>;

    /** Named "ToggleImageButtonCached " followed by name; a non-empty name is also shown as text. */
    explicit ToggleImageButtonCached (const juce::String& name = {});
    ~ToggleImageButtonCached() override;

    /** Creates the text label on first use, shows text on it and sizes it to the button. */
    void setToggleButtonText (const juce::String& newText);

    /** Draws the bitmap of the shown state, or calls paintFn. Any thread. */
    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;

    /** Places the text label in the inset rectangle. */
    void cachedResized() override;

    /** Also copies the drawing fields for the drawing thread when called on the message thread. */
    void signalPaint (bool repaintComponent) override;

    /** Recolours the text, mirrors the state for the drawing and signals a redraw.
        Run by buttonStateChanged(), so for every button-state and toggle change. */
    void handleStateChange();

    /** The tick colour (on) or disabled-tick colour (off) as last copied for drawing. */
    juce::Colour getDrawnTickColour (bool on) const noexcept;

    /** The default paintFn: filled tick colour when on, a one-pixel outline in the
        disabled-tick colour when off. */
    static void defaultPaint (juce::Graphics& g, juce::Rectangle<int> area, bool on, ToggleImageButtonCached& button);

    //==============================================================================
    juce::Image onImage;
    juce::Image offImage;
    /** Text colour when on ([0]) and off ([1]). */
    std::array<juce::Colour, 2> textColours { juce::Colour (0xffffffff), juce::Colour (0xffffffff) };
    PaintFunction paintFn;
    std::unique_ptr<LabelCached> textLabel;
    /** Per state, [0] on and [1] off: bitmap position and size corrections. */
    std::array<int, 2> imageX {}, imageY {}, imageExtraWidth {}, imageExtraHeight {};
    int textInsetY = 0;
    int textInsetX = 0;
    int textOffsetX = 0;
    int textOffsetY = 0;

protected:
    void buttonStateChanged() override;

private:
    struct DrawState
    {
        juce::Image images[2];
        PaintFunction paint;
        std::array<int, 2> x {}, y {}, extraWidth {}, extraHeight {};
    };

    void copyDrawState();

    juce::SpinLock drawStateLock;
    DrawState drawState;

    std::atomic<bool> drawnToggleOn { false };
    std::atomic<bool> drawnDown { false };
    std::atomic<bool> drawnClickingToggles { false };
    std::atomic<juce::uint32> drawnTickColour { 0xffffffff };
    std::atomic<juce::uint32> drawnDisabledTickColour { 0xffffffff };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleImageButtonCached)
};
} // namespace qrn
