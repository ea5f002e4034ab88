#pragma once

namespace qrn
{
/**
    A juce::ChangeListener that remembers the broadcasters it was added to and
    removes itself from all of them when it is destroyed. Users implement
    changeListenerCallback. Message thread only; every broadcaster must still
    exist when the listener is destroyed.
*/
class ChangeListenerRAII : public juce::ChangeListener
{
public:
    ChangeListenerRAII() = default;
    ~ChangeListenerRAII() override;

    /** Registers with the broadcaster (a second registration is ignored by the
        framework) and remembers it (every time). */
    void addAsChangeListenerTo (juce::ChangeBroadcaster& broadcaster) &;

private:
    std::vector<juce::ChangeBroadcaster*> broadcasters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeListenerRAII)
};
} // namespace qrn
