#pragma once

#include <qrn_tools/qrn_tools.h>

/**
    The tinted pane over the spectrum display: draws one image at its own size at
    the top left and lets every mouse event through to the display beneath.
    The owner sets `image` and repaints. Message thread, apart from the drawing.
*/
class Glass : public qrn::CachedImageComponent<juce::Component, false, int>
{
public:
    Glass();
    ~Glass() override;

    /** Draws the image unscaled with its top-left pixel at the area's corner. */
    void cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area) override;

    /** The pane does not react to its size. */
    void cachedResized() override;

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Glass)
};
