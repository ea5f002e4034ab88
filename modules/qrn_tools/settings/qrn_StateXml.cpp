#include <charconv>
#include <cstring>
#include <unordered_set>

#include <expat.h>

namespace qrn::StateXml
{
namespace
{
/* The framework writes every character it does not print as a numeric reference,
   control characters and U+FFFE and U+FFFF among them (a preset name taken from a
   file name may hold them), but XML allows no reference to those, and Expat refuses
   them. Such a reference is read through a stand-in from the last private-use
   plane, which the tree builder turns back into the character. In a document that
   holds such a reference, a stand-in character of its own is read as the
   character it stands in for; the plug-in writes none. */
constexpr juce::uint32 firstStandIn = 0x10ff00;

bool isWrittenButNotXml (juce::uint32 c) noexcept
{
    return (c >= 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff;
}

juce::uint32 standInFor (juce::uint32 c) noexcept { return c < 0x20 ? firstStandIn + c : 0x100000 + c; }

juce::uint32 characterForStandIn (juce::uint32 c) noexcept
{
    if (c >= firstStandIn && c < firstStandIn + 0x20 && isWrittenButNotXml (c - firstStandIn))
        return c - firstStandIn;

    if (c == 0x10fffe || c == 0x10ffff)
        return c - 0x100000;

    return c;
}

/** The code point of the numeric character reference at text[0] ("&#...;" or
    "&#x...;") and its length, or a length of 0 when none starts there. */
std::pair<juce::uint32, size_t> readCharacterReference (const char* text, size_t size) noexcept
{
    if (size < 4 || text[0] != '&' || text[1] != '#')
        return {};

    const bool hex = text[2] == 'x';
    size_t i = hex ? 3 : 2;
    juce::uint32 value = 0;
    const auto firstDigit = i;

    // Eight digits hold every code point; anything longer is left to Expat to refuse.
    for (; i < size && i < firstDigit + 8; ++i)
    {
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i])
                               : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0)
            break;

        value = value * (hex ? 16u : 10u) + (juce::uint32) digit;
    }

    if (i == firstDigit || i >= size || text[i] != ';')
        return {};

    return { value, i + 1 };
}

/** The text with every reference to a character that the framework writes but XML
    refuses replaced by a reference to its stand-in; empty when there is none. */
std::string withStandInReferences (const char* text, size_t size)
{
    std::string replaced;
    size_t copied = 0;

    for (const auto* amp = static_cast<const char*> (std::memchr (text, '&', size)); amp != nullptr;)
    {
        const auto at = (size_t) (amp - text);
        const auto [character, length] = readCharacterReference (amp, size - at);

        if (length > 0 && isWrittenButNotXml (character))
        {
            replaced.append (text + copied, at - copied);
            replaced += "&#" + std::to_string (standInFor (character)) + ";";
            copied = at + length;
        }

        const auto next = at + juce::jmax ((size_t) 1, length);
        amp = next < size ? static_cast<const char*> (std::memchr (text + next, '&', size - next)) : nullptr;
    }

    if (! replaced.empty())
        replaced.append (text + copied, size - copied);

    return replaced;
}

/** Builds the framework's element tree from Expat's events. Children are collected per
    open element and linked in once it closes (the framework's own append walks the
    whole list each time); text is collected as bytes and converted once. */
class TreeBuilder
{
public:
    TreeBuilder (XML_Parser p, bool withStandIns) : parser (p), standInsUsed (withStandIns)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characterData);
        XML_SetProcessingInstructionHandler (parser, refuseInstruction);
        XML_SetStartDoctypeDeclHandler (parser, refuseDoctype);
        XML_SetEntityDeclHandler (parser, refuseEntity);
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    std::unique_ptr<juce::XmlElement> takeRoot()
    {
        if (refused || root == nullptr || ! open.empty())
            return {};
        return std::move (root);
    }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

private:
    struct OpenElement
    {
        juce::XmlElement* element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        of (userData).start (name, attributes);
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        of (userData).end();
    }

    static void XMLCALL characterData (void* userData, const XML_Char* text, int length)
    {
        auto& self = of (userData);
        if (! self.open.empty())
            self.text.append (text, (size_t) length);
    }

    static void XMLCALL refuseInstruction (void* userData, const XML_Char*, const XML_Char*) { of (userData).refuse(); }

    static void XMLCALL refuseDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of (userData).refuse();
    }

    static void XMLCALL refuseEntity (void* userData, const XML_Char*, int, const XML_Char*, int,
                                      const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        of (userData).refuse();
    }

    void start (const XML_Char* name, const XML_Char** attributes)
    {
        if (refused)
            return;

        if ((int) open.size() >= maximumDepth)
            return refuse();

        int count = 0;
        for (auto** a = attributes; *a != nullptr; a += 2)
        {
            if (++count > maximumAttributesPerElement)
                return refuse();

            if (attributeNames.insert (*a).second && (int) attributeNames.size() > maximumAttributeNames)
                return refuse();
        }

        flushText();

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

        // Expat has refused repeated names already, so every one is new here.
        for (auto** a = attributes; *a != nullptr; a += 2)
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])),
                                   toString (a[1], std::strlen (a[1])));

        auto* raw = element.get();
        if (open.empty())
            root = std::move (element);
        else
            open.back().children.push_back (std::move (element));

        open.push_back ({ raw, {} });
    }

    void end()
    {
        if (refused || open.empty())
            return;

        flushText();

        auto& closing = open.back();
        for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
            closing.element->prependChildElement (child->release());

        open.pop_back();
    }

    /** Text between two tags becomes a text element, unless it is only blanks (as the
        framework's reader keeps it). */
    void flushText()
    {
        if (text.empty())
            return;

        const auto converted = toString (text.data(), text.size());
        text.clear();

        if (converted.containsNonWhitespaceChars())
            open.back().children.emplace_back (juce::XmlElement::createTextElement (converted));
    }

    /** Text as read, with the characters behind stand-ins put back. */
    juce::String toString (const char* utf8, size_t numBytes) const
    {
        auto converted = juce::String::fromUTF8 (utf8, (int) numBytes);
        if (! standInsUsed)
            return converted;

        std::u32string characters;
        characters.reserve ((size_t) converted.length());

        for (auto p = converted.getCharPointer(); ! p.isEmpty();)
            characters += (char32_t) characterForStandIn ((juce::uint32) p.getAndAdvance());

        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (characters.c_str())));
    }

    XML_Parser parser;
    const bool standInsUsed;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<OpenElement> open;
    std::string text;
    std::unordered_set<std::string> attributeNames;
    bool refused = false;
};

struct ParserDeleter
{
    void operator() (XML_Parser p) const { XML_ParserFree (p); }
};
} // namespace

std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    // The encoding is fixed: whatever the declaration names, the bytes are read as UTF-8.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return {};

    const auto replaced = withStandInReferences (utf8, numBytes);
    if (! replaced.empty())
    {
        if (replaced.size() > (size_t) std::numeric_limits<int>::max())
            return {};

        utf8 = replaced.data();
        numBytes = replaced.size();
    }

    TreeBuilder builder (parser.get(), ! replaced.empty());

    if (XML_Parse (parser.get(), utf8, (int) numBytes, XML_TRUE) != XML_STATUS_OK)
        return {};

    return builder.takeRoot();
}

std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& utf8)
{
    return parse (static_cast<const char*> (utf8.getData()), utf8.getSize());
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    auto size = (size_t) juce::jmin (sizeInBytes - 8, length);

    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, size)))
        size = (size_t) (zero - text);

    return parse (text, size);
}

std::optional<double> readNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto* start = trimmed.toRawUTF8();
    const auto* end = start + trimmed.getNumBytesAsUTF8();

    // from_chars reads no leading '+', and reads "inf" and "nan", which are refused below.
    const bool plus = start != end && *start == '+';
    if (plus)
        ++start;

    if (start == end || ! ((*start == '-' && ! plus) || *start == '.' || (*start >= '0' && *start <= '9')))
        return {};

    double value = 0.0;
    const auto [stop, error] = std::from_chars (start, end, value, std::chars_format::general);

    if (error != std::errc() || stop != end || ! std::isfinite (value))
        return {};

    return value;
}

void removeTextElements (juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->isTextElement())
            element.removeChildElement (child, true);
        else
            removeTextElements (*child);

        child = next;
    }
}
} // namespace qrn::StateXml
