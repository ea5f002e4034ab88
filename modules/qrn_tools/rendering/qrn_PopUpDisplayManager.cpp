/*
 * Tracks the component under the pointer and places the shared pop-up box. mouseEnter resolves the
 * entered component, through a pass-through to its target, to a holder, merges the defaults and
 * the holder's overrides into currentStyle, hands the holder to the display hidden and starts the
 * show delay; mouseMove and mouseDrag only queue positions. positionTick, on a 50 ms timer, pops
 * the last queued position, refreshes the text and moves the box through computeBoxBounds.
 */
namespace qrn
{
PopUpDisplayManager::PopUpDisplayManager (juce::Component& componentToListenTo)
    : display (std::make_unique<PopUpDisplay>()),
      listenedComponent (&componentToListenTo),
      safeListenedComponent (&componentToListenTo)
{
    defaultStyle.textColour = juce::Colours::black;
    defaultStyle.justification = juce::Justification::left | juce::Justification::top;
    defaultStyle.offset = juce::Point<int> (8, 8);
    defaultStyle.showDelayMs = 50;
    // By default the box is kept inside the listened component's area.
    defaultStyle.constrainWithin = listenedComponent;
    defaultStyle.moveWithDrag = false;

    currentStyle.overrideWith (defaultStyle);

    // Passing true also delivers the events of every nested child.
    listenedComponent->addMouseListener (this, true);

    showTimer.action = [this] { showAction(); };
    positionTimer.action = [this] { positionTick(); };
    // Runs for the manager's whole life; a tick with nothing queued returns at once.
    positionTimer.start (50);
}

PopUpDisplayManager::~PopUpDisplayManager()
{
    // Both timer actions capture this, so they are stopped before the members go away.
    showTimer.stop();
    positionTimer.stop();

    if (auto* listened = safeListenedComponent.getComponent())
        listened->removeMouseListener (this);
}

PopUpDisplayHolder* PopUpDisplayManager::getCurrentHolder() const
{
    return currentHolderComponent != nullptr ? currentHolder : nullptr;
}

void PopUpDisplayManager::mouseEnter (const juce::MouseEvent& e)
{
    // A new entry cancels the delayed show pending for the previous component.
    if (showTimer.isRunning())
        showTimer.stop();

    auto* component = e.eventComponent;

    if (component == nullptr)
        return;

    if (auto* passThrough = dynamic_cast<MouseEventPassThrough*> (component))
        component = passThrough->getTarget();

    auto* holder = dynamic_cast<PopUpDisplayHolder*> (component);

    if (holder == nullptr || ! holder->showPopUp)
    {
        display->setCurrentPopUpDisplay (nullptr);
        return;
    }

    display->toFrontCached();

    currentHolder = holder;
    currentHolderComponent = component;

    // Members neither sets keep the value they had.
    currentStyle.overrideWith (defaultStyle);
    // font is not among the defaults, so a font set by one holder stays in force for later holders
    // that set none.
    currentStyle.overrideWith (holder->popUpStyle);

    display->setCurrentPopUpDisplay (holder);

    if (currentStyle.textColour)
        display->label.setColour (juce::Label::textColourId, *currentStyle.textColour);

    if (currentStyle.font)
        display->label.setFont (*currentStyle.font);

    // updateText inside setCurrentPopUpDisplay may have shown the box; it stays hidden until the
    // show delay fires.
    display->setVisible (false);
    queuePosition (e);

    if (currentStyle.showDelayMs)
        showTimer.start (*currentStyle.showDelayMs);
}

void PopUpDisplayManager::mouseMove (const juce::MouseEvent& e)
{
    if (getCurrentHolder() != nullptr)
        queuePosition (e);
}

void PopUpDisplayManager::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* holder = getCurrentHolder())
        if (holder->showPopUp && currentStyle.moveWithDrag.value_or (false))
            queuePosition (e);
}

void PopUpDisplayManager::mouseExit (const juce::MouseEvent&)
{
    // The display keeps its holder; only the manager stops serving, so moves queue nothing.
    currentHolder = nullptr;
    currentHolderComponent = nullptr;
}

void PopUpDisplayManager::queuePosition (const juce::MouseEvent& e)
{
    auto* listened = safeListenedComponent.getComponent();

    if (listened == nullptr)
        return;

    // Positions are stored in the listened component's coordinates, the space the box's bounds are
    // computed in.
    const auto position = e.getEventRelativeTo (listened).position;
    positions.add (juce::Point<int> ((int) position.x, (int) position.y));
}

void PopUpDisplayManager::showAction()
{
    display->setVisible (true);
    // Stopping itself makes the timer fire once per entry.
    showTimer.stop();
}

// Example with offset (8, 8), pointer (100, 50), box 60 by 20: left and top give x 108, y 58;
// right gives x = 100 - 60 - 8 = 32; a constrain area (0, 0, 120, 200) then limits x 108 to 60.
juce::Rectangle<int> PopUpDisplayManager::computeBoxBounds (juce::Point<int> pointer,
                                                            juce::Rectangle<int> boxBounds,
                                                            const PopUpStyle& style,
                                                            std::optional<juce::Rectangle<int>> constrainArea)
{
    auto w = boxBounds.getWidth(), h = boxBounds.getHeight();
    auto x = boxBounds.getX(), y = boxBounds.getY();
    const auto offset = style.offset.value_or (juce::Point<int>());

    // Without an offset the box keeps its current x and y, and justification uses a zero offset.
    if (style.offset)
    {
        x = pointer.x + offset.x;
        y = pointer.y + offset.y;
    }

    if (style.justification)
    {
        const auto flags = *style.justification;

        // Left wins when both left and right are set; centring applies only when neither is.
        if ((flags & juce::Justification::left) == 0)
        {
            if ((flags & juce::Justification::right) != 0)
                x = pointer.x - w - offset.x;
            else if ((flags & juce::Justification::horizontallyCentred) != 0)
                x = pointer.x - w / 2;
        }

        if ((flags & juce::Justification::top) == 0)
        {
            if ((flags & juce::Justification::bottom) != 0)
                y = pointer.y - h - offset.y;
            else if ((flags & juce::Justification::verticallyCentred) != 0)
                y = pointer.y - h / 2;
        }
    }

    if (constrainArea)
    {
        const auto area = *constrainArea;
        // jmax keeps the upper limit at or above the lower one when the box is wider than the
        // area; the box is then pinned to the area's edge and its width cut to fit.
        x = juce::jlimit (area.getX(), area.getX() + juce::jmax (0, area.getWidth() - w), x);
        y = juce::jlimit (area.getY(), area.getY() + juce::jmax (0, area.getHeight() - h), y);
        w = juce::jmin (w, area.getWidth());
        h = juce::jmin (h, area.getHeight());
    }

    return { x, y, w, h };
}

void PopUpDisplayManager::positionTick()
{
    juce::Point<int> pointer;

    // With nothing queued since the last tick, neither the text nor the position changes.
    if (! positions.popLast (pointer))
        return;

    if (auto* holder = getCurrentHolder())
        display->updateText (holder->getPopUpText());

    std::optional<juce::Rectangle<int>> constrainArea;
    auto* listened = safeListenedComponent.getComponent();

    if (currentStyle.constrainWithin && *currentStyle.constrainWithin != nullptr && listened != nullptr)
    {
        auto* constrain = *currentStyle.constrainWithin;
        // Converted into the listened component's coordinates to match the queued pointer
        // positions.
        constrainArea = listened->getLocalArea (constrain, constrain->getLocalBounds());
    }

    display->setBounds (computeBoxBounds (pointer, display->getBounds(), currentStyle, constrainArea));
}
} // namespace qrn
