namespace qrn::StateXml
{
namespace
{
bool startsWith (juce::String::CharPointerType p, const char* literal)
{
    for (; *literal != 0; ++literal, ++p)
        if (*p != (juce::juce_wchar) (unsigned char) *literal)
            return false;

    return true;
}

/** Length of the reference starting after an '&' (up to and including its ';'),
    or 0 when it is not one the framework writes. */
int plainReferenceLength (juce::String::CharPointerType p)
{
    for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (startsWith (p, name))
            return (int) std::strlen (name);

    if (*p != '#')
        return 0;

    ++p;
    const bool hex = (*p == 'x' || *p == 'X');
    if (hex)
        ++p;

    int digits = 0;
    for (;; ++p, ++digits)
    {
        const auto c = *p;
        if (c == ';')
            break;

        const bool isDigit = hex ? juce::CharacterFunctions::getHexDigitValue (c) >= 0
                                 : (c >= '0' && c <= '9');
        if (! isDigit || digits >= (hex ? 8 : 12))
            return 0;
    }

    if (digits == 0)
        return 0;

    return 1 + (hex ? 1 : 0) + digits + 1;
}
} // namespace

bool usesOnlyPlainEntities (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = *p;

        if (c == '<' && startsWith (p + 1, "!DOCTYPE"))
            return false;

        if (c == '&')
        {
            const auto length = plainReferenceLength (p + 1);
            if (length == 0)
                return false;

            p += length + 1;
            continue;
        }

        ++p;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (! usesOnlyPlainEntities (text))
        return {};

    return juce::parseXML (text);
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

std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length)));
}
} // namespace qrn::StateXml
