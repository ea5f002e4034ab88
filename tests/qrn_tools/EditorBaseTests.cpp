#include "RenderingTestSupport.h"

using namespace zentara::test;
using namespace zentara::test::rendering;

namespace
{
bool hasScale (const juce::AffineTransform& t, float scale)
{
    return juce::approximatelyEqual (t.mat00, scale) && juce::approximatelyEqual (t.mat11, scale)
        && t.mat01 == 0.0f && t.mat10 == 0.0f;
}

class EditorBase : public ::testing::Test
{
protected:
    TestProcessor processor;
};

TEST_F (EditorBase, AZoomOfThreeQuartersShrinksTheWindowBehindACoverWhileTheContentStaysFullSize)
{
    TestEditor editor (processor, 4, 0.75f);

    EXPECT_EQ (editor.getWidth(), 1400);
    EXPECT_TRUE (editor.blackPane->isVisible());

    // The cover is checked at the moment of the resize, before any later message can run.
    struct ResizeWatcher : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
        {
            if (! wasResized || c.getWidth() != 1050 || resizedAt > 0.0)
                return;

            resizedAt = juce::Time::getMillisecondCounterHiRes();
            auto& e = static_cast<TestEditor&> (c);
            coveredAtResize = e.blackPane->isVisible() && e.windowContext.blankFrame.load()
                              && e.getChildren().getLast() == e.blackPane.get();
        }

        double resizedAt = 0.0;
        bool coveredAtResize = false;
    } watcher;

    editor.addComponentListener (&watcher);
    ASSERT_TRUE (pumpUntil ([&] { return editor.getWidth() == 1050; }, 10000));
    editor.removeComponentListener (&watcher);

    EXPECT_TRUE (watcher.coveredAtResize);
    EXPECT_EQ (editor.getHeight(), 750);
    EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (0, 0, 1400, 1000));
    EXPECT_TRUE (hasScale (editor.content.getTransform(), 0.75f));
    EXPECT_FLOAT_EQ (editor.windowContext.scaleFactor.load(), 0.75f);
    EXPECT_EQ (editor.resizeCoverActions.getNumPending(), 1);

    // Only a lower bound on the time: a loaded machine may remove the cover later, never earlier.
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.blackPane->isVisible(); }, 10000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - watcher.resizedAt, 240.0);
    EXPECT_FALSE (editor.windowContext.blankFrame.load());
}

TEST_F (EditorBase, AZoomOfOneChangesNothingAndTheStartCoverGoesAfterAQuarterSecond)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    TestEditor editor (processor, 4, 1.0f);

    auto blankSeen = false;
    ASSERT_TRUE (pumpUntil ([&]
    {
        blankSeen = blankSeen || editor.windowContext.blankFrame.load();
        return ! editor.blackPane->isVisible();
    }, 10000));

    const auto coverMs = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_FALSE (blankSeen);
    EXPECT_FALSE (editor.blackPane->isVisible());
    EXPECT_GE (coverMs, 230.0);
    EXPECT_EQ (editor.getBounds().getWidth(), 1400);
    EXPECT_EQ (editor.getBounds().getHeight(), 1000);
}

TEST_F (EditorBase, TwoZoomChangesKeepTheCoverUntilAQuarterSecondAfterTheSecond)
{
    TestEditor editor (processor, 4, 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.blackPane->isVisible(); }, 10000));

    const auto firstAt = juce::Time::getMillisecondCounterHiRes();
    editor.setZoomFactor (0.5f);
    pumpMessages (100);
    const auto coveredUntilSecond = editor.blackPane->isVisible() && editor.windowContext.blankFrame.load();
    editor.setZoomFactor (0.8f);
    const auto secondAt = juce::Time::getMillisecondCounterHiRes();

    // The second change replaced the first one's removal: one removal is due, counted from
    // the second. (Whether 100 ms of pumping stayed under the first quarter second is up to
    // the machine, so the cover at that moment is only checked when it did.)
    if (secondAt - firstAt < 240.0)
    {
        EXPECT_TRUE (coveredUntilSecond);
    }
    EXPECT_EQ (editor.resizeCoverActions.getNumPending(), 1);
    EXPECT_TRUE (editor.blackPane->isVisible());
    EXPECT_TRUE (editor.windowContext.blankFrame.load());

    ASSERT_TRUE (pumpUntil ([&] { return ! editor.blackPane->isVisible(); }, 10000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - secondAt, 240.0);
    EXPECT_EQ (editor.getWidth(), 1120);

    // The same zoom again changes nothing: no cover, no resize.
    editor.setZoomFactor (0.8f);
    EXPECT_FALSE (editor.blackPane->isVisible());
    EXPECT_FALSE (editor.windowContext.blankFrame.load());
}

TEST_F (EditorBase, AZoomChangeReachesEveryOpenEditor)
{
    TestEditor first (processor, 2, 1.0f), second (processor, 2, 0.75f);
    pumpMessages (50);

    EXPECT_EQ (first.editorManager->getNumInstances(), 2u);

    qrn::Editor::setZoomFactorForAllEditors (0.5f);

    for (auto* editor : { &first, &second })
    {
        EXPECT_EQ (editor->getWidth(), 700);
        EXPECT_EQ (editor->getHeight(), 500);
        EXPECT_TRUE (hasScale (editor->content.getTransform(), 0.5f));
    }

    {
        TestEditor third (processor, 1, 1.0f);
        EXPECT_EQ (first.editorManager->getNumInstances(), 3u);
    }

    EXPECT_EQ (first.editorManager->getNumInstances(), 2u);
}

TEST_F (EditorBase, TheHostsScaleTransformsTheWholeEditorAndLeavesTheZoomAlone)
{
    TestEditor editor (processor, 2, 0.75f);
    ASSERT_TRUE (pumpUntil ([&] { return editor.getWidth() == 1050; }, 10000));

    editor.setScaleFactor (1.5f);
    EXPECT_TRUE (hasScale (editor.getTransform(), 1.5f));
    EXPECT_TRUE (hasScale (editor.content.getTransform(), 0.75f));
    EXPECT_EQ (editor.getWidth(), 1050);
    EXPECT_FLOAT_EQ (editor.windowContext.scaleFactor.load(), 0.75f * 1.5f);
    EXPECT_TRUE (editor.blackPane->isVisible());

    // A later zoom keeps the host's transform.
    editor.setZoomFactor (1.0f);
    EXPECT_TRUE (hasScale (editor.getTransform(), 1.5f));
    EXPECT_TRUE (hasScale (editor.content.getTransform(), 1.0f));
    EXPECT_EQ (editor.getWidth(), 1400);
    EXPECT_FLOAT_EQ (editor.windowContext.scaleFactor.load(), 1.5f);
    EXPECT_FLOAT_EQ (editor.getHostScaleFactor(), 1.5f);
    EXPECT_FLOAT_EQ (editor.getZoomFactor(), 1.0f);
}

/** An editor that resizes itself before it has initialised. */
class EarlyResizingEditor : public qrn::Editor
{
public:
    explicit EarlyResizingEditor (juce::AudioProcessor& p) : qrn::Editor (p)
    {
        setSize (300, 200);
        callsBeforeInitialising = editorResizedCalls;
        setZoomFactor (0.5f);   // stored and applied to the content only
        initialiseEditor (1400, 1000, 0.5f);
    }

    ~EarlyResizingEditor() override { shutDownEditor(); }

    void editorResized() override { ++editorResizedCalls; }

    int editorResizedCalls = 0, callsBeforeInitialising = -1;
};

TEST_F (EditorBase, WhileInitialisingResizesDoNotLayOutAndAZoomOnlyScalesTheContent)
{
    EarlyResizingEditor editor (processor);

    EXPECT_EQ (editor.callsBeforeInitialising, 0);
    EXPECT_EQ (editor.editorResizedCalls, 1);
    EXPECT_EQ (editor.getWidth(), 700);
    EXPECT_TRUE (hasScale (editor.content.getTransform(), 0.5f));
    EXPECT_FALSE (editor.windowContext.blankFrame.load());
}

TEST_F (EditorBase, ShuttingDownStopsTheKeepAliveAndAllScheduledWork)
{
    TestEditor editor (processor, 2, 0.75f);
    EXPECT_TRUE (editor.repaintAction.isRunning());
    EXPECT_TRUE (editor.windowContext.renderingEnabled.load());
    EXPECT_EQ (editor.popUpDisplayManager.display->getParentComponent(), &editor.content);

    editor.shutDownEditor();
    EXPECT_FALSE (editor.repaintAction.isRunning());
    EXPECT_FALSE (editor.windowContext.renderingEnabled.load());
    EXPECT_EQ (editor.scaleActions.getNumPending(), 0);
    EXPECT_EQ (editor.resizeCoverActions.getNumPending(), 0);

    pumpMessages (100);
    EXPECT_EQ (editor.getWidth(), 1400);   // the pending zoom was dropped
}
TEST_F (EditorBase, AChangedRenderScaleBringsOneLayoutPassAtTheNextPoll)
{
    TestEditor editor (processor, 2, 1.0f);
    // The layout passes of a new editor are over, however slowly they come.
    ASSERT_TRUE (pumpUntilSteady ([&] { return editor.editorResizedCalls; }, 150, 10000));
    const auto calls = editor.editorResizedCalls;

    pumpMessages (150);
    EXPECT_EQ (editor.editorResizedCalls, calls);   // unchanged scales: nothing

    // Written by the render thread at the start of a frame when the window moves to a
    // display with another scale.
    editor.windowContext.renderScale = 2.0f;
    ASSERT_TRUE (pumpUntil ([&] { return editor.editorResizedCalls > calls; }, 10000));
    pumpMessages (150);
    EXPECT_EQ (editor.editorResizedCalls, calls + 1);
    EXPECT_EQ (editor.getWidth(), 1400);
}
} // namespace
