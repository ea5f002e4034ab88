#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <expat.h>

namespace qrn::StateXml
{
namespace
{
/* The framework writes every character outside printable ASCII as a decimal numeric
   reference, whatever it is: a juce::String may hold control characters, U+FFFE and
   U+FFFF, UTF-16 surrogates and values above U+10FFFF (it keeps the bytes of a file name
   that is not UTF-8 as they are, and reads them as such characters). XML allows no
   reference to most of them, and Expat refuses them. Before the parse, each such
   reference becomes an escape: the escape character followed by the value in seven
   decimal digits. The escape character itself, raw or referenced, is escaped the same
   way, so genuine text is never mistaken for an escape, and the tree builder turns every
   escape back into its character. Comments and CDATA sections hold no references: they
   are copied as they are (a raw escape character inside CDATA, which is text, is
   escaped). */
constexpr juce::uint32 escapeCharacter = 0x10fffd; // the last private-use character
constexpr char escapeBytes[] = "\xF4\x8F\xBF\xBD";  // its UTF-8 form
constexpr size_t escapeLength = 4;
constexpr int escapeDigits = 7;

/** The largest value a juce::String holds: its UTF-8 reader takes at most 22 bits. */
constexpr juce::uint32 largestStringCharacter = 0x3fffff;

bool isXmlCharacter (juce::uint32 c) noexcept
{
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

/** True for a reference that must reach the tree builder as an escape: one to a
    character the framework writes but XML refuses, or to the escape character. Zero,
    which ends a string and is never written, and values no string holds stay as they
    are, for Expat to refuse. */
bool needsEscape (juce::uint32 c) noexcept
{
    return c == escapeCharacter || (c != 0 && c <= largestStringCharacter && ! isXmlCharacter (c));
}

void appendEscape (std::string& out, juce::uint32 c)
{
    char digits[escapeDigits];
    for (int i = escapeDigits; --i >= 0; c /= 10)
        digits[i] = (char) ('0' + c % 10);

    out.append (escapeBytes, escapeLength);
    out.append (digits, (size_t) escapeDigits);
}

/** The value of the numeric character reference at text[0] ("&#...;" or "&#x...;",
    any number of digits) and its length, or a length of 0 when none starts there.
    Values above what a string holds read as largestStringCharacter + 1. */
std::pair<juce::uint32, size_t> readCharacterReference (std::string_view text) noexcept
{
    if (text.size() < 4 || text[0] != '&' || text[1] != '#')
        return {};

    const bool hex = text[2] == 'x';
    const auto firstDigit = hex ? (size_t) 3 : (size_t) 2;
    juce::uint32 value = 0;
    auto i = firstDigit;

    for (; i < text.size(); ++i)
    {
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i])
                               : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0)
            break;

        value = juce::jmin (value * (hex ? 16u : 10u) + (juce::uint32) digit, largestStringCharacter + 1);
    }

    if (i == firstDigit || i >= text.size() || text[i] != ';')
        return {};

    return { value, i + 1 };
}

/** The text with escapes in place of the references Expat refuses and of the escape
    character; empty when nothing needed one. */
std::string withEscapes (std::string_view text)
{
    std::string escaped;
    size_t copied = 0;

    auto replace = [&] (size_t at, size_t length, juce::uint32 character)
    {
        // Room for the most the text can become, taken once: what is replaced is at least
        // four bytes long and its escape is eleven. Pages never written cost nothing,
        // and a string grown step by step would copy itself over and over.
        if (copied == 0 && escaped.empty())
            escaped.reserve (text.size() / 4 * (escapeLength + escapeDigits) + escapeLength + escapeDigits);

        escaped.append (text.data() + copied, at - copied);
        appendEscape (escaped, character);
        copied = at + length;
    };

    auto escapeRawCharacters = [&] (size_t from, size_t to)
    {
        for (auto at = text.find (escapeBytes, from, escapeLength); at < to; at = text.find (escapeBytes, at + escapeLength, escapeLength))
            replace (at, escapeLength, escapeCharacter);
    };

    for (size_t at = 0; at < text.size();)
    {
        const auto next = text.find_first_of (std::string_view ("&<\xF4", 3), at);
        if (next == std::string_view::npos)
            break;

        at = next;
        const auto rest = text.substr (at);

        if (rest[0] == '&')
        {
            const auto [character, length] = readCharacterReference (rest);
            if (length > 0 && needsEscape (character))
                replace (at, length, character);

            at += juce::jmax ((size_t) 1, length);
        }
        else if (rest[0] == '<')
        {
            // Comments and CDATA sections end at the first end marker, as for Expat; one
            // that does not end leaves the rest as it is, for Expat to refuse.
            const bool comment = rest.substr (0, 4) == "<!--";
            const bool cdata = ! comment && rest.substr (0, 9) == "<![CDATA[";

            if (! comment && ! cdata)
            {
                ++at;
                continue;
            }

            const auto end = text.find (comment ? "-->" : "]]>", at + (comment ? 4 : 9));
            const auto stop = end == std::string_view::npos ? text.size() : end + 3;

            if (cdata)
                escapeRawCharacters (at, stop);

            at = stop;
        }
        else
        {
            if (rest.substr (0, escapeLength) == std::string_view (escapeBytes, escapeLength))
            {
                replace (at, escapeLength, escapeCharacter);
                at += escapeLength;
            }
            else
            {
                ++at;
            }
        }
    }

    if (copied > 0)
        escaped.append (text.data() + copied, text.size() - copied);

    return escaped;
}

/** UTF-16 text with a byte-order mark (as the framework's reader took it) as UTF-8;
    nullopt when the bytes do not start with such a mark, an empty string when they
    are not valid UTF-16. */
std::optional<std::string> utf8FromUtf16 (std::string_view bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;

    const auto first = (unsigned char) bytes[0], second = (unsigned char) bytes[1];
    const bool bigEndian = first == 0xfe && second == 0xff;
    if (! bigEndian && ! (first == 0xff && second == 0xfe))
        return std::nullopt;

    if (bytes.size() % 2 != 0)
        return std::string();

    auto unitAt = [&] (size_t i) -> juce::uint32
    {
        const auto a = (juce::uint32) (unsigned char) bytes[i], b = (juce::uint32) (unsigned char) bytes[i + 1];
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };

    std::string utf8;
    utf8.reserve (bytes.size() * 3 / 2);

    for (size_t i = 2; i < bytes.size(); i += 2)
    {
        auto c = unitAt (i);

        if (c >= 0xdc00 && c <= 0xdfff)
            return std::string();

        if (c >= 0xd800 && c <= 0xdbff)
        {
            const auto low = i + 3 < bytes.size() ? unitAt (i + 2) : 0u;
            if (low < 0xdc00 || low > 0xdfff)
                return std::string();

            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }

        char encoded[4];
        juce::CharPointer_UTF8 writer (encoded);
        writer.write ((juce::juce_wchar) c);
        utf8.append (encoded, (size_t) (writer.getAddress() - encoded));
    }

    return utf8;
}

/** Builds the framework's element tree from Expat's events. Children are collected per
    open element and linked in once it closes (the framework's own append walks the
    whole list each time); text is collected as bytes and converted once. */
class TreeBuilder
{
public:
    TreeBuilder (XML_Parser p, bool withEscapes) : parser (p), escapesUsed (withEscapes)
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

    /** Text as read, with every escape turned back into its character. */
    juce::String toString (const char* utf8, size_t numBytes) const
    {
        const std::string_view text (utf8, numBytes);
        if (! escapesUsed || text.find (escapeBytes, 0, escapeLength) == std::string_view::npos)
            return juce::String::fromUTF8 (utf8, (int) numBytes);

        std::string unescaped;
        unescaped.reserve (numBytes);
        size_t copied = 0;

        for (auto at = text.find (escapeBytes, 0, escapeLength); at != std::string_view::npos;
             at = text.find (escapeBytes, copied, escapeLength))
        {
            unescaped.append (utf8 + copied, at - copied);

            // Every escape character here starts an escape: the text before the parse held no other.
            juce::uint32 c = 0;
            auto end = at + escapeLength;
            for (; end < text.size() && end < at + escapeLength + escapeDigits && text[end] >= '0' && text[end] <= '9'; ++end)
                c = c * 10 + (juce::uint32) (text[end] - '0');

            // The framework's own UTF-8 form of the character, which also carries what
            // UTF-8 does not allow (surrogates, values above U+10FFFF).
            char encoded[4];
            juce::CharPointer_UTF8 writer (encoded);
            writer.write ((juce::juce_wchar) c);
            unescaped.append (encoded, (size_t) (writer.getAddress() - encoded));
            copied = end;
        }

        unescaped.append (utf8 + copied, numBytes - copied);

        // Taken as the bytes they are: the framework's conversion would first ask whether they are valid UTF-8.
        return juce::String (juce::CharPointer_UTF8 (unescaped.data()), juce::CharPointer_UTF8 (unescaped.data() + unescaped.size()));
    }

    XML_Parser parser;
    const bool escapesUsed;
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

    std::string_view text (utf8, numBytes);

    // Expat would switch to UTF-16 on its byte-order mark: such text is converted first,
    // so that it passes the same steps as UTF-8.
    const auto converted = utf8FromUtf16 (text);
    if (converted.has_value())
    {
        if (converted->empty())
            return {};
        text = *converted;
    }

    const auto escaped = withEscapes (text);
    if (! escaped.empty())
        text = escaped;

    if (text.size() > (size_t) std::numeric_limits<int>::max())
        return {};

    // The encoding is fixed: whatever the declaration names, the bytes are read as UTF-8.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return {};

    TreeBuilder builder (parser.get(), ! escaped.empty());

    if (XML_Parse (parser.get(), text.data(), (int) text.size(), XML_TRUE) != XML_STATUS_OK)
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
    // In one pass: the framework's removal looks for the child from the start of the list,
    // which costs nothing only for the first child. Every child is taken off the front;
    // text goes, elements are linked back in their order once all have been seen.
    std::vector<std::unique_ptr<juce::XmlElement>> kept;

    while (auto* first = element.getFirstChildElement())
    {
        element.removeChildElement (first, false);
        std::unique_ptr<juce::XmlElement> child (first);

        if (! child->isTextElement())
        {
            removeTextElements (*child);
            kept.push_back (std::move (child));
        }
    }

    for (auto child = kept.rbegin(); child != kept.rend(); ++child)
        element.prependChildElement (child->release());
}
} // namespace qrn::StateXml
