#include "Typefaces.h"

#include <BinaryData.h>

namespace
{
juce::Font makeEmbeddedFont (const char* data, int size)
{
    auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

    // Load one glyph outline before the font is kept: the framework's leak counters for
    // glyphs and paths then exist before this static does and outlive it at unload, so
    // debug builds do not report the face's glyph cache as leaked.
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions ("A", glyphs, offsets);
    juce::Path outline;
    if (! glyphs.isEmpty())
        typeface->getOutlineForGlyph (glyphs.getFirst(), outline);

    return juce::Font (typeface);
}
} // namespace

const juce::Font& EmbeddedFont::get() const
{
    switch (face)
    {
        case Face::condensedBold:
        {
            static const juce::Font font = makeEmbeddedFont (BinaryData::DejaVuSansCondensedBold_ttf,
                                                             BinaryData::DejaVuSansCondensedBold_ttfSize);
            return font;
        }
        case Face::bold:
        {
            static const juce::Font font = makeEmbeddedFont (BinaryData::DejaVuSansBold_ttf,
                                                             BinaryData::DejaVuSansBold_ttfSize);
            return font;
        }
        case Face::regular:
        default:
        {
            static const juce::Font font = makeEmbeddedFont (BinaryData::DejaVuSans_ttf,
                                                             BinaryData::DejaVuSans_ttfSize);
            return font;
        }
    }
}
