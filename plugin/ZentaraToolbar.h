#pragma once

#include <qrn_tools/qrn_tools.h>

/**
    Zentara's toolbar: the library's main toolbar with this product's placement of
    the zoom, preset, Save, Save As, Load and Settings buttons, their captions,
    the preset name and the click-transparent placeholders. Everything else is
    the base's.
*/
class ZentaraToolbar : public qrn::PluginMainToolbar
{
public:
    using qrn::PluginMainToolbar::PluginMainToolbar;
    ~ZentaraToolbar() override;

    /** Places every child for the toolbar's size; the base's layout is not used. */
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZentaraToolbar)
};
