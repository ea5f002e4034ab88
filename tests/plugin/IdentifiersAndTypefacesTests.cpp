/*
 * Checks that the identifier constants shared across the plugin hold their expected text, that a
 * freshly built processor's state tree holds those identifiers in a fixed order with default
 * values, and that the three embedded font objects load a typeface and draw visible text. The
 * identifier table is checked both by string and by identifier equality. The state test walks the
 * properties before the children. The font test renders through the shared image helpers and
 * counts inked pixels.
 */
#include <gtest/gtest.h>

#include "ImageTestHelpers.h"
#include "PluginIdentifiers.h"
#include "PluginProcessor.h"
#include "Typefaces.h"

namespace
{
TEST (SharedIdentifiers, SpellTheNamesEveryPartOfThePluginUses)
{
    // Each pair ties an identifier constant to the exact text it must hold; the qrn-qualified
    // constants and the unqualified ones are checked alike.
    const std::pair<juce::Identifier, const char*> table[] = {
        { qrn::saveDataTagIdt, "SaveDataAppTag" },
        { qrn::currentPresetNameIdt, "CurrentPresetName" },
        { qrn::currentPresetFileLocationIdt, "CurrentPresetFileLocation" },
        { ioSpectrumIdt, "ioSpectrum" },
        { inputSpectrumIdt, "inputSpectrum" },
        { currentOctaveIdt, "currentOctave" },
        { fugModeIdt, "fugMode" },
        { midSideTreeIdt, "midSideTree" },
        { msEncodeInIdt, "msEncodeIn" },
        { msEncodeOutIdt, "msEncodeOut" },
        { stereoModeTreeIdt, "stereoModeTree" },
        { stereoModeIdt, "stereoMode" },
    };

    for (auto& [id, text] : table)
    {
        // Compares the text itself, so a constant built from a different spelling fails here with
        // both strings printed.
        EXPECT_EQ (id.toString(), juce::String (text));
        // Identifiers are pooled: one made anywhere else from the same text is equal.
        EXPECT_EQ (id, juce::Identifier (juce::String (text)));
    }
}

TEST (SharedIdentifiers, FreshPluginStateHoldsPropertiesThenChildrenInOrder)
{
    // The processor is constructed without being prepared or loaded from saved state, so the tree
    // holds only what construction sets up.
    ZuboAudioProcessor processor;
    const auto& state = processor.pluginState;

    ASSERT_EQ (state.getType(), juce::Identifier ("PluginState"));
    // ASSERT stops the test on a wrong count, so the indexed getPropertyName calls below never
    // read past the end; the order checked is the order the properties were added.
    ASSERT_EQ (state.getNumProperties(), 4);
    EXPECT_EQ (state.getPropertyName (0), ioSpectrumIdt);
    EXPECT_EQ (state.getPropertyName (1), inputSpectrumIdt);
    EXPECT_EQ (state.getPropertyName (2), currentOctaveIdt);
    EXPECT_EQ (state.getPropertyName (3), fugModeIdt);
    // Default values: both spectrum flags and fug mode off, and octave 0.
    EXPECT_FALSE ((bool) state[ioSpectrumIdt]);
    EXPECT_FALSE ((bool) state[inputSpectrumIdt]);
    EXPECT_EQ ((int) state[currentOctaveIdt], 0);
    EXPECT_FALSE ((bool) state[fugModeIdt]);
    // A fresh tree stores neither the preset name nor the preset location.
    EXPECT_FALSE (state.hasProperty (qrn::currentPresetNameIdt));
    EXPECT_FALSE (state.hasProperty (qrn::currentPresetFileLocationIdt));

    // Exactly two children, mid-side first and stereo mode second; the test pins this order by
    // index.
    ASSERT_EQ (state.getNumChildren(), 2);
    const auto midSide = state.getChild (0);
    EXPECT_EQ (midSide.getType(), midSideTreeIdt);
    ASSERT_EQ (midSide.getNumProperties(), 2);
    EXPECT_EQ (midSide.getPropertyName (0), msEncodeInIdt);
    EXPECT_EQ (midSide.getPropertyName (1), msEncodeOutIdt);
    EXPECT_FALSE ((bool) midSide[msEncodeInIdt]);
    EXPECT_FALSE ((bool) midSide[msEncodeOutIdt]);

    const auto stereo = state.getChild (1);
    EXPECT_EQ (stereo.getType(), stereoModeTreeIdt);
    ASSERT_EQ (stereo.getNumProperties(), 1);
    EXPECT_EQ (stereo.getPropertyName (0), stereoModeIdt);
    EXPECT_EQ ((int) stereo[stereoModeIdt], 0);
}

/** Draws text with the font into an image and counts the pixels it inked. */
int inkedPixels (const juce::Font& font, const juce::String& text)
{
    const auto image = zentara::test::render (200, 40, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        // The height is forced to 24 so every font is measured at the same size, whatever its own
        // default height.
        g.setFont (font.withHeight (24.0f));
        g.drawText (text, g.getClipBounds(), juce::Justification::centredLeft, false);
    });

    return zentara::test::inkedPixels (image);
}

TEST (EmbeddedTypefaces, LoadFromTheEmbeddedDataAndDrawVisibleText)
{
    // Each font object is unwrapped with get(); a null typeface pointer stops the test before
    // anything is drawn.
    for (const juce::Font& font : { dinFont.get(), myriadBoldFont.get(), myriadRegularFont.get() })
    {
        ASSERT_NE (font.getTypefacePtr(), nullptr);
        // The typeface name is streamed on failure, so a wrong embedded face shows which face
        // actually loaded.
        EXPECT_TRUE (font.getTypefaceName().startsWith ("DejaVu Sans")) << font.getTypefaceName();
        // More than 150 inked pixels shows that the string produced visible glyphs rather than an
        // empty or near-empty image.
        EXPECT_GT (inkedPixels (font, "C#4 Filter Gain"), 150);
    }

    // The style checks tell the faces apart: dinFont and myriadBoldFont must report a bold style,
    // and myriadRegularFont must not.
    EXPECT_TRUE (dinFont->getTypefaceStyle().containsIgnoreCase ("Bold"));
    EXPECT_TRUE (myriadBoldFont->getTypefaceStyle().containsIgnoreCase ("Bold"));
    EXPECT_FALSE (myriadRegularFont->getTypefaceStyle().containsIgnoreCase ("Bold"));
    // The condensed face is narrower than the regular one for the same text.
    EXPECT_LT (dinFont.withHeight (24.0f).getStringWidthFloat ("Condensed"),
               myriadBoldFont.withHeight (24.0f).getStringWidthFloat ("Condensed"));
}
} // namespace
