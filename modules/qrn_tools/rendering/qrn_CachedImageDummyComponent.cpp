/*
 * Implements a component that draws through a stored callback on behalf of an owner, so the
 * owner's look can be cached in this component's image.
 */
namespace qrn
{
CachedImageDummyComponent::CachedImageDummyComponent (juce::Component& owner,
                                                      std::function<void (juce::Graphics&, juce::Rectangle<int>)> functionToPaintWith)
    : ownerComponent (owner),
      paintFunction (std::move (functionToPaintWith))
{
    setName ("DummyComponent for: " + owner.getName());
    // Neither this component nor its children take clicks, so mouse input reaches whatever lies
    // behind it.
    setInterceptsMouseClicks (false, false);
}

void CachedImageDummyComponent::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (paintFunction != nullptr)
        paintFunction (g, area);
}
} // namespace qrn
