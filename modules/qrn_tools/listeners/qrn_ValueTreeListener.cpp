/*
 * Keeps heap copies of the trees it listens to, each sharing data with the caller's tree; the var
 * callback filters changes by the first copy's type and one property.
 */
namespace qrn
{
ValueTreeListener::~ValueTreeListener()
{
    removeListenerFromAllTrees();
}

void ValueTreeListener::addAsListenerToTree (juce::ValueTree tree)
{
    // The listener is added to the stored copy, not to the argument, so it stays registered until
    // the copies are cleared.
    auto* copy = trees.add (new juce::ValueTree (std::move (tree)));
    copy->addListener (this);
}

void ValueTreeListener::removeListenerFromAllTrees()
{
    for (auto* tree : trees)
        tree->removeListener (this);

    // Passing true deletes the copies, which happens only after every listener has been removed.
    trees.clear (true);
}

//==============================================================================
ValueTreeCallback<juce::var>::ValueTreeCallback (juce::ValueTree tree,
                                                 const juce::Identifier& propertyToFollow,
                                                 std::function<void (juce::var)> function,
                                                 bool sendInitialValue)
    : property (propertyToFollow),
      valueChangedFn (std::move (function))
{
    addAsListenerToTree (tree);

    if (sendInitialValue && valueChangedFn != nullptr)
    {
        juce::var current = tree[property];
        valueChangedFn (current);
    }
}

ValueTreeCallback<juce::var>::~ValueTreeCallback()
{
    // No callback may arrive while the function and the identifier are torn down.
    removeListenerFromAllTrees();
}

void ValueTreeCallback<juce::var>::valueTreePropertyChanged (juce::ValueTree& changedTree,
                                                             const juce::Identifier& changedProperty)
{
    // An empty list means listening has already stopped.
    if (trees.isEmpty() || valueChangedFn == nullptr)
        return;

    // Only the type is compared, so a sub-tree of the same type that changes this property also
    // triggers the call.
    if (changedTree.getType() == trees.getFirst()->getType() && changedProperty == property)
        valueChangedFn (changedTree[property]);
}
} // namespace qrn
