#pragma once

namespace qrn
{
/**
    The one reader for XML that comes from outside: saved states from host
    projects, preset files (current and legacy), and the settings files.

    The text is parsed by Expat, which is made for untrusted input: its time is
    linear in the input and it keeps no recursion per level. The framework's
    element tree is built from its events, so everything after the parse works
    on a juce::XmlElement as before.

    The text is read as UTF-8, whatever its declaration names. Text that starts
    with a UTF-16 byte-order mark is read as UTF-16 (the framework's reader took
    such files), converted to UTF-8 first; no other encoding is read.

    Everything the framework's writers produce reads back as it was written. They
    write every character outside printable ASCII as a numeric reference, also
    those XML allows no reference to: control characters, U+FFFE and U+FFFF,
    UTF-16 surrogates and values up to 0x3FFFFF, which a juce::String holds when
    it was made from bytes that are not UTF-8 (a file name, for example). Such
    references are read as the characters they name; nothing else in the text
    changes, and references inside comments and CDATA sections stay text.

    Refused, and nullptr returned, are:
      - text that is not well-formed XML, or not valid UTF-8 (a sequence cut at
        the end included) or, after its byte-order mark, not valid UTF-16, or
        that holds a zero byte;
      - a reference to zero or to a value above 0x3FFFFF, which no writer of the
        framework produces;
      - a document type declaration (and with it every entity declaration and
        external entity), and any processing instruction (the XML declaration
        at the start is not one);
      - an element that repeats an attribute;
      - nesting deeper than maximumDepth, an element with more than
        maximumAttributesPerElement attributes, or more than
        maximumAttributeNames different attribute names in one document.
    The limits lie far above anything the plug-in writes; they keep the cost of
    the framework's element tree (whose attributes and names are looked up
    one by one) linear, and its recursive copy and destruction shallow.
*/
namespace StateXml
{
constexpr int maximumDepth = 256;
constexpr int maximumAttributesPerElement = 64;
constexpr int maximumAttributeNames = 1024;

/** The parsed root element of UTF-8 text, or nullptr when it is refused. */
std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes);
std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& utf8);
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

/** The framework's binary XML form ("VC2!", a 32-bit length, the text), parsed
    as above; nullptr when the bytes are not in that form. As the framework
    reads it, the text is the shorter of the length field and the bytes there
    are, and ends at a zero byte. */
std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);

/** The number a text holds: an optional sign, digits with an optional
    fraction and exponent, and blanks around them; nothing else. Empty for
    anything else, and for a number that is not finite or too large or too
    small for a double. */
std::optional<double> readNumber (const juce::String& text);

/** Removes every text node below the element. States are trees of elements and
    attributes; text carries nothing a restore reads, and the framework's
    single-line writer (used for the binary form) dereferences a null line ending
    when an element with long attributes follows a text node. */
void removeTextElements (juce::XmlElement& element);
} // namespace StateXml
} // namespace qrn
