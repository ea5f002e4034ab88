#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    One of the product's embedded faces, made from a font file compiled into
    the plug-in. The face is built on first use (thread-safe) rather than by a
    static initialiser, because at load time the framework's own statics, which
    building a typeface needs, may not exist yet; the processor's constructor
    touches all three, so they exist before any editor opens.
*/
class EmbeddedFont
{
public:
    enum class Face
    {
        condensedBold,
        bold,
        regular
    };

    constexpr explicit EmbeddedFont (Face f) noexcept : face (f) {}

    const juce::Font& get() const;
    operator const juce::Font&() const { return get(); }
    const juce::Font* operator->() const { return &get(); }

    juce::Font withHeight (float height) const { return get().withHeight (height); }
    juce::Font withPointHeight (float height) const { return get().withPointHeight (height); }

private:
    Face face;
};

/** Condensed bold face: the labels of the note strips. */
inline constexpr EmbeddedFont dinFont { EmbeddedFont::Face::condensedBold };
/** Bold sans-serif face. */
inline constexpr EmbeddedFont myriadBoldFont { EmbeddedFont::Face::bold };
/** Regular sans-serif face: the product toolbar and the editor window. */
inline constexpr EmbeddedFont myriadRegularFont { EmbeddedFont::Face::regular };
