#pragma once

namespace qrn
{
/**
    A small handle dragged inside a rectangular area to set one or two
    parameters at once, in the manner of an XY pad's puck: its horizontal
    position within the area stands for one normalised value, its vertical
    position (upwards) for another. Each axis is bound to a parameter through an
    attachment; a hidden parameter-bound slider takes the mouse wheel. Painting
    is delegated to `paintFunction`; hover, clicks, double clicks and drags are
    reported through the other function objects.

    Mouse positions are taken in the drag area's coordinates, whatever the
    control's own placement (the handle's component moves with it when drawn
    in software). Without a drag area, or with an empty one, the control does
    not move: nothing is divided by its size.

    The owner sets everything up after construction (handle size, drag area,
    axes, wheel slider, function objects); message thread only, apart from
    cachedImagePaint, which runs wherever the runtime paints.
*/
class DraggableControl : public CachedImageComponent<juce::Component, false, int>,
                         public juce::ComponentListener,
                         public juce::SettableTooltipClient
{
public:
    /** One axis: its attachment, the range its normalised position maps into,
        and its state. */
    struct DragAxis
    {
        std::unique_ptr<ParameterAttachment> attachment;
        juce::NormalisableRange<float> range;
        std::atomic<float> value { 0.5f };
        bool active = false;
        bool locked = false;

        /** Clamps v to 0 … 1; with an attachment, stores it and hands the
            mapped value to the attachment. Without one nothing changes. */
        void setNormalisedValue (float v);
    };

    DraggableControl();
    ~DraggableControl() override;

    /** Horizontal: area width × the x value (centre without an x attachment);
        vertical: (1 - the y value) × area height (centre without a y attachment). */
    float getAxisPosition (bool horizontal) const;

    /** Moves the handle to the values. */
    void updatePosition();

    /** The pop-up text: both attachments' texts, trimmed. */
    void updatePopUpText();

    /** updatePosition, a full redraw, updatePopUpText. */
    void refresh();

    void setHovered (bool shouldBeHovered);

    // Runtime hooks
    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;
    void cachedResized() override;
    void cachedMoved() override;
    void cachedVisibilityChanged() override;
    void masterRendererSet() override;

    // Framework component
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;

    //==============================================================================
    bool paintingDisabled = false;
    std::function<void (juce::Graphics&, juce::Rectangle<int> bounds, juce::Point<int> centre,
                        bool xActive, bool yActive, float styleValue, bool enabled)> paintFunction;
    std::function<void (const juce::MouseEvent&)> onMouseMove;
    std::function<void()> onDrag;
    std::function<void (bool enabled)> onLeftMouseDown;
    std::function<void (bool enabled, const juce::MouseEvent&)> onRightMouseDown;
    std::function<void (bool enabled)> onDoubleClick;
    std::function<void (bool hovered)> onHoverChanged;

    /** The area whose width and height span the two ranges (x from its left
        edge, y from its bottom edge); not owned. */
    juce::Component* dragArea = nullptr;

    bool hovered = false, constrainStarted = false, directionChosen = false, constrainHorizontal = false;
    float styleValue = 0.0f;
    float wheelSensitivity = 1.0f;
    bool updatesMouseCursor = false;
    bool outsideArea = false;
    int handleWidth = 10, handleHeight = 10;
    juce::Point<float> constrainOrigin, grabOffset;
    juce::Rectangle<int> lastPaintArea;
    DelayedActions delayedActions;
    std::unique_ptr<DragAxis> xAxis, yAxis;
    std::unique_ptr<APVTSComponent<SliderUpdater::RateLimitedSlider>> wheelSlider;

private:
    /** The area's size, or nothing when there is no area or it is empty. */
    std::optional<juce::Point<float>> getAreaSize() const;

    /** The event's position in the drag area's coordinates. */
    juce::Point<float> positionInArea (const juce::MouseEvent& e) const;

    bool anyAxisActive() const;
    void updateCursor();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableControl)
};
} // namespace qrn
