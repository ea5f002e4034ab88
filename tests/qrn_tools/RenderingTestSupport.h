#pragma once

#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "BareProcessor.h"
#include "ImageTestHelpers.h"
#include "TestHelpers.h"

namespace zentara::test::rendering
{
/** The smallest processor an editor can be built on: no parameters, stereo buses. */
class TestProcessor : public BareProcessor
{
public:
    TestProcessor() : BareProcessor ({}, "RenderingTest", stereoBuses()) {}
};

/** A cached component that fills itself with one colour and counts its redraws. */
class SolidBox : public qrn::CachedImageComponent<juce::Component>
{
public:
    explicit SolidBox (juce::Colour colourToUse = juce::Colours::red) : colour (colourToUse) {}

    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override
    {
        ++imagePaints;
        g.setColour (colour);
        g.fillRect (area);
    }

    void cachedResized() override { ++cachedResizes; }

    void paint (juce::Graphics& g) override
    {
        ++frameworkPaints;
        qrn::CachedImageComponent<juce::Component>::paint (g);
    }

    juce::Colour colour;
    std::atomic<int> imagePaints { 0 };
    int cachedResizes = 0;
    int frameworkPaints = 0;
};

/** A master renderer that is also the component its context would draw, without an editor. */
class TestMaster : public juce::Component,
                   public qrn::OpenGLMasterRenderer
{
public:
    TestMaster()
    {
        setSize (400, 300);
        windowContext.targetComponent = this;
    }
};

/** A mouse event at position (in component's coordinates) for component. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position, bool buttonDown = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}

/** A renderer-tree node that counts the frames that draw it and can run a probe there. */
class ProbeNode : public qrn::OpenGLSubRenderer
{
public:
    ~ProbeNode() override { removeFromRenderTree(); }

    void renderOpenGL() override
    {
        ++frames;

        if (onRender != nullptr)
            onRender();
    }

    void newOpenGLContextCreated() override
    {
        ++contextsCreated;
        qrn::OpenGLSubRenderer::newOpenGLContextCreated();
    }

    void openGLContextClosing() override
    {
        ++contextsClosed;
        qrn::OpenGLSubRenderer::openGLContextClosing();
    }

    std::atomic<int> frames { 0 }, contextsCreated { 0 }, contextsClosed { 0 };
    std::function<void()> onRender;
};

/** Runs a read-back on the render thread in the frame after it is asked for, after
    every target drawn before it. Subclasses read in readBack(), under lock, and call
    stop() first thing in their destructor so no frame reaches a half-destroyed reader. */
class FrameReadBack
{
public:
    explicit FrameReadBack (qrn::OpenGLMasterRenderer& masterToRead) : master (masterToRead)
    {
        probe.onRender = [this]
        {
            everyFrame();

            if (! asked.exchange (false))
                return;

            readBack();
            done = true;
        };
        probe.setMasterRenderer (&master, true);
    }

    virtual ~FrameReadBack() { stop(); }

    ProbeNode probe;

protected:
    /** Asks for a read-back in the next frame and waits for it, 10 s at most. */
    bool readNextFrame()
    {
        done = false;

        // Drawn last, on top of everything listed before it.
        master.windowContext.moveTargetToEnd (&probe);
        asked = true;

        return pumpUntil ([this] { master.windowContext.requestFrame(); return done.load(); }, 10000);
    }

    /** Takes the probe out of the tree; after this no frame calls the reader. */
    void stop() { probe.removeFromRenderTree(); }

    /** Render thread: every frame drawn, asked for or not. */
    virtual void everyFrame() {}

    /** Render thread: the read asked for. */
    virtual void readBack() = 0;

    qrn::OpenGLMasterRenderer& master;
    juce::SpinLock lock;

private:
    std::atomic<bool> asked { false }, done { false };
};

/** Reads pixels of the frame being drawn. Points are in window pixels, y downwards.
    Also reports the GPU's largest texture size. */
class FrameReader : public FrameReadBack
{
public:
    using FrameReadBack::FrameReadBack;

    ~FrameReader() override { stop(); }

    /** The colours at the points, in order; empty when no frame came. */
    std::vector<juce::Colour> read (const std::vector<juce::Point<int>>& pointsToRead)
    {
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            points = pointsToRead;
            colours.clear();
        }

        if (! readNextFrame())
            return {};

        const juce::SpinLock::ScopedLockType sl (lock);
        return colours;
    }

    std::atomic<int> maxTextureSize { 0 };

private:
    void everyFrame() override
    {
        using namespace juce::gl;
        GLint maxSize = 0;
        glGetIntegerv (GL_MAX_TEXTURE_SIZE, &maxSize);
        maxTextureSize = (int) maxSize;
    }

    void readBack() override
    {
        using namespace juce::gl;
        GLint viewport[4] {};
        glGetIntegerv (GL_VIEWPORT, viewport);

        const juce::SpinLock::ScopedLockType sl (lock);

        for (auto p : points)
        {
            GLubyte rgba[4] {};
            glReadPixels (p.x, viewport[3] - 1 - p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            colours.push_back (juce::Colour (rgba[0], rgba[1], rgba[2], rgba[3]));
        }
    }

    std::vector<juce::Point<int>> points;
    std::vector<juce::Colour> colours;
};

/** A colour per box that no neighbour shares. */
inline juce::Colour boxColour (int index)
{
    static const juce::Colour palette[] = { juce::Colour (0xffff0000), juce::Colour (0xff00ff00), juce::Colour (0xff0000ff),
                                            juce::Colour (0xffffff00), juce::Colour (0xff00ffff), juce::Colour (0xffff00ff) };
    return palette[index % 6];
}

/** An editor whose content is a grid of solid boxes, laid out at scale 1. */
class TestEditor : public qrn::Editor
{
public:
    TestEditor (juce::AudioProcessor& processorToEdit, int numBoxes, float zoom, int columnsToUse = 4)
        : qrn::Editor (processorToEdit),
          columns (columnsToUse)
    {
        for (int i = 0; i < numBoxes; ++i)
        {
            boxes.push_back (std::make_unique<SolidBox> (boxColour (i)));
            boxes.back()->addCachedAndMakeVisible (&content, this, true);
            boxes.back()->popUpDisplay = popUpDisplayManager.display.get();
            popUpDisplayManager.display->toFrontCached();
        }

        initialiseEditor (1400, 1000, zoom);
    }

    ~TestEditor() override
    {
        shutDownEditor();
    }

    void editorResized() override
    {
        ++editorResizedCalls;
        const auto rows = juce::jmax (1, ((int) boxes.size() + columns - 1) / columns);
        const auto cellWidth = 1400 / columns, cellHeight = 1000 / rows;

        for (size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->setBounds (cellFor ((int) i, cellWidth, cellHeight));
    }

    /** Cell i in content coordinates: a box inset in its grid cell. */
    juce::Rectangle<int> cellFor (int i, int cellWidth, int cellHeight) const
    {
        return juce::Rectangle<int> ((i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth, cellHeight).reduced (4);
    }

    /** Puts the editor on the desktop and shows it. */
    void openWindow (juce::Point<int> position = { 50, 50 })
    {
        setTopLeftPosition (position);
        addToDesktop (0);
        setVisible (true);
    }

    int columns;
    int editorResizedCalls = 0;
    std::vector<std::unique_ptr<SolidBox>> boxes;
};
} // namespace zentara::test::rendering
