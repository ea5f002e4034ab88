#pragma once

namespace qrn
{
/**
    A juce::ValueTree::Listener that keeps its own copy of every tree it listens
    to, so that it hears changes however long the caller keeps its tree object,
    and that removes itself from all of them when it is destroyed.

    Message thread only. The listener callbacks are the framework's; a derived
    class overrides the ones it needs.
*/
class ValueTreeListener : public juce::ValueTree::Listener
{
public:
    ValueTreeListener() = default;
    ~ValueTreeListener() override;

    /** Listens on a new copy of tree (sharing its data). Adding the same tree
        twice listens twice, and each change is then reported twice. */
    void addAsListenerToTree (juce::ValueTree tree);

protected:
    /** Stops listening to every tree and drops the copies. A derived class whose
        callbacks use its own members calls this first in its destructor. */
    void removeListenerFromAllTrees();

    /** The copies listened on, in the order they were added. */
    juce::OwnedArray<juce::ValueTree> trees;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeListener)
};

namespace ValueTreeCallbackUtility
{
/** Common base under which value-tree callbacks of different value types can be owned together. */
class ValueTreeCallbackBase
{
public:
    virtual ~ValueTreeCallbackBase() = default;
};
} // namespace ValueTreeCallbackUtility

template <typename ValueType>
class ValueTreeCallback;

/**
    Calls a function with the value of one property of one tree: once at
    construction, then with the new value each time that property changes.

    It follows the tree object it is given (through its own copy), not a tree
    that later replaces it. Changes of the property on a sub-tree of another type
    are ignored. The call runs on the thread that changes the tree (the message
    thread in this program).
*/
template <>
class ValueTreeCallback<juce::var> : public ValueTreeCallbackUtility::ValueTreeCallbackBase,
                                     public ValueTreeListener
{
public:
    /** Listens to tree and, when sendInitialValue is true, calls function at once
        with the property's current value (a void var when the tree lacks it). */
    ValueTreeCallback (juce::ValueTree tree,
                       const juce::Identifier& propertyToFollow,
                       std::function<void (juce::var)> function,
                       bool sendInitialValue = true);

    ~ValueTreeCallback() override;

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& changedProperty) override;

private:
    juce::Identifier property;
    std::function<void (juce::var)> valueChangedFn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeCallback)
};
} // namespace qrn
