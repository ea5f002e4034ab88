#pragma once

namespace qrn
{
/**
    A transparent overlay that hands every mouse event to its target.

    It lies over a widget that is hidden from the framework (its drawing comes
    from the OpenGL path) at the widget's bounds in the same parent, so event
    positions are the widget's own. While the target is hidden, resizing the
    overlay resizes the target with it.
*/
class MouseEventPassThrough : public juce::Component,
                              public juce::SettableTooltipClient
{
public:
    /** Named "MouseBlock for: " followed by the target's name, with the target's cursor. */
    explicit MouseEventPassThrough (juce::Component& target);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

    /** Refreshes the name and the cursor from the target. */
    void visibilityChanged() override;

    /** Refreshes the name; while the target is hidden and this overlay shows, gives
        the target this overlay's bounds. */
    void resized() override;

    /** The components that receive the events; deleted ones are skipped. */
    std::vector<juce::Component::SafePointer<juce::Component>> forwardTargets;

    /** The target given at construction. */
    juce::Component& targetComponent;

    /** The target, or nullptr once it has been deleted. */
    juce::Component* getTarget() const noexcept { return safeTarget.getComponent(); }

private:
    template <typename Fn>
    void forward (Fn&& fn)
    {
        for (auto& target : forwardTargets)
            if (auto* component = target.getComponent())
                fn (*component);
    }

    void refreshNameAndCursor();

    bool updatingBounds = false;
    juce::Component::SafePointer<juce::Component> safeTarget;
};
} // namespace qrn
