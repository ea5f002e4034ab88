#include "RenderingTestSupport.h"

using namespace zentara::test;
using namespace zentara::test::rendering;

namespace
{
bool firstFrameDrawn (TestEditor& editor)
{
    return editor.boxes[0]->openGLActive.load() && editor.boxes[0]->imagePaints.load() > 0;
}

// Hosts open and close editors at any moment, several at once, while another editor
// of the process keeps drawing. No cycle may hang or leave anything behind.
TEST (RenderingStress, FiftyOpenCloseCyclesBesideAnEditorThatStaysOpen)
{
    ZENTARA_REQUIRE_DISPLAY();

    TestProcessor processor;
    TestEditor resident (processor, 6, 1.0f);
    resident.openWindow ({ 0, 0 });
    ASSERT_TRUE (pumpUntil ([&] { return firstFrameDrawn (resident); }, 10000));

    ProbeNode residentFrames;
    residentFrames.setMasterRenderer (&resident, true);

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        SCOPED_TRACE (cycle);
        auto editor = std::make_unique<TestEditor> (processor, 12, cycle % 2 == 0 ? 1.0f : 0.75f);
        std::unique_ptr<TestEditor> second;

        switch (cycle % 6)
        {
            case 0:     // closed right after attaching, never shown
                break;

            case 1:     // shown and closed while the render thread starts the context
                editor->openWindow ({ 200, 100 });
                juce::Thread::sleep (cycle % 5);
                break;

            case 2:     // hidden before the first frame, then closed
                editor->openWindow ({ 200, 100 });
                editor->setVisible (false);
                pumpMessages (20);
                break;

            case 3:     // hidden and shown again during start-up
                editor->openWindow ({ 200, 100 });
                pumpMessages (5);
                editor->setVisible (false);
                editor->setVisible (true);
                pumpMessages (30);
                break;

            case 4:     // two at once, closed after drawing, one of them hidden first
                editor->openWindow ({ 200, 100 });
                second = std::make_unique<TestEditor> (processor, 4, 1.0f);
                second->openWindow ({ 400, 200 });
                ASSERT_TRUE (pumpUntil ([&] { return firstFrameDrawn (*editor) && firstFrameDrawn (*second); }, 60000));
                second->setVisible (false);
                break;

            default:    // drawn, zoomed, closed while covered
                editor->openWindow ({ 200, 100 });
                ASSERT_TRUE (pumpUntil ([&] { return firstFrameDrawn (*editor); }, 10000));
                editor->setZoomFactor (0.5f);
                pumpMessages (10);
                break;
        }

        second.reset();
        editor.reset();
    }

    EXPECT_EQ (resident.editorManager->getNumInstances(), 1u);

    // The editor that stayed open still draws.
    const auto frames = residentFrames.frames.load();
    EXPECT_TRUE (pumpUntil ([&] { resident.windowContext.requestFrame(); return residentFrames.frames.load() >= frames + 3; }, 10000));
}
} // namespace
