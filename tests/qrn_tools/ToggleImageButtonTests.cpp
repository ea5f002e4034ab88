/*
 * Checks how ToggleImageButtonCached draws and labels itself. With both bitmaps set, the bitmap
 * for the current state fills the bounds; otherwise a paint function draws a filled or outlined
 * shape. The optional text label takes its colour from the toggle state and its bounds from the
 * inset fields. Pictures are software snapshots of the component, inspected pixel by pixel with
 * the shared helpers. The last test shows that cachedImagePaint on another thread uses state
 * copied by signalPaint or a toggle change, not the fields the owner assigns directly.
 */
#include "ControlsTestSupport.h"

#include <thread>

using namespace zentara::test;
using namespace zentara::test::controls;

namespace
{
// Opaque and far apart, so coloursMatch can tell the on picture from the off picture.
const auto onColour = juce::Colour (0xff2040ff);
const auto offColour = juce::Colour (0xff402010);

/** The button's software picture: its cached image and its text label, as the framework paints them. */
juce::Image picture (qrn::ToggleImageButtonCached& button)
{
    // The snapshot includes child components, so the text label appears in the picture.
    return button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
}

struct BitmapCase
{
    const char* name;
    bool hasOn, hasOff, toggleOn;
    bool expectFilled;   // the default paint: filled when on, outline when off
};

class ToggleButtonWithoutBothBitmaps : public ::testing::TestWithParam<BitmapCase> {};

TEST_P (ToggleButtonWithoutBothBitmaps, DrawsWithThePaintFunction)
{
    const auto c = GetParam();
    qrn::ToggleImageButtonCached button ("");
    button.setBounds (0, 0, 45, 45);

    if (c.hasOn)  button.onImage = solidImage (75, 75, onColour);
    if (c.hasOff) button.offImage = solidImage (75, 75, offColour);

    button.setToggleState (c.toggleOn, juce::dontSendNotification);
    const auto image = picture (button);

    // In every case the left-edge midpoint is expected to be near white, within tolerance 8.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 22), juce::Colours::white, 8)) << c.name;
    // Only a filled shape makes the centre fully opaque; an outline leaves it see-through.
    EXPECT_EQ (image.getPixelAt (22, 22).getAlpha() == 255, c.expectFilled) << c.name;
}

// A single bitmap is not enough: with only one of them set, the button still uses the paint
// function, filled or outlined by its toggle state.
INSTANTIATE_TEST_SUITE_P (Bitmaps, ToggleButtonWithoutBothBitmaps, ::testing::Values (
    BitmapCase { "onlyOnImage_on", true, false, true, true },
    BitmapCase { "onlyOnImage_off", true, false, false, false },
    BitmapCase { "onlyOffImage_on", false, true, true, true },
    BitmapCase { "noImage_off", false, false, false, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (ToggleImageButton, BitmapsFillTheButtonAndASmallerOneIsDrawnSmallerByTheDifference)
{
    qrn::ToggleImageButtonCached button ("");
    button.setBounds (0, 0, 45, 45);
    button.onImage = solidImage (75, 75, onColour);
    button.offImage = solidImage (75, 75, offColour);

    button.setToggleState (true, juce::dontSendNotification);
    auto image = picture (button);
    EXPECT_EQ (inkBounds (image, image.getBounds()), juce::Rectangle<int> (0, 0, 45, 45));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (44, 44), onColour));

    button.setToggleState (false, juce::dontSendNotification);
    image = picture (button);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (22, 22), offColour));

    // 75 x 75 on, 60 x 60 off: the off bitmap goes into (0, 0, 30, 30).
    button.offImage = solidImage (60, 60, offColour);
    // After a bitmap is replaced, signalPaint is called before the next snapshot.
    button.signalPaint (true);
    image = picture (button);
    savePicture (image, "toggle-button-small-off-bitmap");
    // 45 - (75 - 60) = 30, not the proportional 45 * 60 / 75 = 36.
    EXPECT_EQ (inkBounds (image, image.getBounds()), juce::Rectangle<int> (0, 0, 30, 30));

    button.setToggleState (true, juce::dontSendNotification);
    image = picture (button);
    EXPECT_EQ (inkBounds (image, image.getBounds()), juce::Rectangle<int> (0, 0, 45, 45));
}

TEST (ToggleImageButton, AButtonThatDoesNotToggleShowsOnOnlyWhileHeldDown)
{
    qrn::ToggleImageButtonCached button ("");
    button.setBounds (0, 0, 45, 45);
    button.onImage = solidImage (75, 75, onColour);
    button.offImage = solidImage (75, 75, offColour);

    // A non-toggling button shows the on bitmap only in the buttonDown state.
    button.setClickingTogglesState (false);
    EXPECT_TRUE (coloursMatch (picture (button).getPixelAt (22, 22), offColour));
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (coloursMatch (picture (button).getPixelAt (22, 22), onColour));
    button.setState (juce::Button::buttonNormal);
    EXPECT_TRUE (coloursMatch (picture (button).getPixelAt (22, 22), offColour));

    // A toggling button shows the state, held or not.
    button.setClickingTogglesState (true);
    // Once clicking toggles, a held-down state alone still shows off; only the toggle state
    // selects the picture.
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (coloursMatch (picture (button).getPixelAt (22, 22), offColour));
    button.setToggleState (true, juce::dontSendNotification);
    button.setState (juce::Button::buttonNormal);
    EXPECT_TRUE (coloursMatch (picture (button).getPixelAt (22, 22), onColour));
}

TEST (ToggleImageButton, TheTextLabelIsOneLabelSizedToTheButtonAndThenToTheInsets)
{
    qrn::ToggleImageButtonCached button ("S");
    // The name is the prefix plus a space plus the text, even when the text is empty.
    EXPECT_EQ (button.getName(), "ToggleImageButtonCached S");
    ASSERT_NE (button.textLabel, nullptr);
    EXPECT_EQ (button.textLabel->getText(), "S");

    button.setBounds (0, 0, 45, 45);
    auto* const label = button.textLabel.get();
    // Changing the text reuses the existing label rather than adding a second child.
    button.setToggleButtonText ("E");
    EXPECT_EQ (button.textLabel.get(), label);
    EXPECT_EQ (button.getNumChildComponents(), 1);
    EXPECT_EQ (label->getText(), "E");
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 0, 45, 45));

    button.textInsetX = 5;
    button.textInsetY = 3;
    button.textOffsetX = 2;
    button.setSize (40, 30);
    // Traced: x = 5 + 2 = 7, y = 3, width = 40 - 2 * 5 = 30, height = 30 - 2 * 3 = 24; the offset
    // moves the label without narrowing it.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (7, 3, 30, 24));

    qrn::ToggleImageButtonCached unnamed ("");
    EXPECT_EQ (unnamed.getName(), "ToggleImageButtonCached ");
    // Empty text creates no label at all.
    EXPECT_EQ (unnamed.textLabel, nullptr);
}

TEST (ToggleImageButton, ASilentToggleChangeRecoloursTheTextAndRedrawsWithoutAClick)
{
    qrn::ToggleImageButtonCached button ("S");
    button.setBounds (0, 0, 45, 45);
    button.onImage = solidImage (75, 75, onColour);
    button.offImage = solidImage (75, 75, offColour);
    button.textColours = { juce::Colours::yellow, juce::Colours::cyan };

    // Until the toggle state changes, the label keeps the look-and-feel default; textColours is
    // not applied yet.
    const auto lookColour = button.textLabel->findColour (juce::Label::textColourId);
    EXPECT_EQ (lookColour, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::Label::textColourId));

    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // A synchronous notification gives exactly one click, and the first textColours entry is used
    // for the on state.
    button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (button.textLabel->findColour (juce::Label::textColourId), juce::Colours::yellow);

    // The solo radio group switches another strip's "S" off without notification.
    button.openGLDirty = false;
    button.painter.imageDirty = false;
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (button.textLabel->findColour (juce::Label::textColourId), juce::Colours::cyan);
    EXPECT_TRUE (button.openGLDirty.load());
    EXPECT_TRUE (button.painter.imageDirty.load());
    // Near the corner the off bitmap is drawn without any click having fired.
    EXPECT_TRUE (coloursMatch (picture (button).getPixelAt (2, 2), offColour));
}

TEST (ToggleImageButton, TheTextIsDrawnOverTheBitmapInTheStateColour)
{
    juce::LookAndFeel_V4 look;
    ScopedDefaultLookAndFeel scoped (look);

    qrn::ToggleImageButtonCached button ("S");
    button.setBounds (0, 0, 45, 45);
    button.onImage = solidImage (75, 75, onColour);
    button.offImage = solidImage (75, 75, offColour);
    button.textColours = { juce::Colours::yellow, juce::Colours::white };
    // A large bold font gives well over 20 text-coloured pixels to count.
    button.textLabel->setFont (juce::Font (30.0f, juce::Font::bold));

    // Counts every pixel within tolerance 30 of the given text colour.
    const auto textPixels = [] (const juce::Image& image, juce::Colour text)
    {
        int count = 0;
        forEachPixel (image, image.getBounds(), [&] (int, int, juce::Colour c) { if (coloursMatch (c, text, 30)) ++count; });
        return count;
    };

    button.setToggleState (true, juce::sendNotificationSync);
    const auto on = picture (button);
    savePicture (on, "toggle-button-on-text");
    EXPECT_GT (textPixels (on, juce::Colours::yellow), 20);
    EXPECT_TRUE (coloursMatch (on.getPixelAt (2, 2), onColour));

    button.setToggleState (false, juce::dontSendNotification);
    const auto off = picture (button);
    savePicture (off, "toggle-button-off-text");
    // No yellow pixel may remain, so the whole label switched to the off colour.
    EXPECT_EQ (textPixels (off, juce::Colours::yellow), 0);
    EXPECT_GT (textPixels (off, juce::Colours::white), 20);
    EXPECT_TRUE (coloursMatch (off.getPixelAt (2, 2), offColour));
}

TEST (ToggleImageButton, OffTheMessageThreadTheDrawingReadsOnlyTheCopiedState)
{
    // Owners assign bitmaps directly on the message thread; a drawing on the render
    // thread sees them once a signal there has copied them.
    qrn::ToggleImageButtonCached button ("");
    // The bitmaps are assigned directly and not yet copied for drawing elsewhere.
    button.setBounds (0, 0, 20, 20);
    button.onImage = solidImage (20, 20, onColour);
    button.offImage = solidImage (20, 20, offColour);

    const auto drawElsewhere = [&]
    {
        juce::Image image;
        // Draws on a separate thread and joins it, so cachedImagePaint runs off the message
        // thread.
        std::thread renderThread ([&] { image = render (20, 20, [&] (juce::Graphics& g) { button.cachedImagePaint (g, { 0, 0, 20, 20 }); }); });
        renderThread.join();
        return image;
    };

    // Still the paint function's off picture: a one-pixel outline, nothing inside.
    EXPECT_EQ (drawElsewhere().getPixelAt (10, 10).getAlpha(), 0);

    // The signal copies the assigned bitmaps for the other thread.
    button.signalPaint (false);
    EXPECT_TRUE (coloursMatch (drawElsewhere().getPixelAt (10, 10), offColour));

    // A toggle change alone is enough for the render thread to see the on bitmap.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (coloursMatch (drawElsewhere().getPixelAt (10, 10), onColour));

    // A thread holding the message-manager lock may set things up as the message
    // thread does (a plug-in host builds its editor that way): its signal copies too.
    button.setToggleState (false, juce::dontSendNotification);
    const auto green = juce::Colour (0xff10c020);
    std::atomic<bool> done { false };
    // MessageManagerLock waits for the message thread, so the main thread must keep pumping until
    // this thread is done.
    std::thread host ([&]
    {
        const juce::MessageManagerLock lock;
        button.offImage = solidImage (20, 20, green);
        button.signalPaint (false);
        done = true;
    });
    pumpUntil ([&] { return done.load(); }, 10000);
    host.join();
    EXPECT_TRUE (coloursMatch (drawElsewhere().getPixelAt (10, 10), green));
}
} // namespace
