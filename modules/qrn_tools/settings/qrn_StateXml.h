#pragma once

namespace qrn
{
/**
    Reading saved states and preset files, which come from outside (host projects,
    files users pass around) and are parsed as XML.

    Everything the framework writes for a state uses only the five predefined XML
    entities and numeric character references, and never a document type
    declaration. Text that holds anything else is refused before the framework's
    parser sees it: its handling of declared and unknown entities can be made to
    loop without end by a damaged file.
*/
namespace StateXml
{
/** True when the text declares no document type and every '&' starts a
    predefined entity or a character reference. */
bool usesOnlyPlainEntities (const juce::String& text);

/** The parsed element, or nullptr for text that is refused or not XML. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

/** Removes every text node below the element. States are trees of elements and
    attributes; text carries nothing a restore reads, and the framework's
    single-line writer (used for the binary form) dereferences a null line ending
    when an element with long attributes follows a text node. */
void removeTextElements (juce::XmlElement& element);

/** The framework's binary XML form ("VC2!", a 32-bit length, the text), parsed
    as above; nullptr when the bytes are not in that form. */
std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);
} // namespace StateXml
} // namespace qrn
