#include "Typefaces.h"

#include <BinaryData.h>

namespace
{
juce::Font makeEmbeddedFont (const char* data, int size)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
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
