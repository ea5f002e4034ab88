#pragma once

namespace qrn
{
/**
    A juce::ModalComponentManager::Callback that calls a function with the
    dialog's result. Hand it to the framework's dialog, whose modal manager
    deletes it after the call.
*/
class ModalComponentAction : public juce::ModalComponentManager::Callback
{
public:
    ModalComponentAction() = default;

    void modalStateFinished (int returnValue) override;

    std::function<void (int)> modalStateFinishedFn;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalComponentAction)
};
} // namespace qrn
