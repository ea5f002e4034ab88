/*
 * EditorRig holds a processor prepared at 48 kHz with 512-sample blocks, and opens and closes its
 * product editor as a host would. Tests set parameters through it with plain values and read which
 * strips are visible. The destructor closes the editor before releasing the processor's resources.
 */
#pragma once

#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "ToneAudioThread.h"

#include <atomic>
#include <thread>

namespace zentara::test
{
/** A prepared processor and its product editor, built the way a host builds it. */
struct EditorRig
{
    EditorRig()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    ~EditorRig()
    {
        close();
        processor.releaseResources();
    }

    ZuboAudioProcessorEditor& open (bool onScreen = false)
    {
        // Any previous editor is deleted first. The dynamic_cast gives null if the processor makes
        // an editor of another type, and the return below dereferences it.
        editor.reset (dynamic_cast<ZuboAudioProcessorEditor*> (processor.createEditorIfNeeded()));

        if (onScreen && editor != nullptr)
        {
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        return *editor;
    }

    void close()
    {
        // The processor is told about the editor before the unique_ptr deletes it.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());

        editor.reset();
    }

    /** Sets a parameter to a plain value, as a host does. */
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // convertTo0to1 lets callers pass plain values, such as octave 3 or gain 9 dB.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float get (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    /** The indices of the visible strips. */
    std::vector<int> visibleStrips() const
    {
        std::vector<int> shown;
        // Needs an open editor, since it dereferences editor.
        for (int i = 0; i < editor->filterControls.size(); ++i)
            if (editor->filterControls[i]->isVisible())
                shown.push_back (i);
        return shown;
    }

    // Octave 3 gives strips 36 to 47.
    static std::vector<int> octaveStrips (int octave)
    {
        std::vector<int> strips;
        for (int i = octave * 12; i < octave * 12 + 12; ++i)
            strips.push_back (i);
        return strips;
    }

    ZuboAudioProcessor processor;
    // Declared after processor, so it is destroyed first even if close was not called.
    std::unique_ptr<ZuboAudioProcessorEditor> editor;
};
} // namespace zentara::test
