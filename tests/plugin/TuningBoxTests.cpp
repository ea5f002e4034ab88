// The editor's tuning box (the bound slider shown as its editable value text) while the
// user types into it and "tuneFreq" changes elsewhere (automation, another editor, the
// host's undo).

#include "EditorTestSupport.h"

#include <thread>

using namespace zentara::test;

namespace
{
juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

juce::String tuneText (ZuboAudioProcessor& processor, float hertz)
{
    auto* parameter = processor.parameters.getParameter ("tuneFreq");
    return parameter->getText (parameter->convertTo0to1 (hertz), 999);
}
} // namespace

TEST (TuningBox, TypingSurvivesAChangeFromAnotherThreadAndTheCommitWins)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& tune = editor.tuneSlider;
    ASSERT_NE (tune.attachment, nullptr);
    auto& attachment = tune.attachment->getAttachment();

    auto* box = textBoxOf (tune);
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return box->getText() == tuneText (rig.processor, 440.0f); }, 10000)) << box->getText();

    // The user types a new tuning without committing it yet.
    box->showEditor();
    auto* typing = box->getCurrentTextEditor();
    ASSERT_NE (typing, nullptr);
    typing->setText ("452", false);

    // Meanwhile the host's automation moves the tuning on its own thread; the editor's
    // tick takes the value over.
    std::thread ([&rig] { rig.set ("tuneFreq", 470.0f); }).join();
    ASSERT_TRUE (pumpUntil ([&] { return ! attachment.parameterChangePending.load(); }, 10000));

    ASSERT_TRUE (box->isBeingEdited());
    ASSERT_EQ (box->getCurrentTextEditor(), typing);
    EXPECT_EQ (typing->getText(), "452");
    EXPECT_DOUBLE_EQ (tune.getValue(), 440.0);

    // The user commits: the typed tuning replaces the automated one, in the box and in
    // the parameter.
    typing->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return ! box->isBeingEdited(); }, 10000));
    EXPECT_TRUE (pumpUntil ([&]
    {
        return juce::approximatelyEqual (rig.get ("tuneFreq"), 452.0f) && box->getText() == tuneText (rig.processor, 452.0f);
    }, 10000)) << rig.get ("tuneFreq") << ", " << box->getText();
    EXPECT_NEAR (tune.getValue(), 452.0, 1.0e-3);
}
