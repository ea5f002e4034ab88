#include "ControlsTestSupport.h"

#include <random>
#include <thread>

using namespace zentara::test;
using namespace zentara::test::controls;

namespace
{
// ThreadSanitizer slows every step many times over. With 500 controls the message thread
// then never catches up: each tick of the attachments and each frame (which paints under
// the message-thread lock) outlasts the interval at which the next one is posted, the
// framework's message queue never runs empty, and its dispatch, which empties the queue
// before it returns, never returns. That build automates, pages and draws a fifth of them.
#if defined(__SANITIZE_THREAD__)
constexpr int stressedControls = 100;
#else
constexpr int stressedControls = 500;
#endif

// An editor full of bound controls while a host automates every parameter from its own
// thread, the user pages the controls in and out of view and the render thread draws
// them. Run it by hand under ThreadSanitizer too (see the README's sanitizer notes).
TEST (ControlsStress, FiveHundredKnobsAndValueBoxesAutomatedPagedAndDrawnForFiveSeconds)
{
    ZENTARA_REQUIRE_DISPLAY();

    constexpr int count = stressedControls, pages = 5, perPage = count / pages, columns = 20;
    ControlsTestProcessor processor (count);
    const auto strip = makeStrip (68, 68, 128);

    std::vector<std::unique_ptr<qrn::APVTSComponent<qrn::FilmStrip::Slider>>> knobs;
    std::vector<std::unique_ptr<qrn::APVTSValueBox>> boxes;

    ControlsEditor editor (processor, [&] (ControlsEditor& e)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto id = "p" + juce::String (i);
            knobs.push_back (std::make_unique<qrn::APVTSComponent<qrn::FilmStrip::Slider>> (&processor.parameters, id));
            auto& knob = *knobs.back();
            knob.setImage (strip, 128);
            knob.popUpDisplay = e.popUpDisplayManager.display.get();
            knob.showPopUp = (i % 2) == 0;
            knob.addCachedAndMakeVisible (&e.content, &e, i < perPage);

            boxes.push_back (std::make_unique<qrn::APVTSValueBox> (&processor.parameters, id));
            e.content.addChildComponent (*boxes.back());
            boxes.back()->setVisible (i < perPage);
        }

        e.layout = [&]
        {
            // One page fills the window; every page lies on the same cells.
            for (int i = 0; i < count; ++i)
            {
                const auto cell = i % perPage;
                const auto x = (cell % columns) * 70, y = (cell / columns) * 190;
                knobs[(size_t) i]->setBounds (x + 4, y + 4, 52, 52);
                boxes[(size_t) i]->setBounds (x, y + 60, 64, 24);
            }
        };
    });

    editor.openWindow();
    ASSERT_TRUE (pumpUntil ([&] { return knobs[0]->painter.textureReady.load() && ! editor.blackPane->isVisible(); }, 20000));

    rendering::ProbeNode frames;
    frames.setMasterRenderer (&editor, true);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };

    std::thread host ([&]
    {
        std::mt19937 random (5);
        std::uniform_real_distribution<float> values (0.0f, 1.0f);
        auto& parameters = processor.getParameters();

        while (! stop.load())
        {
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (values (random));

            ++rounds;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const auto end = juce::Time::getMillisecondCounterHiRes() + 5000.0;

    for (int page = 1; juce::Time::getMillisecondCounterHiRes() < end; ++page)
    {
        const auto shown = page % pages;

        for (int i = 0; i < count; ++i)
        {
            const auto visible = i / perPage == shown;
            knobs[(size_t) i]->setVisible (visible);
            boxes[(size_t) i]->setVisible (visible);
        }

        editor.windowContext.requestFrame();
        pumpMessages (25);
    }

    stop = true;
    host.join();

    // Everything still follows its parameter once the automation stops: the controls
    // take the last values at the next ticks, however late those run on a slow machine.
    const auto plainValue = [&] (int i)
    {
        auto& parameter = *processor.parameters.getParameter ("p" + juce::String (i));
        return parameter.convertFrom0to1 (parameter.getValue());
    };
    const auto frameFor = [&] (int i)
    {
        return qrn::FilmStrip::Painter::frameForProportion (processor.parameters.getParameter ("p" + juce::String (i))->getValue(), 128);
    };
    const auto follows = [&] (int i)
    {
        return std::abs (knobs[(size_t) i]->getValue() - plainValue (i)) <= 1.0e-3
               && boxes[(size_t) i]->getText() == ControlsTestProcessor::decibelText (plainValue (i), 0)
               && knobs[(size_t) i]->painter.frame.load() == frameFor (i);
    };
    EXPECT_TRUE (pumpUntil ([&]
    {
        for (int i = 0; i < count; i += 37)
            if (! follows (i))
                return false;
        return true;
    }, 60000));

    for (int i = 0; i < count; i += 37)
    {
        EXPECT_NEAR (knobs[(size_t) i]->getValue(), plainValue (i), 1.0e-3) << i;
        EXPECT_EQ (boxes[(size_t) i]->getText(), ControlsTestProcessor::decibelText (plainValue (i), 0)) << i;
        EXPECT_EQ (knobs[(size_t) i]->painter.frame.load(), frameFor (i)) << i;
    }

    // The host and the render thread really ran alongside (a loaded machine draws few frames).
    EXPECT_GT (rounds.load(), 100);
    EXPECT_GE (frames.frames.load(), 3);

    // Texture memory after every page has been shown: one frame per knob.
    size_t textureBytes = 0;
    for (auto& knob : knobs)
        textureBytes += knob->painter.getTextureBytes();

    EXPECT_LE (textureBytes, (size_t) count * 68 * 68 * 4);
    std::cout << "[ info ] rounds of automation: " << rounds.load() << ", frames: " << frames.frames.load()
              << ", knob texture memory: " << textureBytes / 1024 << " KiB" << std::endl;
}
} // namespace
