#pragma once

#include "../controls/qrn_FIFOContainer.h"

namespace qrn
{
/**
    Decides which component the editor's hover pop-up serves and moves the box.

    It listens to the mouse events of one component (the editor's content) and
    everything inside it, queues pointer positions, and moves the box on its own
    50 ms timer to the newest position only. It is used as a mouse listener and is
    not added to the component hierarchy. Message thread only.
*/
class PopUpDisplayManager : public juce::Component
{
public:
    /** Listens to componentToListenTo and all its nested children. */
    explicit PopUpDisplayManager (juce::Component& componentToListenTo);
    ~PopUpDisplayManager() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    /** The holder under the pointer being served, or nullptr (also once its
        component has been deleted). */
    PopUpDisplayHolder* getCurrentHolder() const;

    /** Where a box of size boxBounds goes for a pointer at pointer: placed by the
        style's offset and justification (at its current position without an
        offset), then kept inside constrainArea when one is given. */
    static juce::Rectangle<int> computeBoxBounds (juce::Point<int> pointer,
                                                  juce::Rectangle<int> boxBounds,
                                                  const PopUpStyle& style,
                                                  std::optional<juce::Rectangle<int>> constrainArea);

    /** The editor's pop-up, owned. */
    std::unique_ptr<PopUpDisplay> display;

    /** The manager's defaults. */
    PopUpStyle defaultStyle;

    /** The style in force for the served holder. */
    PopUpStyle currentStyle;

    /** One-shot delay before the box shows. */
    TimerAction showTimer;

    /** Pointer positions waiting for the position tick, in the listened component's coordinates. */
    FIFOContainer<juce::Point<int>> positions { 200 };

    /** Moves the box every 50 ms. */
    TimerAction positionTimer;

    /** The component listened to; not owned. */
    juce::Component* listenedComponent = nullptr;

private:
    void queuePosition (const juce::MouseEvent& e);
    void showAction();
    void positionTick();

    PopUpDisplayHolder* currentHolder = nullptr;
    juce::Component::SafePointer<juce::Component> currentHolderComponent;
    juce::Component::SafePointer<juce::Component> safeListenedComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopUpDisplayManager)
};
} // namespace qrn
