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

    ASSERT_TRUE (pumpUntil ([&] { return editor.getWidth() == 1050; }, 500));
    EXPECT_EQ (editor.getHeight(), 750);
    EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (0, 0, 1400, 1000));
    EXPECT_TRUE (hasScale (editor.content.getTransform(), 0.75f));
    EXPECT_FLOAT_EQ (editor.windowContext.scaleFactor.load(), 0.75f);
    EXPECT_TRUE (editor.windowContext.blankFrame.load());
    EXPECT_TRUE (editor.blackPane->isVisible());
    EXPECT_EQ (editor.getChildren().getLast(), editor.blackPane.get());

    const auto resizedAt = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.blackPane->isVisible(); }, 1000));
    const auto coverMs = juce::Time::getMillisecondCounterHiRes() - resizedAt;

    EXPECT_GE (coverMs, 230.0);
    EXPECT_LE (coverMs, 450.0);
    EXPECT_FALSE (editor.windowContext.blankFrame.load());
}

TEST_F (EditorBase, AZoomOfOneChangesNothingAndTheStartCoverGoesAfterAQuarterSecond)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    TestEditor editor (processor, 4, 1.0f);

    auto blankSeen = false;
    pumpUntil ([&]
    {
        blankSeen = blankSeen || editor.windowContext.blankFrame.load();
        return ! editor.blackPane->isVisible();
    }, 1000);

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
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.blackPane->isVisible(); }, 1000));

    editor.setZoomFactor (0.5f);
    pumpMessages (100);
    editor.setZoomFactor (0.8f);
    const auto secondAt = juce::Time::getMillisecondCounterHiRes();

    pumpMessages (200);
    EXPECT_TRUE (editor.blackPane->isVisible());
    EXPECT_TRUE (editor.windowContext.blankFrame.load());

    ASSERT_TRUE (pumpUntil ([&] { return ! editor.blackPane->isVisible(); }, 1000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - secondAt, 230.0);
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
    ASSERT_TRUE (pumpUntil ([&] { return editor.getWidth() == 1050; }, 500));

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
    pumpMessages (150);
    const auto calls = editor.editorResizedCalls;

    pumpMessages (150);
    EXPECT_EQ (editor.editorResizedCalls, calls);   // unchanged scales: nothing

    // Written by the render thread at the start of a frame when the window moves to a
    // display with another scale.
    editor.windowContext.renderScale = 2.0f;
    pumpMessages (150);
    EXPECT_EQ (editor.editorResizedCalls, calls + 1);
    EXPECT_EQ (editor.getWidth(), 1400);
}
} // namespace
