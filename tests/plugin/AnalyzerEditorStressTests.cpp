#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <chrono>
#include <thread>

using namespace zentara::test;

namespace
{
/** The smallest editor that shows the processor's spectrum display, as the product's does:
    the display belongs to the processor and outlives every editor that shows it. */
class AnalyzerEditor : public qrn::Editor
{
public:
    /** Counts the frames drawn, after the display in each. */
    struct FrameCounter : qrn::OpenGLSubRenderer
    {
        ~FrameCounter() override { removeFromRenderTree(); }
        void renderOpenGL() override { ++frames; }
        std::atomic<int> frames { 0 };
    };

    explicit AnalyzerEditor (ZuboAudioProcessor& p) : qrn::Editor (p), processor (p)
    {
        processor.analyzer.addCachedAndMakeVisible (&content, this, true);
        frameCounter.setMasterRenderer (this, true);
        initialiseEditor (1400, 1000, 1.0f);
    }

    ~AnalyzerEditor() override
    {
        shutDownEditor();
        content.removeChildComponent (&processor.analyzer);
    }

    void editorResized() override { processor.analyzer.setBounds (80, 120, 400, 100); }   // small: it is redrawn every frame here

    void open()
    {
        setTopLeftPosition (60, 60);
        addToDesktop (0);
        setVisible (true);
    }

    ZuboAudioProcessor& processor;
    FrameCounter frameCounter;
};

// Host automation of "octave" reaches the display's listener on the automating thread,
// which signals a repaint there, while the message thread opens and closes editors.
TEST (AnalyzerEditorStress, AutomatingTheOctaveWhileEditorsOpenAndCloseFiftyTimes)
{
    ZENTARA_REQUIRE_DISPLAY();

    ZuboAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    auto* octave = processor.parameters.getParameter ("octave");
    ASSERT_NE (octave, nullptr);

    // The host's automation, on a thread of its own until the end of the test, even
    // when an assertion ends it early.
    struct Automation
    {
        explicit Automation (juce::RangedAudioParameter& p)
            : thread ([this, &p]
                      {
                          for (int i = 0; ! stop.load(); ++i)
                          {
                              p.setValueNotifyingHost (p.convertTo0to1 ((float) (i % 9)));
                              ++changes;

                              // Faster than any host automates, slow enough to leave the
                              // machine to the editors.
                              std::this_thread::sleep_for (std::chrono::microseconds (200));
                          }
                      })
        {
        }

        ~Automation() { finish(); }

        void finish()
        {
            stop = true;

            if (thread.joinable())
                thread.join();
        }

        std::atomic<bool> stop { false };
        std::atomic<int> changes { 0 };
        std::thread thread;
    } automation (*octave);

    auto& changes = automation.changes;

    auto& analyzer = processor.analyzer;

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        SCOPED_TRACE (cycle);
        auto editor = std::make_unique<AnalyzerEditor> (processor);
        const auto changesBefore = changes.load();

        switch (cycle % 4)
        {
            case 0:     // closed before it is shown
                break;

            case 1:     // closed while the render thread starts the context
                editor->open();
                juce::Thread::sleep (cycle % 7);
                break;

            case 2:     // closed after drawing the display
                editor->open();
                // The automation marks the display dirty all the time: wait until it is drawn.
                ASSERT_TRUE (pumpUntil ([&] { return analyzer.openGLActive.load() && editor->frameCounter.frames.load() >= 2; }, 60000));
                break;

            default:    // closed while frames come and go
                editor->open();
                pumpMessages (30);
                break;
        }

        // Every editor lives through some automation.
        while (changes.load() < changesBefore + 5)
            std::this_thread::yield();

        editor.reset();

        EXPECT_EQ (analyzer.getMasterRenderer(), nullptr);
        EXPECT_EQ (analyzer.getWindowContext(), nullptr);
        EXPECT_EQ (analyzer.getParentComponent(), nullptr);
        EXPECT_FALSE (analyzer.openGLActive.load());
    }

    automation.finish();

    // Back on the software path: the processor's display still paints when shown alone.
    EXPECT_TRUE (analyzer.timedPaintingEnabled.load());
    EXPECT_TRUE (analyzer.repaintPending.load() || analyzer.painter.imageDirty.load());
    EXPECT_GT (changes.load(), 250);

    const juce::SharedResourcePointer<qrn::EditorManager> editors;
    EXPECT_EQ (editors->getNumInstances(), 0u);
}
} // namespace
