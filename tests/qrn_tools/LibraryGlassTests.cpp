/*
 * Checks qrn::Glass, which paints its picture unscaled at the top-left and nothing elsewhere.
 * Panes larger than, equal to and smaller than the picture are compared pixel by pixel with the
 * source. The pane is also drawn over a grey parent, resized down and back up, and left without an
 * image, which must paint nothing, be non-opaque and not take clicks itself.
 */
#include <gtest/gtest.h>

#include <qrn_tools/qrn_tools.h>

#include "ImageTestHelpers.h"
#include "TestHelpers.h"

namespace
{
/** A 20 x 10 picture: red left half, blue right half, a green top-left pixel. */
juce::Image makePicture()
{
    juce::Image image (juce::Image::ARGB, 20, 10, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, 10, 10);
    g.setColour (juce::Colours::blue);
    g.fillRect (10, 0, 10, 10);
    // The lime corner pixel shows whether the picture sits at the top-left without shifting or
    // flipping.
    image.setPixelAt (0, 0, juce::Colours::lime);
    return image;
}

/** What the pane paints over a transparent background, at scale 1. */
juce::Image render (qrn::Glass& glass)
{
    // Starts transparent, so any pixel the pane leaves alone reads as 0.
    juce::Image out (juce::Image::ARGB, glass.getWidth(), glass.getHeight(), true);
    juce::Graphics g (out);
    glass.paintEntireComponent (g, true);
    return out;
}

struct PaneCase
{
    const char* name;
    int width, height;
};

const PaneCase paneCases[] = { { "larger than the image", 40, 30 },
                               { "the image's size", 20, 10 },
                               { "smaller than the image", 12, 6 } };

TEST (LibraryGlass, DrawsTheImageUnscaledAtTheTopLeftAndNothingElse)
{
    const auto picture = makePicture();

    for (const auto& c : paneCases)
    {
        SCOPED_TRACE (c.name);
        qrn::Glass glass (picture);
        glass.setSize (c.width, c.height);
        const auto out = render (glass);

        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < c.width; ++x)
            {
                // Inside the picture the source pixel is expected and outside it transparent
                // black, so a smaller pane shows only its crop.
                const auto expected = (x < picture.getWidth() && y < picture.getHeight()) ? picture.getPixelAt (x, y)
                                                                                           : juce::Colours::transparentBlack;
                ASSERT_EQ (out.getPixelAt (x, y).getARGB(), expected.getARGB()) << x << ", " << y;
            }
        }
    }
}

TEST (LibraryGlass, OverAParentItLeavesTheParentVisibleBesideTheImage)
{
    // A grey parent with the pane over its top-left part, drawn at 4x so the
    // picture can be looked at.
    juce::Component parent;
    parent.setSize (60, 40);
    qrn::Glass glass (makePicture());
    glass.setBounds (5, 5, 40, 30);
    parent.addAndMakeVisible (glass);

    juce::Image out (juce::Image::ARGB, 240, 160, true);
    {
        juce::Graphics g (out);
        // Scale 4 makes each parent pixel a 4 x 4 block; samples below are taken at 4 times the
        // parent coordinate, some with an offset into the block.
        g.addTransform (juce::AffineTransform::scale (4.0f));
        g.fillAll (juce::Colours::grey);
        parent.paintEntireComponent (g, true);
    }

    const auto file = zentara::test::buildFolder().getChildFile ("library-glass.png");
    file.deleteFile();
    {
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (out, stream));
    }

    // The pane starts at 5, 5: parent 6, 8 is picture 1, 3, red; parent 20, 8 is picture 15, 3,
    // blue; parent 30, 8 and 10, 20 fall past the 20 x 10 picture and show grey.
    EXPECT_EQ (out.getPixelAt (4 * 6 + 2, 4 * 8).getARGB(), juce::Colours::red.getARGB());
    EXPECT_EQ (out.getPixelAt (4 * 20 + 2, 4 * 8).getARGB(), juce::Colours::blue.getARGB());
    EXPECT_EQ (out.getPixelAt (4 * 30, 4 * 8).getARGB(), juce::Colours::grey.getARGB());
    EXPECT_EQ (out.getPixelAt (4 * 10, 4 * 20).getARGB(), juce::Colours::grey.getARGB());
}

TEST (LibraryGlass, ResizingNeitherRescalesNorMovesTheImage)
{
    qrn::Glass glass (makePicture());
    glass.setSize (40, 30);
    const auto before = render (glass);

    // Shrinking below the picture and growing back must reproduce the same pixels.
    glass.setSize (15, 8);
    glass.setSize (40, 30);
    const auto after = render (glass);

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (before.getPixelAt (x, y).getARGB(), after.getPixelAt (x, y).getARGB()) << x << ", " << y;

    EXPECT_EQ (after.getPixelAt (12, 5).getARGB(), juce::Colours::blue.getARGB());
    // Picture x 12 lies in the blue half; x 25 lies past the 20-pixel width and stays transparent.
    EXPECT_EQ (after.getPixelAt (25, 5).getARGB(), 0u);
}

TEST (LibraryGlass, WithoutAValidImageItPaintsNothingAndLetsClicksThrough)
{
    // Constructed with no image at all.
    qrn::Glass glass;
    glass.setSize (10, 10);
    const auto out = render (glass);

    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ (out.getPixelAt (x, y).getARGB(), 0u);

    EXPECT_FALSE (glass.isOpaque());
    bool clicksSelf = true, clicksChildren = true;
    glass.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    // Only the pane's own click flag is checked; it must be false.
    EXPECT_FALSE (clicksSelf);

    // An image set later is drawn.
    glass.setImage (makePicture());
    // The later image is drawn without any resize; 5, 5 falls in the red half.
    EXPECT_EQ (render (glass).getPixelAt (5, 5).getARGB(), juce::Colours::red.getARGB());
}
} // namespace
