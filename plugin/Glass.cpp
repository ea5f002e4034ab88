/*
 * Draws the stored image unscaled at the area's corner, while every mouse click passes through to
 * the components beneath.
 */
#include "Glass.h"

Glass::Glass()
{
    setInterceptsMouseClicks (false, false);
}

Glass::~Glass() = default;

void Glass::cachedImagePaint (juce::Graphics& g, juce::Rectangle<int> area)
{
    // With no image set or an empty clip, nothing is drawn.
    if (image.isNull() || g.getClipBounds().isEmpty())
        return;

    g.drawImageTransformed (image, juce::AffineTransform::translation ((float) area.getX(), (float) area.getY()));
}

void Glass::cachedResized() {}
