/*
 * Lays out every toolbar child from the toolbar's current size, with widths proportional to its
 * width. Captions and placeholders copy the buttons' bounds, so the buttons must be placed first.
 */
#include "ZentaraToolbar.h"

#include "Typefaces.h"

ZentaraToolbar::~ZentaraToolbar() = default;

void ZentaraToolbar::resized()
{
    const auto w = (double) getWidth();
    const auto h = getHeight();
    const auto halfHeight = (double) (h / 2);

    // At 750 x 70: gap 10, zoom button at (10, 12), button height 50 at y 8, preset button at x 64
    // and 147 wide, then four buttons 127 wide from x 221, 10 apart.
    const auto gap = (int) (w * 0.013333333333333334);
    zoomButton.setBounds (gap, (int) (halfHeight - 22.5), 45, 45);

    const auto sh = (int) ((double) h * 0.7142857142857143);
    const auto sy = (int) ((double) sh * -0.5 + halfHeight - 2.0);
    const auto x0 = (int) (0.026143790849673203 * w + 45.0);
    const auto wide = (int) (w * 0.19607843137254902);
    const auto narrow = (int) (w * 0.16993464052287582);

    presetButton.setBounds (x0, sy, wide, sh);

    juce::ImageButton* captioned[] = { &saveButton, &saveAsButton, &loadButton, &settingsButton };
    auto x = x0 + wide + gap;

    for (auto* button : captioned)
    {
        button->setBounds (x, sy, narrow, sh);
        x += narrow + gap;
    }

    // Only the first four labels are placed, each over its button and moved down one pixel.
    for (int i = 0; i < buttonLabels.size() && i < 4; ++i)
    {
        buttonLabels[i]->setFont (myriadRegularFont.withHeight (14.0f));
        buttonLabels[i]->setBounds (captioned[i]->getBounds().translated (0, 1));
    }

    presetNameLabel.setBounds (presetButton.getBounds());
    save.setBounds (saveButton.getBounds());
    saveAs.setBounds (saveAsButton.getBounds());
    loadPreset.setBounds (loadButton.getBounds());
    settingsMenu.setBounds (settingsButton.getBounds());
}
