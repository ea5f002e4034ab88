#pragma once

namespace qrn
{
/**
    A cached component that paints on behalf of another component, through a
    replaceable paint function. It takes no mouse clicks.
*/
class CachedImageDummyComponent : public CachedImageComponent<juce::Component>
{
public:
    /** Named "DummyComponent for: " followed by the owner's name at this moment. */
    explicit CachedImageDummyComponent (juce::Component& owner,
                                        std::function<void (juce::Graphics&, juce::Rectangle<int>)> functionToPaintWith = {});

    /** Calls paintFunction when it is set; otherwise draws nothing. */
    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;

    /** The component this one paints for. */
    juce::Component& ownerComponent;

    /** Draws the owner; may be empty. */
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> paintFunction;
};
} // namespace qrn
