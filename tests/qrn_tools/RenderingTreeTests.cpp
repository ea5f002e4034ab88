#include "RenderingTestSupport.h"

using namespace zentara::test::rendering;

namespace
{
TEST (RenderingTree, MoveToEndKeepsTheOrderOfTheOthers)
{
    int a = 0, b = 0, c = 0, absent = 0;

    struct Case { std::vector<int*> list; int* item; std::vector<int*> expected; };
    const Case cases[] = {
        { { &a, &b, &c }, &a,      { &b, &c, &a } },
        { { &a, &b, &c }, &b,      { &a, &c, &b } },
        { { &a, &b, &c }, &c,      { &a, &b, &c } },
        { { &a, &b, &c }, &absent, { &a, &b, &c } },
        { {},             &a,      {} },
    };

    for (auto testCase : cases)
    {
        qrn::Vectors::moveToEnd (testCase.list, testCase.item);
        EXPECT_EQ (testCase.list, testCase.expected);
    }
}

TEST (RenderingTree, AChildAddedTwiceIsListedOnceWithItsParentPointersSet)
{
    ProbeNode parent, child;

    parent.addChildOpenGLSubRenderer (&child);
    parent.addChildOpenGLSubRenderer (&child);

    EXPECT_EQ (parent.getChildRenderers(), std::vector<qrn::OpenGLSubRenderer*> { &child });
    EXPECT_EQ (child.getParentRenderer(), &parent);
    EXPECT_EQ (child.parentClipper.load(), static_cast<qrn::OpenGLContextClipper*> (&parent));

    // Moved to another parent, it leaves the first one's list; destroying that parent
    // leaves the child without dangling parent pointers.
    {
        ProbeNode shortLived;
        shortLived.addChildOpenGLSubRenderer (&child);
        EXPECT_EQ (child.getParentRenderer(), &shortLived);
        EXPECT_TRUE (parent.getChildRenderers().empty());
    }

    EXPECT_EQ (child.getParentRenderer(), nullptr);
    EXPECT_EQ (child.parentClipper.load(), nullptr);
}

// One pass of renderOpenGLChildren over a small tree shows every drawing rule.
TEST (RenderingTree, DrawingSkipsHiddenSubtreesAndBusyListsButDrawsABlockedNodesChildren)
{
    ProbeNode root, visible, hidden, childOfHidden, blocked, childOfBlocked, busy, childOfBusy;

    root.addChildOpenGLSubRenderer (&visible);
    root.addChildOpenGLSubRenderer (&hidden);
    root.addChildOpenGLSubRenderer (&blocked);
    root.addChildOpenGLSubRenderer (&busy);
    hidden.addChildOpenGLSubRenderer (&childOfHidden);
    blocked.addChildOpenGLSubRenderer (&childOfBlocked);
    busy.addChildOpenGLSubRenderer (&childOfBusy);

    hidden.openGLVisible = false;
    blocked.openGLBlocked = true;

    std::vector<ProbeNode*> order;
    for (auto* node : { &visible, &hidden, &childOfHidden, &blocked, &childOfBlocked, &busy, &childOfBusy })
        node->onRender = [&order, node] { order.push_back (node); };

    {
        // The message thread holds busy's list: that subtree is left out, busy itself is drawn.
        const juce::SpinLock::ScopedLockType heldByMessageThread (busy.childLock);
        root.renderOpenGLChildren();
    }

    const std::vector<ProbeNode*> expected { &visible, &childOfBlocked, &busy };
    EXPECT_EQ (order, expected);

    // The list is free again at the next frame.
    order.clear();
    busy.renderOpenGLChildren();
    EXPECT_EQ (order, std::vector<ProbeNode*> { &childOfBusy });
}

TEST (RenderingTree, AttachingMakesRootsTargetsAndAttachesPlainDescendants)
{
    TestMaster master;
    ProbeNode root, child, grandChild;
    root.addChildOpenGLSubRenderer (&child);
    child.addChildOpenGLSubRenderer (&grandChild);

    root.setMasterRenderer (&master, true);
    root.setMasterRenderer (&master, true);

    EXPECT_EQ (master.windowContext.getRenderingTargets(), std::vector<qrn::OpenGLSubRenderer*> { &root });

    for (auto* node : { &root, &child, &grandChild })
    {
        EXPECT_EQ (node->getMasterRenderer(), &master);
        EXPECT_EQ (node->getWindowContext(), &master.windowContext);
    }

    root.clearMasterRenderer();
    EXPECT_TRUE (master.windowContext.getRenderingTargets().empty());

    for (auto* node : { &root, &child, &grandChild })
    {
        EXPECT_EQ (node->getMasterRenderer(), nullptr);
        EXPECT_EQ (node->getWindowContext(), nullptr);
    }
}

TEST (RenderingTree, DestroyingANodeLeavesBothListsAndDetachesItsDescendants)
{
    TestMaster master;
    ProbeNode root, grandChild, greatGrandChild;
    auto child = std::make_unique<ProbeNode>();

    root.addChildOpenGLSubRenderer (child.get());
    child->addChildOpenGLSubRenderer (&grandChild);
    grandChild.addChildOpenGLSubRenderer (&greatGrandChild);
    root.setMasterRenderer (&master, true);

    auto target = std::make_unique<ProbeNode>();
    target->setMasterRenderer (&master, true);
    ASSERT_EQ (master.windowContext.getRenderingTargets().size(), 2u);

    child.reset();
    target.reset();

    EXPECT_TRUE (root.getChildRenderers().empty());
    EXPECT_EQ (master.windowContext.getRenderingTargets(), std::vector<qrn::OpenGLSubRenderer*> { &root });
    EXPECT_EQ (grandChild.getMasterRenderer(), nullptr);
    EXPECT_EQ (grandChild.getWindowContext(), nullptr);
    EXPECT_EQ (grandChild.getChildRenderers(), std::vector<qrn::OpenGLSubRenderer*> { &greatGrandChild });
}

TEST (RenderingTree, WithoutANativeContextATextureIsReleasedAtOnce)
{
    TestMaster master;

    for (auto attached : { true, false })
    {
        ProbeNode node;

        if (attached)
            node.setMasterRenderer (&master, true);

        node.texture = std::make_unique<juce::OpenGLTexture>();
    }

    // Nothing waits for a render thread that does not run.
    const juce::ScopedLock sl (master.windowContext.jobsLock);
    EXPECT_TRUE (master.windowContext.glThreadJobs.empty());
}

TEST (RenderingTree, AMasterOutlivedByItsTargetsDetachesThemAndEnds)
{
    std::vector<std::unique_ptr<ProbeNode>> targets;

    {
        TestMaster master;

        for (int i = 0; i < 3; ++i)
        {
            targets.push_back (std::make_unique<ProbeNode>());
            targets.back()->setMasterRenderer (&master, true);
        }
    }

    for (auto& target : targets)
    {
        EXPECT_EQ (target->getMasterRenderer(), nullptr);
        EXPECT_EQ (target->contextsClosed.load(), 1);
    }
}

TEST (RenderingTree, RemovingATargetWithoutNativeContextClosesItAtOnce)
{
    TestMaster master;
    ProbeNode target;
    target.setMasterRenderer (&master, true);

    master.windowContext.removeRenderingTarget (&target);
    master.windowContext.removeRenderingTarget (&target);
    master.windowContext.removeRenderingTarget (nullptr);

    EXPECT_TRUE (master.windowContext.getRenderingTargets().empty());
    EXPECT_EQ (target.getMasterRenderer(), nullptr);
    EXPECT_GE (target.contextsClosed.load(), 1);
    EXPECT_TRUE (master.windowContext.glThreadJobs.empty());
}

TEST (RenderingTree, AMasterThatIsNoEditorSchedulesNoCoverRemoval)
{
    TestMaster master;
    master.masterRendererResized();

    EXPECT_EQ (master.resizeCoverActions.getNumPending(), 0);
    EXPECT_EQ (master.getMasterBounds(), master.getClipBounds());
}
} // namespace
