/*
 * Turns mouse drags within a separate drag area into one or two normalised parameter values and
 * moves a small handle to match. Mouse entry decides which axes are active: an axis is active when
 * it has an attachment and is not locked. Mouse down stores where the pointer grabbed the handle,
 * and each drag turns that offset position into values through DragAxis::setNormalisedValue. Every
 * resize, move or visibility change goes through refresh, which places the handle from the stored
 * values, so the stored values, not the pointer, are where the handle's position comes from. The
 * mouse wheel goes to a separate slider bound to a parameter.
 */
namespace qrn
{
void DraggableControl::DragAxis::setNormalisedValue (float v)
{
    // Clamping comes before the attachment check, so a stored value is always within 0 … 1. The
    // attachment receives the value mapped through the range: a linear 20 … 20000 range turns 0.5
    // into 10010.
    v = juce::jlimit (0.0f, 1.0f, v);

    if (attachment == nullptr)
        return;

    value.exchange (v);
    attachment->setValueFromAttached (range.convertFrom0to1 (v));
}

DraggableControl::DraggableControl()
    : xAxis (std::make_unique<DragAxis>()),
      yAxis (std::make_unique<DragAxis>())
{
}

DraggableControl::~DraggableControl()
{
    // Released in the body, before delayedActions and the other members are destroyed.
    wheelSlider.reset();
    yAxis.reset();
    xAxis.reset();
}

std::optional<juce::Point<float>> DraggableControl::getAreaSize() const
{
    // No area, or one of no size, gives no positions to divide by.
    if (dragArea == nullptr || dragArea->getWidth() <= 0 || dragArea->getHeight() <= 0)
        return std::nullopt;

    return juce::Point<float> ((float) dragArea->getWidth(), (float) dragArea->getHeight());
}

juce::Point<float> DraggableControl::positionInArea (const juce::MouseEvent& e) const
{
    return dragArea != nullptr ? e.getEventRelativeTo (dragArea).position : e.position;
}

float DraggableControl::getAxisPosition (bool horizontal) const
{
    // Without a drag area both sizes are 0, so every position collapses to 0.
    const auto width = dragArea != nullptr ? (float) dragArea->getWidth() : 0.0f;
    const auto height = dragArea != nullptr ? (float) dragArea->getHeight() : 0.0f;

    if (horizontal)
        return xAxis->attachment != nullptr ? width * xAxis->value.load() : width * 0.5f;

    // The y value counts upwards, so it is flipped: in an area 100 high, a y value of 0.75 is 25
    // from the top.
    return yAxis->attachment != nullptr ? (1.0f - yAxis->value.load()) * height : height * 0.5f;
}

void DraggableControl::updatePosition()
{
    const juce::Point<float> centre (getAxisPosition (true), getAxisPosition (false));
    // The handle is centred on the value point: a centre of (100, 25) with the default 10×10
    // handle gives a top-left corner of (95, 20).
    const auto x = (int) (centre.x - (float) handleWidth * 0.5f);
    const auto y = (int) (centre.y - (float) handleHeight * 0.5f);
    const juce::Rectangle<int> handle (x, y, handleWidth, handleHeight);

    // Under OpenGL the handle moves by its OpenGL bounds alone; in software the
    // component itself moves.
    auto* context = getWindowContext();

    if (context != nullptr && context->openGLContext.isAttached())
        setOpenGLBounds (handle, true);
    else
        setBounds (handle);

    if (dragArea != nullptr)
        dragArea->repaint (0, 0, 1, 1);

    const auto areaWidth = dragArea != nullptr ? dragArea->getWidth() : 0;
    const auto areaHeight = dragArea != nullptr ? dragArea->getHeight() : 0;
    const auto inside = x >= 0 && y >= 0 && x + handleWidth <= areaWidth && y + handleHeight <= areaHeight;

    // A redraw is also requested on the step that brings the handle back inside, because
    // outsideArea still holds the previous state here.
    if (! inside || outsideArea)
        signalPaint (true);

    outsideArea = ! inside;
    updatePopUpText();
}

void DraggableControl::updatePopUpText()
{
    const auto xText = xAxis->attachment != nullptr ? xAxis->attachment->getText() : juce::String();
    const auto yText = yAxis->attachment != nullptr ? yAxis->attachment->getText() : juce::String();
    setPopUpText ((xText + " " + yText).trim());
}

void DraggableControl::refresh()
{
    updatePosition();
    signalPaint (true);
    updatePopUpText();
}

void DraggableControl::setHovered (bool shouldBeHovered)
{
    // Painting and the callback happen only on a real change; the pop-up text is refreshed on
    // every call.
    if (shouldBeHovered != hovered)
    {
        signalPaint (true);

        if (onHoverChanged != nullptr)
            onHoverChanged (shouldBeHovered);
    }

    updatePopUpText();
    hovered = shouldBeHovered;
}

//==============================================================================
void DraggableControl::cachedResized()
{
    calculateContextClipBounds();
    refresh();
}

void DraggableControl::cachedMoved()
{
    refresh();
}

void DraggableControl::cachedVisibilityChanged()
{
    refresh();
}

void DraggableControl::enablementChanged()
{
    signalPaint (true);
}

void DraggableControl::masterRendererSet()
{
    CachedImageComponent<juce::Component, false, int>::masterRendererSet();

    // Where the control is hit is decided by hitTest alone.
    setInterceptsMouseClicks (false, false);
}

bool DraggableControl::hitTest (int x, int y)
{
    // The stored bounds are in the area's coordinates; so is the point here.
    const auto point = dragArea != nullptr ? dragArea->getLocalPoint (this, juce::Point<int> (x, y)) : juce::Point<int> (x, y);
    const auto bounds = getOpenGLBounds();

    return point.x >= bounds.getX() && point.y >= bounds.getY()
        && point.x < bounds.getX() + bounds.getWidth() && point.y < bounds.getY() + bounds.getHeight();
}

void DraggableControl::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area)
{
    // An area more than three handle heights tall (over 30 rows with the default 10) is not
    // painted; a full redraw is requested instead.
    if (area.getHeight() > 3 * handleHeight)
    {
        signalPaint (true);
        return;
    }

    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Only while lastPaintArea is still empty: the first paint records its area and schedules a
    // delayed clip and position update, which later paints do not repeat.
    if (lastPaintArea.isEmpty() && area != lastPaintArea)
    {
        delayedActions.addAction (0.001, [this]
        {
            calculateContextClipBounds();
            refresh();
        }, 10);
        lastPaintArea = area;
    }

    if (paintFunction == nullptr || paintingDisabled)
        return;

    // The width and height are each reduced by one pixel, and never below zero.
    const juce::Rectangle<int> bounds (area.getX(), area.getY(), juce::jmax (area.getWidth() - 1, 0), juce::jmax (area.getHeight() - 1, 0));
    const juce::Point<int> centre (area.getWidth() / 2, area.getHeight() / 2);
    paintFunction (g, bounds, centre, xAxis->active, yAxis->active, styleValue, isEnabled());
}

//==============================================================================
bool DraggableControl::anyAxisActive() const
{
    return xAxis->active || yAxis->active;
}

void DraggableControl::updateCursor()
{
    if (! updatesMouseCursor)
        return;

    if (xAxis->active && yAxis->active)
        setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    else if (xAxis->active)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (yAxis->active)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void DraggableControl::mouseEnter (const juce::MouseEvent&)
{
    // An axis without an attachment, or a locked one, never becomes active, so a control with no
    // attachments ignores clicks and the wheel.
    xAxis->active = xAxis->attachment != nullptr && ! xAxis->locked;
    yAxis->active = yAxis->attachment != nullptr && ! yAxis->locked;
    updateCursor();
    setHovered (true);
}

void DraggableControl::mouseMove (const juce::MouseEvent& e)
{
    if (onMouseMove != nullptr)
        onMouseMove (e);

    updateCursor();
}

void DraggableControl::mouseExit (const juce::MouseEvent& e)
{
    xAxis->active = false;
    yAxis->active = false;

    // The cursor is reset on the component that received the event, which may not be this one.
    if (updatesMouseCursor && e.originalComponent != nullptr)
        e.originalComponent->setMouseCursor (juce::MouseCursor::NormalCursor);

    setHovered (false);
}

void DraggableControl::mouseDown (const juce::MouseEvent& e)
{
    const auto size = getAreaSize().value_or (juce::Point<float>());
    const juce::Point<float> centre (size.x * xAxis->value.load(),
                                     yAxis->attachment != nullptr ? (1.0f - yAxis->value.load()) * size.y : 0.0f);
    // The offset from the handle's value point is stored even when no axis is active, so a drag
    // keeps the handle where it was grabbed instead of snapping its centre to the pointer.
    grabOffset = positionInArea (e) - centre;

    if (! anyAxisActive())
        return;

    const auto enabled = isEnabled();
    const auto rightButton = e.mods.isRightButtonDown();

    if (onLeftMouseDown != nullptr && ! rightButton)
        onLeftMouseDown (enabled);

    if (onRightMouseDown != nullptr && rightButton)
        onRightMouseDown (enabled, e);

    // Any even click count (2, 4, …) counts as a double click; the left-button or right-button
    // callback has already run for the same press.
    if (e.getNumberOfClicks() != 0 && e.getNumberOfClicks() % 2 == 0 && onDoubleClick != nullptr)
        onDoubleClick (enabled);

    signalPaint (true);
}

void DraggableControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown())
        return;

    auto d = positionInArea (e) - grabOffset;

    // With any modifier held, the first drag position becomes the origin. Once the pointer is more
    // than 5 px away from it, the larger movement picks the axis: a move of (8, 3) is about 8.5 px
    // and horizontal, so y stays pinned. Until then the direction chosen by the previous
    // constrained drag applies, which is vertical at first.
    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
    {
        if (! constrainStarted)
        {
            constrainOrigin = d;
            constrainStarted = true;
        }

        if (! directionChosen && constrainOrigin.getDistanceFrom (d) > 5.0f)
        {
            directionChosen = true;
            constrainHorizontal = std::abs (d.x - constrainOrigin.x) > std::abs (d.y - constrainOrigin.y);
        }

        if (constrainHorizontal)
            d.y = constrainOrigin.y;
        else
            d.x = constrainOrigin.x;
    }
    else
    {
        constrainStarted = false;
        directionChosen = false;
    }

    if (! isEnabled())
        return;

    const auto size = getAreaSize();

    // Without an area of some size there is no position to turn into a value.
    jassert (size.has_value());
    if (! size.has_value())
        return;

    bool changed = false;

    if (xAxis->active && ! xAxis->locked)
    {
        // An area of 200×100 with d = (50, 80) gives x = 0.25 and y = 1 - 0.8 = 0.2; out-of-range
        // results are clamped by setNormalisedValue.
        xAxis->setNormalisedValue (d.x / size->x);
        changed = true;
    }

    if (yAxis->active && ! yAxis->locked)
    {
        yAxis->setNormalisedValue (1.0f - d.y / size->y);
        changed = true;
    }

    if (changed && onDrag != nullptr)
        onDrag();
}

void DraggableControl::mouseUp (const juce::MouseEvent&)
{
    constrainStarted = false;
    directionChosen = false;
}

void DraggableControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! anyAxisActive() || wheelSlider == nullptr)
        return;

    auto modified = wheel;
    // Only vertical wheel movement counts; touch input is scaled down a hundredfold.
    modified.deltaX = 0.0f;
    modified.deltaY *= wheelSensitivity * (e.source.isTouch() ? 0.01f : 1.0f);
    wheelSlider->mouseWheelMove (e, modified);

    auto* parameter = wheelSlider->parameter;
    // The pop-up shows the slider's new value, mapped back to 0 … 1 for the parameter's text; the
    // 999 is the text's length limit.
    setPopUpText (parameter != nullptr ? parameter->getText (parameter->convertTo0to1 ((float) wheelSlider->getValue()), 999)
                                       : juce::String());
}
} // namespace qrn
