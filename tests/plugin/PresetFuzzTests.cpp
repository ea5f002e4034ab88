#include "ToolbarTestSupport.h"
#include "AllocationCounter.h"
#include "ChosenCases.h"

#include <charconv>

#include <map>
#include <random>
#include <set>

using namespace zentara::test;

namespace
{
/** Cases per run: 10,000 in the optimised build; the sanitizer builds, many times slower,
    try a tenth (ThreadSanitizer) or a fifth (AddressSanitizer, a Debug build) within their
    time limit. ZENTARA_FUZZ_CASES sets another count (10^6 by hand). */
int fuzzCases()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("ZENTARA_FUZZ_CASES", {});
    if (text.isNotEmpty())
        return juce::jmax (1, text.getIntValue());

   #if ZENTARA_TSAN_BUILD
    return 1000;
   #elif ZENTARA_ASAN_BUILD
    return 2000;
   #else
    return 10000;
   #endif
}

/** A number as the plug-in must read it (the test's own reader): a finite double, or nothing. */
std::optional<double> numberIn (const juce::String& text)
{
    auto s = text.trim().toStdString();
    if (! s.empty() && s[0] == '+' && s.size() > 1 && s[1] != '-')
        s.erase (0, 1);
    if (s.empty() || ! (s[0] == '-' || s[0] == '.' || std::isdigit ((unsigned char) s[0])))
        return {};
    double value = 0.0;
    const auto [end, error] = std::from_chars (s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || ! std::isfinite (value))
        return {};
    return value;
}

/** Each parameter's plain value after an accepted preset: what the file's parameter tree
    gives it (the last entry with its ID, in the parameter's own range and steps; a parameter
    without an entry or without a value goes to its default), or, when the file holds no
    parameter tree, the value it had. */
std::vector<float> expectedAfterLoad (const juce::MemoryBlock& bytes, ZuboAudioProcessor& processor, const std::vector<float>& before)
{
    auto expected = before;
    const auto xml = qrn::StateXml::fromBinary (bytes.getData(), (int) bytes.getSize());
    if (xml == nullptr)
        return expected;

    const juce::XmlElement* tree = nullptr;
    for (auto* child : xml->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("ZTA"))
        {
            tree = child;
            break;
        }

    if (tree == nullptr)
        return expected;

    std::map<juce::String, juce::ValueTree> entries;
    for (auto* child : tree->getChildIterator())
    {
        auto entry = juce::ValueTree::fromXml (*child);

        // A value that is not a finite number counts as no entry: the parameter takes its
        // default.
        if (entry.hasProperty ("value"))
        {
            const auto number = numberIn (entry.getProperty ("value").toString());
            if (! number.has_value())
                continue;
            entry.setProperty ("value", juce::jlimit (-1.0e30, 1.0e30, *number), nullptr);
        }

        entries[entry.getProperty ("id").toString()] = entry;
    }

    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        const auto found = entries.find (p->getParameterID());
        const auto entry = found != entries.end() ? found->second : juce::ValueTree();
        const auto v = (float) entry.getProperty ("value", p->convertFrom0to1 (p->getDefaultValue()));
        if (v != before[(size_t) i])
            expected[(size_t) i] = p->convertFrom0to1 (p->convertTo0to1 (v));
    }

    return expected;
}

std::vector<float> plainValues (ZuboAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (processor.parameters.getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID())->load());
    return values;
}

/** The index of the first parameter whose value differs from the expected one, or -1. */
int firstDifference (const std::vector<float>& actual, const std::vector<float>& expected)
{
    for (size_t i = 0; i < actual.size(); ++i)
    {
        const auto a = actual[i], e = expected[i];
        const auto same = (std::isnan (a) && std::isnan (e)) || a == e
                       || std::abs (a - e) <= 1.0e-5f * juce::jmax (1.0f, std::abs (e));
        if (! same)
            return (int) i;
    }
    return -1;
}

/** The random sequence's seed: fixed in CI; ZENTARA_FUZZ_SEED shifts it, so long runs by
    hand can be split over several processes that each try other cases. */
unsigned int fuzzSeed (unsigned int base)
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("ZENTARA_FUZZ_SEED", {});
    return base + (unsigned int) text.getIntValue();
}

/** Replaces a file's content in place (cheaper than the framework's replace through a temporary file). */
void overwrite (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    out.write (bytes.getData(), bytes.getSize());
}

/** Everything a load may change, cheap to compare. */
struct Snapshot
{
    std::vector<float> values;
    juce::ValueTree pluginState;
    juce::String label;
    juce::File current;

    static Snapshot of (ToolbarRig& rig)
    {
        Snapshot s;
        for (auto* p : rig.processor.getParameters())
            s.values.push_back (p->getValue());
        {
            const juce::ScopedLock lock (rig.processor.getPluginStateLock());
            s.pluginState = rig.processor.pluginState.createCopy();
        }
        s.label = rig.toolbar->presetNameLabel.getText();
        s.current = rig.toolbar->currentPresetFile;
        return s;
    }

    bool operator== (const Snapshot& other) const
    {
        // Bitwise: an accepted file may have brought NaN values, which equal nothing.
        return values.size() == other.values.size()
            && std::memcmp (values.data(), other.values.data(), values.size() * sizeof (float)) == 0
            && pluginState.toXmlString() == other.pluginState.toXmlString()
            && label == other.label && current == other.current;
    }
};

class Mutator
{
public:
    explicit Mutator (juce::MemoryBlock validState, juce::String validText)
        : state (std::move (validState)), text (std::move (validText))
    {
    }

    /** One mutated preset: bytes, and whether it is meant as a legacy .xml file. */
    juce::MemoryBlock next (std::mt19937& random)
    {
        std::uniform_int_distribution<int> kind (0, 7);
        auto data = state;
        auto* bytes = static_cast<juce::uint8*> (data.getData());
        const auto size = data.getSize();
        auto anyIndex = [&] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); };

        switch (kind (random))
        {
            case 0: // bit flips anywhere
            {
                const auto flips = std::uniform_int_distribution<int> (1, 16) (random);
                for (int i = 0; i < flips; ++i)
                    bytes[anyIndex (size)] ^= (juce::uint8) (1u << std::uniform_int_distribution<int> (0, 7) (random));
                return data;
            }
            case 1: // the magic number and the length field
            {
                const juce::uint32 lengths[] = { 0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu,
                                                 (juce::uint32) size, (juce::uint32) size - 8u, (juce::uint32) size - 9u,
                                                 (juce::uint32) random() };
                const auto length = juce::ByteOrder::swapIfBigEndian (lengths[anyIndex (std::size (lengths))]);
                std::memcpy (bytes + 4, &length, 4);
                if (random() % 4 == 0)
                    bytes[anyIndex (4)] ^= 0xff;
                return data;
            }
            case 2: // truncation
                data.setSize (anyIndex (size + 1));
                return data;
            case 3: // a run of random bytes
            {
                const auto start = anyIndex (size);
                const auto length = juce::jmin (size - start, (size_t) std::uniform_int_distribution<int> (1, 64) (random));
                for (size_t i = 0; i < length; ++i)
                    bytes[start + i] = (juce::uint8) random();
                return data;
            }
            case 4: // the XML text with characters replaced, as text
            {
                auto t = text;
                const auto edits = std::uniform_int_distribution<int> (1, 8) (random);
                const char alphabet[] = "<>/=\"' &;!?-[]ZTAztaStatePARAMidvalue0123456789.\n";
                for (int i = 0; i < edits; ++i)
                {
                    const auto at = (int) anyIndex ((size_t) t.length());
                    t = t.replaceSection (at, 1, juce::String::charToString ((juce::juce_wchar) alphabet[anyIndex (sizeof (alphabet) - 1)]));
                }
                juce::MemoryBlock out;
                out.append (t.toRawUTF8(), t.getNumBytesAsUTF8());
                return out;
            }
            case 5: // the XML text edited, in the binary form (the length adjusted)
            {
                auto xml = juce::parseXML (text);
                mutateTree (*xml, random, 0);
                juce::MemoryBlock out;
                juce::AudioProcessor::copyXmlToBinary (*xml, out);
                return out;
            }
            case 6: // random XML with an accepted root
            {
                const char* roots[] = { "ztaState", "ZTA", "PluginState", "ZTASTATE" };
                juce::XmlElement root (roots[anyIndex (4)]);
                randomChildren (root, random, 0);
                juce::MemoryBlock out;
                if (random() % 2 == 0)
                    juce::AudioProcessor::copyXmlToBinary (root, out);
                else
                {
                    const auto t = root.toString();
                    out.append (t.toRawUTF8(), t.getNumBytesAsUTF8());
                }
                return out;
            }
            default: // bytes inserted or removed
            {
                juce::MemoryBlock out;
                const auto at = anyIndex (size);
                out.append (bytes, at);
                if (random() % 2 == 0)
                    for (int i = std::uniform_int_distribution<int> (1, 32) (random); --i >= 0;)
                    {
                        const auto b = (juce::uint8) random();
                        out.append (&b, 1);
                    }
                const auto skip = juce::jmin (size - at, (size_t) (random() % 16));
                out.append (bytes + at + skip, size - at - skip);
                return out;
            }
        }
    }

private:
    static juce::String randomName (std::mt19937& random)
    {
        const char* names[] = { "PARAM", "ZTA", "PluginState", "midSideTree", "stereoModeTree", "x", "" };
        return names[random() % 7];
    }

    static juce::String randomValue (std::mt19937& random)
    {
        const char* values[] = { "0", "1", "-1", "1e308", "-1e308", "nan", "inf", "", "abc", "0.5", "999999999999" };
        return values[random() % 11];
    }

    void randomChildren (juce::XmlElement& parent, std::mt19937& random, int depth)
    {
        const auto count = (int) (random() % 6);
        for (int i = 0; i < count; ++i)
        {
            auto name = randomName (random);
            if (name.isEmpty())
                name = "e";
            auto* child = parent.createNewChildElement (name);
            child->setAttribute ("id", random() % 2 == 0 ? juce::String ("filterGainA4") : juce::String ("id") + juce::String ((int) (random() % 100)));
            child->setAttribute ("value", randomValue (random));
            if (depth < 4)
                randomChildren (*child, random, depth + 1);
        }
    }

    void mutateTree (juce::XmlElement& element, std::mt19937& random, int depth)
    {
        if (random() % 5 == 0)
        {
            const auto name = randomName (random);
            element.setTagName (name.isEmpty() ? juce::String ("y") : name);
        }

        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (random() % 50 == 0)
                element.setAttribute (element.getAttributeName (i), randomValue (random));

        if (random() % 20 == 0)
            element.deleteAllChildElements();

        if (depth < 3)
            for (auto* child : element.getChildIterator())
                if (random() % 10 == 0)
                    mutateTree (*child, random, depth + 1);
    }

    juce::MemoryBlock state;
    juce::String text;
};

// Mutated and truncated preset files: the loader and the processor's restore never
// crash, and a file they reject changes nothing at all.
TEST (PresetFuzz, MutatedPresetsAreLoadedOrRejectedWithoutAnyChange)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig ("fuzz");
    rig.set ("outputGain", -3.0f);
    const auto valid = rig.state();
    const auto validText = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize())->toString();

    Mutator mutator (valid, validText);
    std::mt19937 random (fuzzSeed (20261213));
    const auto file = rig.folder.getChildFile ("fuzz.zentarapatch");
    const auto cases = fuzzCases();
    int accepted = 0, rejected = 0;

    for (int i = 0; i < cases; ++i)
    {
        const auto bytes = mutator.next (random);
        overwrite (file, bytes);

        const auto before = Snapshot::of (rig);
        const auto valuesBefore = plainValues (rig.processor);
        const auto started = juce::Time::getMillisecondCounterHiRes();

        // Every 50th case goes the whole way, with its alert; the others skip only the window.
        bool wasRejected = false;
        if (i % 50 == 0)
        {
            rig.toolbar->loadPresetFile (file);
            wasRejected = rig.toolbar->alertWindow != nullptr;
            if (wasRejected)
            {
                ASSERT_EQ (rig.alertTitle(), "Invalid Save Data") << "case " << i;
            }
            rig.toolbar->alertWindow.reset();
        }
        else
        {
            const auto result = rig.toolbar->tryLoadPresetFile (file);
            ASSERT_TRUE (result == qrn::TopToolbar::LoadResult::loaded || result == qrn::TopToolbar::LoadResult::invalid) << "case " << i;
            wasRejected = result == qrn::TopToolbar::LoadResult::invalid;
        }

        // A file that keeps the loader busy for seconds stalls the editor: kept for a look.
        if (juce::Time::getMillisecondCounterHiRes() - started > 5000.0)
        {
            buildFolder().getChildFile ("fuzz-slow-case.bin").replaceWithData (bytes.getData(), bytes.getSize());
            FAIL() << "case " << i << " took more than 5 s";
        }

        if (wasRejected)
        {
            ++rejected;
            ASSERT_TRUE (Snapshot::of (rig) == before) << "case " << i;
        }
        else
        {
            ++accepted;
            ASSERT_EQ (rig.toolbar->presetNameLabel.getText(), "fuzz") << "case " << i;
            ASSERT_EQ (rig.toolbar->currentPresetFile, file) << "case " << i;

            const auto expected = expectedAfterLoad (bytes, rig.processor, valuesBefore);
            const auto actual = plainValues (rig.processor);
            const auto differing = firstDifference (actual, expected);
            ASSERT_EQ (differing, -1) << "case " << i << ": " << rig.processor.getParameters()[differing]->getName (100)
                                      << " is " << actual[(size_t) juce::jmax (0, differing)]
                                      << ", the file gives " << expected[(size_t) juce::jmax (0, differing)];
        }

        if (i % 200 == 0)
            pumpMessages (1);

        if (i > 0 && i % 100000 == 0)
            std::cout << "[ fuzz     ] " << i << " cases so far: " << accepted << " accepted, " << rejected << " rejected" << std::endl;
    }

    std::cout << "[ fuzz     ] " << cases << " cases: " << accepted << " accepted, " << rejected << " rejected" << std::endl;
    EXPECT_GT (accepted, 0);
    EXPECT_GT (rejected, 0);
}

// Legacy conversion under the same mutations: a rejected .xml file stays as it was and
// leaves no new file; an accepted one is replaced by a preset that loads.
TEST (PresetFuzz, MutatedLegacyFilesAreConvertedOrLeftAsTheyWere)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig ("fuzz-legacy");
    const auto valid = rig.state();
    const auto validText = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize())->toString();

    Mutator mutator (valid, validText);
    std::mt19937 random (fuzzSeed (7));
    const auto cases = juce::jmax (1, fuzzCases() / 10);

    for (int i = 0; i < cases; ++i)
    {
        const auto bytes = mutator.next (random);
        const auto xmlFile = rig.folder.getChildFile ("legacy.xml");
        const auto target = rig.folder.getChildFile ("legacy.zentarapatch");
        target.deleteFile();
        overwrite (xmlFile, bytes);

        const auto before = Snapshot::of (rig);
        bool wasRejected = false;
        if (i % 50 == 0)
        {
            rig.toolbar->convertLegacyFile (xmlFile);
            wasRejected = rig.toolbar->alertWindow != nullptr;
            rig.toolbar->alertWindow.reset();
        }
        else
        {
            juce::String failure;
            wasRejected = rig.toolbar->tryConvertLegacyFile (xmlFile, failure) != qrn::TopToolbar::LoadResult::loaded;
        }

        if (wasRejected)
        {
            ASSERT_TRUE (xmlFile.existsAsFile()) << "case " << i;
            juce::MemoryBlock kept;
            xmlFile.loadFileAsData (kept);
            ASSERT_TRUE (kept == bytes || (bytes.isEmpty() && kept.isEmpty())) << "case " << i;
            ASSERT_FALSE (target.exists()) << "case " << i;
            ASSERT_TRUE (Snapshot::of (rig) == before) << "case " << i;
        }
        else
        {
            ASSERT_FALSE (xmlFile.exists()) << "case " << i;
            ASSERT_TRUE (target.existsAsFile()) << "case " << i;
            ASSERT_EQ (rig.toolbar->currentPresetFile, target) << "case " << i;
        }

        if (i % 200 == 0)
            pumpMessages (1);
    }
}
} // namespace

namespace
{
// A mutated preset found by the long run (10^6 cases): the framework's XML parser never came
// back from it (it spun in its entity handling). States and presets are refused before the
// parser sees anything but the plain entities the framework itself writes. A regression
// shows as a hang that the test runner's time limit ends.
juce::MemoryBlock parserStallCase()
{
    juce::MemoryBlock bytes;
    sourceFolder().getChildFile ("tests/plugin/fuzz-cases/parser-stall.zentarapatch").loadFileAsData (bytes);
    return bytes;
}

TEST (PresetFuzz, ThePresetThatStalledTheXmlParserIsRejected)
{
    const auto folder = makeTemporaryFolder ("parser-stall");
    const auto file = folder.getChildFile ("stall.zentarapatch");
    const auto bytes = parserStallCase();
    ASSERT_GT (bytes.getSize(), 8u);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    EXPECT_FALSE (qrn::checkSaveDataForValidTag ("ztaState,ZTA,ZTA", file));
}

TEST (PresetFuzz, TheProcessorRefusesTheStateThatStalledTheXmlParserAndKeepsItsOwn)
{
    ZuboAudioProcessor processor;
    auto* gain = processor.parameters.getParameter ("inputGain");
    gain->setValueNotifyingHost (0.25f);

    const auto bytes = parserStallCase();
    ASSERT_GT (bytes.getSize(), 8u);
    EXPECT_FALSE (processor.restoreStateInformation (bytes.getData(), (int) bytes.getSize()));
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_FLOAT_EQ (gain->getValue(), 0.25f);
}

TEST (StateXml, OnlyTheEntitiesTheFrameworkWritesAreAccepted)
{
    struct Case { const char* text; bool accepted; };
    const Case cases[] = {
        { "<a b=\"x &amp; y &quot;z&quot; &apos;w&apos; &lt;&gt;\"/>", true },
        { "<a b=\"&#10;&#x9;&#x1F3B5;\">t&#233;</a>", true },
        { "<a>no references at all</a>", true },
        { "", false },                           // no element
        { "<a b=\"&#x1F;&#1;&#65535;\"/>", true }, // characters XML does not allow, which the framework writes
        { "<a b=\"&#0;\"/>", false },              // ends a string: the framework never writes it
        { "<a b=\"&#xD800;&#57343;\"/>", true },  // halves of UTF-16 pairs, which text made of file-name bytes holds
        { "<a b=\"&#1114112;&#4194303;\"/>", true }, // above U+10FFFF, up to the largest value a string holds
        { "<a b=\"&#4194304;\"/>", false },       // no string holds it
        { "<a b=\"&#00000;\"/>", false },
        { "<a b=\"&#X1f;\"/>", false },          // "&#X" is not a reference
        { "<a b=\"&unknown;\"/>", false },
        { "<a b=\"& alone\"/>", false },
        { "<a b=\"&amp\"/>", false },           // no semicolon
        { "<a b=\"&#;\"/>", false },
        { "<a b=\"&#x;\"/>", false },
        { "<a b=\"&#12a;\"/>", false },
        { "<a b=\"&#1234567890123;\"/>", false }, // longer than the parser reads
        { "<a b=\"&AMP;\"/>", false },           // the framework writes lower case only
        { "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false },
        { "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>", false },
    };

    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (qrn::StateXml::parse (text) != nullptr, c.accepted) << c.text;
    }

    const auto parsed = qrn::StateXml::parse ("<a b=\"x &amp; &#65;\"/>");
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("b"), "x & A");

    const auto controls = qrn::StateXml::parse ("<a b=\"&#x1F;&#1;&#65535;&#233;\">&#9;&#2;</a>");
    ASSERT_NE (controls, nullptr);
    EXPECT_EQ (controls->getStringAttribute ("b"), juce::String::charToString (0x1f) + juce::String::charToString (1)
                                                  + juce::String::charToString (0xffff) + juce::String::charToString (0xe9));
    EXPECT_EQ (controls->getAllSubText(), "\t" + juce::String::charToString (2));
}

/** Bytes of UTF-16 text with its byte-order mark. */
std::string utf16 (const std::u16string& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (auto unit : text)
    {
        const char high = (char) (unit >> 8), low = (char) (unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// Each reference XML refuses reads back as the character the framework wrote, genuine text
// beside it (the reader's own escape character, the private-use characters an earlier
// reader took as stand-ins) stays as it is, and comments and CDATA are left alone. The
// value read is attribute "b" followed by the element's text; none: refused.
TEST (StateXml, ReferencesXmlRefusesReadBackAndNothingElseChanges)
{
    const std::string escape = "\xF4\x8F\xBF\xBD"; // U+10FFFD
    struct Case
    {
        const char* name;
        std::string text;
        std::optional<std::u32string> value;
    };
    const Case cases[] = {
        { "control character beside genuine U+10FF01", "<a b=\"&#1;\xF4\x8F\xBC\x81\"/>", U"\x1\U0010FF01" },
        { "U+FFFE and U+FFFF beside genuine U+10FFFE and U+10FFFF", "<a b=\"&#65534;&#xFFFF;\xF4\x8F\xBF\xBE\xF4\x8F\xBF\xBF\"/>",
          U"\xFFFE\xFFFF\U0010FFFE\U0010FFFF" },
        { "surrogates", "<a b=\"&#55296;&#xdfff;\"/>", std::u32string { 0xd800, 0xdfff } },
        { "above U+10FFFF", "<a b=\"&#1114112;&#x3FFFFF;\"/>", std::u32string { 0x110000, 0x3fffff } },
        { "escape character and digits beside a control character", "<a b=\"&#1;" + escape + "0000065\"/>", U"\x1\U0010FFFD" U"0000065" },
        { "escape character as references", "<a b=\"&#1;&#1114109;&#x10fffd;&#0001114109;\"/>", U"\x1\U0010FFFD\U0010FFFD\U0010FFFD" },
        { "leading zeros", "<a b=\"&#0000000000001;&#x00000000002;\"/>", U"\x1\x2" },
        { "in text", "<a>&#2;" + escape + "12&#xD800;</a>", std::u32string { 2, 0x10fffd, '1', '2', 0xd800 } },
        { "CDATA is text", "<a><![CDATA[&#1;" + escape + "]]>&#1;</a>", U"&#1;\U0010FFFD\x1" },
        { "comments are left out", "<a b=\"&#1;\"><!-- &#1; " + escape + " ]]> -->x<!---->&#3;</a>", U"\x1x\x3" },
        { "unclosed comment", "<a b=\"&#1;\"><!-- &#1;</a>", std::nullopt },
        { "UTF-16, little-endian", utf16 (u"<a b=\"&#1;\u00e9\U0001F3B5\"/>", false), U"\x1\xE9\U0001F3B5" },
        { "UTF-16, big-endian, declared", utf16 (u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"&#55296;\"/>", true),
          std::u32string { 0xd800 } },
        { "UTF-16 with an unpaired surrogate", utf16 (std::u16string (u"<a b=\"") + (char16_t) 0xd800 + u"\"/>", false), std::nullopt },
        { "UTF-16 of an odd length", utf16 (u"<a/>", false) + "x", std::nullopt },
        { "UTF-16 holding zero", utf16 (std::u16string (u"<a b=\"") + (char16_t) 0 + u"\"/>", false), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto xml = qrn::StateXml::parse (c.text.data(), c.text.size());
        ASSERT_EQ (xml != nullptr, c.value.has_value());
        if (xml == nullptr)
            continue;

        std::vector<juce::juce_wchar> codes (c.value->begin(), c.value->end());
        codes.push_back (0);
        const juce::String expected (juce::CharPointer_UTF32 (codes.data()));
        const auto read = xml->getStringAttribute ("b") + xml->getAllSubText();
        EXPECT_EQ (read, expected);
        EXPECT_EQ (read.length(), expected.length());
    }
}

TEST (StateXml, BinaryFormRoundTripsAndRefusesWhatIsNotIt)
{
    juce::XmlElement root ("ztaState");
    root.setAttribute ("text", "a & b < c \"quoted\" 'single'\n\tcontrol");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);

    const auto back = qrn::StateXml::fromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (&root, false));

    EXPECT_EQ (qrn::StateXml::fromBinary (nullptr, 0), nullptr);
    EXPECT_EQ (qrn::StateXml::fromBinary (block.getData(), 8), nullptr);
    auto damaged = block;
    static_cast<char*> (damaged.getData())[0] = 'X';
    EXPECT_EQ (qrn::StateXml::fromBinary (damaged.getData(), (int) damaged.getSize()), nullptr);
}

// Found by the long legacy run: the framework's single-line writer crashed on an element
// with long attributes that follows a text node. Conversion drops text, which no state holds.
TEST (PresetLegacy, ALegacyFileWithTextBeforeALongElementIsConvertedWithoutCrashing)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig;
    const auto xmlFile = rig.folder.getChildFile ("text.xml");
    const juce::String longValue = juce::String::repeatedString ("x", 80);
    ASSERT_TRUE (xmlFile.replaceWithText ("<ztaState>text first<ZTA><PARAM note=\"" + longValue
                                          + "\" id=\"inputGain\" value=\"-6.0\"/></ZTA>more text<PluginState/></ztaState>"));

    juce::String failure;
    EXPECT_EQ (rig.toolbar->tryConvertLegacyFile (xmlFile, failure), qrn::TopToolbar::LoadResult::loaded) << failure;

    const auto converted = rig.folder.getChildFile ("text.zentarapatch");
    ASSERT_TRUE (converted.existsAsFile());
    EXPECT_NEAR (rig.processor.parameters.getRawParameterValue ("inputGain")->load(), -6.0f, 1.0e-4f);
}

TEST (StateXml, TextIsRemovedAtEveryDepthAndElementsStay)
{
    auto xml = juce::parseXML ("<a>one<b>two<c x=\"1\"/>three</b><d/>four</a>");
    ASSERT_NE (xml, nullptr);
    qrn::StateXml::removeTextElements (*xml);
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), "<a><b><c x=\"1\"/></b><d/></a>");
}
} // namespace

namespace
{
/** Text in the framework's binary form, as a host hands a state back. */
juce::MemoryBlock binaryFormOf (const std::string& text)
{
    juce::MemoryBlock block;
    const auto magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

std::string repeated (const std::string& piece, int times)
{
    std::string s;
    s.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

std::string nested (int depth)
{
    return repeated ("<ztaState>", depth) + repeated ("</ztaState>", depth);
}

/** count attributes named n<first>, n<first + 1> ... */
std::string attributes (int first, int count)
{
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += " n" + std::to_string (i) + "=\"1\"";
    return text;
}

/** Entries of count parameters, each with its ID, a value and perEntry attributes of its own. */
std::string entriesWithAttributes (int count, int perEntry)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<PARAM id=\"filterGain" + std::string (i < 9 ? "C" : "D") + std::to_string (i % 9) + "\" value=\"1\""
              + attributes (i * perEntry, perEntry) + "/>";
    return text;
}


/** The inputs found by fuzzing, smallest form; each is refused whole, or accepted with
    what it says. */
struct OutsideXmlCase
{
    const char* name;
    std::string text;
    bool accepted;
};

constexpr int allowedDepth = qrn::StateXml::maximumDepth;

std::vector<OutsideXmlCase> outsideXmlCases()
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    return {
        // the text ends inside a UTF-8 sequence
        { "cut UTF-8 sequence", "<ztaState/>\xF0", false },
        { "cut UTF-8 sequence in a value", "<ztaState a=\"\xE2\x82\"/>", false },
        { "invalid UTF-8 byte", "<ztaState a=\"\xC3\x28\"/>", false },
        { "overlong UTF-8", "<ztaState a=\"\xC0\xAF\"/>", false },
        { "UTF-16 surrogate in UTF-8", "<ztaState a=\"\xED\xA0\x80\"/>", false },
        // processing instructions, wherever they are
        { "processing instruction in an element", "<ztaState><?x?>a</ztaState>", false },
        { "processing instruction after the header", header + "<?x?><ztaState/>", false },
        { "processing instruction after the root", "<ztaState/><?x?>", false },
        // duplicated attributes
        { "duplicated value", "<ztaState><ZTA><PARAM id=\"outputGain\" value=\"nan\" value=\"0\"/></ZTA></ztaState>", false },
        { "duplicated id", "<ztaState><ZTA><PARAM id=\"outputGain\" id=\"inputGain\" value=\"1\"/></ZTA></ztaState>", false },
        // document type declarations and entities
        { "external entity", "<!DOCTYPE ztaState SYSTEM \"/dev/zero\"><ztaState>&e;</ztaState>", false },
        { "internal entity", "<!DOCTYPE ztaState [<!ENTITY e \"x\">]><ztaState a=\"&e;\"/>", false },
        { "declaration without entities", header + "<!DOCTYPE ztaState><ztaState/>", false },
        { "undeclared entity", "<ztaState a=\"&e;\"/>", false },
        // nesting
        { "30,000 levels", nested (30000), false },
        { "one level more than allowed", nested (allowedDepth + 1), false },
        { "as deep as allowed", nested (allowedDepth), true },
        // what the plug-in writes
        { "header and a state", header + "<ztaState><ZTA><PARAM id=\"outputGain\" value=\"-3.0\"/></ZTA></ztaState>", true },
        { "character references", "<ztaState name=\"t&#233;st &amp; &lt;&gt;&quot;&apos;&#x1F3B5;\"/>", true },
        { "a huge exponent", "<ztaState><ZTA><PARAM id=\"outputGain\" value=\"1e99999999999\"/></ZTA></ztaState>", true },
        { "524,288 references", "<ztaState><PluginState CurrentPresetName=\"" + repeated ("&#233;", 524288) + "\"/></ztaState>", true },
        // what the framework writes for text made of file-name bytes that are not UTF-8
        { "surrogate references", "<ztaState><PluginState CurrentPresetName=\"&#55296;&#57343;\"/></ztaState>", true },
        { "references above U+10FFFF", "<ztaState><PluginState CurrentPresetFileLocation=\"/p/&#1114112;&#4194303;\"/></ztaState>", true },
        { "a reference above any string", "<ztaState><PluginState CurrentPresetName=\"&#4194304;\"/></ztaState>", false },
        { "control references beside comments and CDATA",
          "<ztaState><!-- &#1; --><PluginState CurrentPresetName=\"&#1;\"/><![CDATA[&#1;]]></ztaState>", true },
        // as many attributes as the reader takes: the next save, with the preset's name and file, still reads
        { "64 attributes in PluginState", "<ztaState><PluginState" + attributes (0, 64) + "/></ztaState>", true },
        { "1,024 attribute names", "<ztaState><ZTA>" + entriesWithAttributes (16, 62) + "</ZTA><PluginState" + attributes (992, 30)
                                       + "/></ztaState>", true },
    };
}

std::vector<OutsideXmlCase> selectedCases()
{
    return casesChosenByHand (outsideXmlCases());
}

/** Everything a restore may change: the parameters' values, bit for bit, and "PluginState". */
struct ProcessorSnapshot
{
    std::vector<float> values;
    juce::String pluginState;

    static ProcessorSnapshot of (ZuboAudioProcessor& processor)
    {
        ProcessorSnapshot s;
        for (auto* p : processor.getParameters())
            s.values.push_back (p->getValue());
        const juce::ScopedLock lock (processor.getPluginStateLock());
        s.pluginState = processor.pluginState.toXmlString();
        return s;
    }

    bool operator== (const ProcessorSnapshot& other) const
    {
        return values.size() == other.values.size()
            && std::memcmp (values.data(), other.values.data(), values.size() * sizeof (float)) == 0
            && pluginState == other.pluginState;
    }
};

/** What is wrong with the processor after an accepted restore, or empty: every parameter
    finite and in its range, and the state it writes holds for every parameter the value it
    plays. */
std::string problemAfterRestore (ZuboAudioProcessor& processor)
{
    std::map<juce::String, float> playing;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto id = ranged->getParameterID();
        const auto value = processor.parameters.getRawParameterValue (id)->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            return (id + " is " + juce::String (value) + ", outside its range").toStdString();
        playing[id] = value;
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = qrn::StateXml::fromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || xml->getChildByName ("ZTA") == nullptr)
        return "the saved state holds no parameters";

    // The toolbar adds the preset's name and file before it saves: that save reads too.
    {
        juce::XmlElement named (*xml);
        if (auto* state = named.getChildByName ("PluginState"))
        {
            state->setAttribute (qrn::currentPresetNameIdt, "name");
            state->setAttribute (qrn::currentPresetFileLocationIdt, "/presets/name.zentarapatch");
        }
        juce::MemoryBlock withName;
        juce::AudioProcessor::copyXmlToBinary (named, withName);
        if (qrn::StateXml::fromBinary (withName.getData(), (int) withName.getSize()) == nullptr)
            return "the state saved with the preset's name and file is refused";
    }

    for (auto* entry : xml->getChildByName ("ZTA")->getChildIterator())
    {
        const auto id = entry->getStringAttribute ("id");
        const auto found = playing.find (id);
        if (found == playing.end())
            return ("the saved state holds an entry " + id + " that names no parameter").toStdString();

        if (! entry->hasAttribute ("value"))
            continue;

        const auto stored = numberIn (entry->getStringAttribute ("value"));
        const auto e = found->second;
        if (! stored.has_value() || std::abs ((float) *stored - e) > 1.0e-5f * juce::jmax (1.0f, std::abs (e)))
            return (id + " plays " + juce::String (e) + " but is saved as " + entry->getStringAttribute ("value")).toStdString();
    }

    return {};
}

// Each input the fuzzing found, read alone: refused whole, or read with exactly what it says.
TEST (OutsideXml, TheReaderRefusesWhatFuzzingFoundAndReadsWhatThePluginWrites)
{
    for (const auto& c : selectedCases())
    {
        SCOPED_TRACE (c.name);
        const auto block = binaryFormOf (c.text);
        const auto xml = qrn::StateXml::fromBinary (block.getData(), (int) block.getSize());
        EXPECT_EQ (xml != nullptr, c.accepted);
    }

    const auto references = binaryFormOf ("<a b=\"t&#233;st &amp; &lt;&gt;&quot;&apos;&#x1F3B5;\">x&#10;y</a>");
    const auto xml = qrn::StateXml::fromBinary (references.getData(), (int) references.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("b"), juce::String (juce::CharPointer_UTF8 ("t\xc3\xa9st & <>\"'\xf0\x9f\x8e\xb5")));
    EXPECT_EQ (xml->getAllSubText(), "x\ny");
}

// The reader does no work per character of a value: the framework's reader copied the whole
// value again for each reference, so its time grew with the square of the length.
TEST (OutsideXml, ReferencesInALongValueAreReadWithAFewAllocations)
{
    const auto block = binaryFormOf ("<ztaState name=\"" + repeated ("&#233;", 65536) + "\">" + repeated ("&#233;", 65536) + "</ztaState>");
    std::unique_ptr<juce::XmlElement> xml;
    size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        xml = qrn::StateXml::fromBinary (block.getData(), (int) block.getSize());
        allocations = counter.getCount();
    }

    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name").length(), 65536);
    EXPECT_EQ (xml->getAllSubText().length(), 65536);
    EXPECT_LT (allocations, 1000u);
}

// The same inputs as a host's state: a refused one changes nothing; an accepted one leaves
// every parameter finite and in range.
TEST (OutsideXml, AStateIsRefusedWithoutChangeOrRestoredInRange)
{
    ZuboAudioProcessor processor;
    auto* gain = processor.parameters.getParameter ("outputGain");
    gain->setValueNotifyingHost (gain->convertTo0to1 (-3.0f));
    {
        const juce::ScopedLock lock (processor.getPluginStateLock());
        processor.pluginState.setProperty ("CurrentPresetName", "kept", nullptr);
    }
    juce::MemoryBlock baseline;
    processor.getStateInformation (baseline);

    for (const auto& c : selectedCases())
    {
        SCOPED_TRACE (c.name);
        processor.setStateInformation (baseline.getData(), (int) baseline.getSize());

        const auto before = ProcessorSnapshot::of (processor);
        const auto block = binaryFormOf (c.text);
        EXPECT_EQ (processor.restoreStateInformation (block.getData(), (int) block.getSize()), c.accepted);

        if (! c.accepted)
        {
            EXPECT_TRUE (ProcessorSnapshot::of (processor) == before);
            continue;
        }

        EXPECT_EQ (problemAfterRestore (processor), "");
    }
}

TEST (OutsideXml, AHugeExponentRestoresTheDefault)
{
    ZuboAudioProcessor processor;
    auto* gain = processor.parameters.getParameter ("outputGain");
    gain->setValueNotifyingHost (gain->convertTo0to1 (-3.0f));

    for (const auto* value : { "1e99999999999", "-1e99999999999", "1e400", "0x10", "12abc", "", "nan", "-inf" })
    {
        SCOPED_TRACE (value);
        const auto block = binaryFormOf (std::string ("<ztaState><ZTA><PARAM id=\"outputGain\" value=\"") + value + "\"/></ZTA></ztaState>");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (gain->getValue(), gain->getDefaultValue());
        EXPECT_EQ (problemAfterRestore (processor), "");
        gain->setValueNotifyingHost (gain->convertTo0to1 (-3.0f));
    }

    // Without an entry the parameter goes to its default as well, as the framework's restore gives it.
    const auto block = binaryFormOf ("<ztaState><ZTA><PARAM id=\"inputGain\" value=\"1\"/></ZTA></ztaState>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (gain->getValue(), gain->getDefaultValue());
}

// The switches of "PluginState" are read as the framework reads them, without undefined
// behaviour at the edge of the integers, and saved as what is in use.
TEST (OutsideXml, SwitchesAreReadAsBeforeAndSavedAsInUse)
{
    struct Case { const char* text; bool on; };
    const Case cases[] = { { "-2147483648", true }, { "4294967296", false }, { "99999999999999999999", true },
                           { " yes", true }, { "TRUE", true }, { "0", false }, { "-0", false }, { "2abc", true }, { "abc", false } };

    ZuboAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto block = binaryFormOf (std::string ("<ztaState><PluginState fugMode=\"") + c.text + "\"><midSideTree msEncodeIn=\""
                                         + c.text + "\"/></PluginState></ztaState>");
        ASSERT_TRUE (processor.restoreStateInformation (block.getData(), (int) block.getSize()));

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto xml = qrn::StateXml::fromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        const auto* state = xml->getChildByName ("PluginState");
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("fugMode"), c.on ? "1" : "0");
        ASSERT_NE (state->getChildByName ("midSideTree"), nullptr);
        EXPECT_EQ (state->getChildByName ("midSideTree")->getStringAttribute ("msEncodeIn"), c.on ? "1" : "0");
    }
}

// The framework writes the control characters (and U+FFFE and U+FFFF) of a name, which a
// preset's file name can hold, as references that XML does not allow: the state reads back
// as it was saved, in a host's project and in a preset file.
TEST (OutsideXml, AStateWhoseNameHoldsControlCharactersRestoresIt)
{
    juce::String name ("a");
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        name += juce::String::charToString (c);
    name += juce::String::charToString (0xfffe) + juce::String::charToString (0xffff)
          + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9 z"));

    ZuboAudioProcessor saving;
    {
        const juce::ScopedLock lock (saving.getPluginStateLock());
        saving.pluginState.setProperty ("CurrentPresetName", name, nullptr);
    }
    juce::MemoryBlock saved;
    saving.getStateInformation (saved);
    ASSERT_NE (std::string (static_cast<const char*> (saved.getData()), saved.getSize()).find ("&#1;"), std::string::npos);

    ZuboAudioProcessor restoring;
    ASSERT_TRUE (restoring.restoreStateInformation (saved.getData(), (int) saved.getSize()));
    {
        const juce::ScopedLock lock (restoring.getPluginStateLock());
        EXPECT_EQ (restoring.pluginState.getProperty ("CurrentPresetName").toString(), name);
    }

    const auto folder = makeTemporaryFolder ("outside-xml-control-characters");
    const auto preset = folder.getChildFile ("name.zentarapatch");
    ASSERT_TRUE (preset.replaceWithData (saved.getData(), saved.getSize()));
    EXPECT_TRUE (qrn::checkSaveDataForValidTag ("ztaState,ZTA,ZTA", preset));
}

TEST (OutsideXml, AStateWithALongNameMadeOfReferencesRestoresIt)
{
    ZuboAudioProcessor processor;
    const auto block = binaryFormOf ("<ztaState><PluginState CurrentPresetName=\"" + repeated ("&#233;", 524288) + "\"/></ztaState>");
    ASSERT_TRUE (processor.restoreStateInformation (block.getData(), (int) block.getSize()));
    const juce::ScopedLock lock (processor.getPluginStateLock());
    EXPECT_EQ (processor.pluginState.getProperty ("CurrentPresetName").toString(), juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 524288));
}

// The same inputs as preset files, in the binary form and as legacy XML text.
TEST (OutsideXml, APresetFileIsRefusedOrReadAsTheStateIs)
{
    const auto folder = makeTemporaryFolder ("outside-xml-presets");
    for (const auto& c : selectedCases())
    {
        SCOPED_TRACE (c.name);
        const auto binary = folder.getChildFile ("case.zentarapatch");
        const auto block = binaryFormOf (c.text);
        ASSERT_TRUE (binary.replaceWithData (block.getData(), block.getSize()));
        EXPECT_EQ (qrn::checkSaveDataForValidTag ("ztaState,ZTA,ZTA", binary), c.accepted);

        const auto legacy = folder.getChildFile ("case.xml");
        ASSERT_TRUE (legacy.replaceWithData (c.text.data(), c.text.size()));
        EXPECT_EQ (qrn::checkSaveDataForValidTag ("ztaState,ZTA,ZTA", legacy), c.accepted);
        juce::MemoryBlock kept;
        legacy.loadFileAsData (kept);
        EXPECT_TRUE (kept.matches (c.text.data(), c.text.size()));
    }
}

// A restore that clamps a value stores the clamped value: the state written afterwards is
// what plays, also when the parameter had that value already.
TEST (OutsideXml, AfterARestoreTheStateHoldsWhatPlays)
{
    ZuboAudioProcessor processor;
    const auto block = binaryFormOf ("<ztaState><ZTA><PARAM id=\"filterQA4\" value=\"-4.94\"/>"
                                     "<PARAM id=\"filterFreqA4\" value=\"0\"/><PARAM id=\"outputGain\" value=\"1e30\"/>"
                                     "<PARAM id=\"filterGainA4\" value=\"3.04999\"/></ZTA></ztaState>");

    for (int restore = 0; restore < 2; ++restore)
    {
        SCOPED_TRACE (restore);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("filterQA4")->load(), 0.4f);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("filterFreqA4")->load(), 5.0f);
        EXPECT_EQ (problemAfterRestore (processor), "");
    }
}

/** Mutations of a state the plug-in wrote, as text: what the fuzzing used beyond the byte
    edits of Mutator. */
class TextMutator
{
public:
    explicit TextMutator (std::string validText) : text (std::move (validText)) {}

    std::string next (std::mt19937& random)
    {
        auto t = text;
        auto pick = [&] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); };
        auto anyTagStart = [&]
        {
            for (int tries = 0; tries < 16; ++tries)
            {
                const auto at = t.find ('<', pick (t.size()));
                if (at != std::string::npos && at > 0)
                    return at;
            }
            return t.find ("<PARAM");
        };

        switch (pick (7))
        {
            case 0: // deep nesting somewhere
            {
                const int depths[] = { 8, 200, 300, 2000, 30000 };
                const auto depth = depths[pick (std::size (depths))];
                const auto at = anyTagStart();
                t.insert (at, repeated ("<n>", depth) + repeated ("</n>", depth));
                return t;
            }
            case 1: // a long value made of references or plain text
            {
                const auto at = t.find ("value=\"", pick (t.size()));
                if (at == std::string::npos)
                    return t;
                const int lengths[] = { 10, 1000, 50000 };
                const auto piece = random() % 2 == 0 ? std::string ("&#233;") : std::string ("x");
                t.insert (at + 7, repeated (piece, lengths[pick (std::size (lengths))]));
                return t;
            }
            case 2: // an attribute of an entry repeated, with another value
            {
                const auto at = t.find ("<PARAM ", pick (t.size()));
                if (at == std::string::npos)
                    return t;
                t.insert (at + 7, random() % 2 == 0 ? "value=\"nan\" " : "id=\"inputGain\" ");
                return t;
            }
            case 3: // odd numbers in place of a value
            {
                const char* numbers[] = { "nan", "inf", "-inf", "1e99999999999", "-1e99999999999", "1e-99999999999", "-4.94", "0",
                                          "1e308", "1e39", "-0", "0x10", "+5", "1e", ".", "-", "12abc", " 7 ", "\xF0", "3.999999999" };
                for (int n = 1 + (int) pick (8); --n >= 0;)
                {
                    const auto at = t.find ("value=\"", pick (t.size()));
                    if (at == std::string::npos)
                        continue;
                    const auto end = t.find ('"', at + 7);
                    t.replace (at + 7, end - (at + 7), numbers[pick (std::size (numbers))]);
                }
                return t;
            }
            case 4: // an element duplicated or removed
            {
                const auto at = t.find ("<PARAM ", pick (t.size()));
                if (at == std::string::npos)
                    return t;
                const auto end = t.find ("/>", at) + 2;
                const auto element = t.substr (at, end - at);
                if (random() % 2 == 0)
                    t.insert (anyTagStart(), element);
                else
                    t.erase (at, end - at);
                return t;
            }
            case 5: // a piece that refuses the whole text
            {
                const char* pieces[] = { "<?x?>", "<!DOCTYPE ztaState>", "&e;", "\xF0", "\xC0\xAF", "<![CDATA[x]]>", "<!-- c -->", "\xC3" };
                t.insert (anyTagStart(), pieces[pick (std::size (pieces))]);
                return t;
            }
            default: // cut anywhere
                t.resize (pick (t.size() + 1));
                return t;
        }
    }

private:
    std::string text;
};

/** Whether long runs by hand count what goes wrong instead of stopping at the first. */
bool countingOnly()
{
    return juce::SystemStats::getEnvironmentVariable ("ZENTARA_FUZZ_COUNT", {}).isNotEmpty();
}

// Mutated states of the plug-in's own, restored as a host does: nothing crashes or stalls,
// a refused state changes nothing, and an accepted one leaves every parameter finite and in
// range and saves back what plays.
TEST (StateFuzz, MutatedStatesAreRefusedWithoutChangeOrRestoredAsTheyPlay)
{
    ZuboAudioProcessor processor;
    for (int i = 0; i < processor.getParameters().size(); i += 7)
        processor.getParameters()[i]->setValueNotifyingHost ((float) ((i * 37) % 101) / 100.0f);
    {
        const juce::ScopedLock lock (processor.getPluginStateLock());
        processor.pluginState.setProperty ("CurrentPresetName", juce::String (juce::CharPointer_UTF8 ("Pr\xc3\xa9sence \xe2\x99\xaa")), nullptr);
    }

    juce::MemoryBlock valid;
    processor.getStateInformation (valid);
    const auto validText = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize())->toString();

    Mutator bytes (valid, validText);
    TextMutator texts (validText.toStdString());
    std::mt19937 random (fuzzSeed (20261214));
    const auto cases = juce::jmax (1, fuzzCases() / 4);
    const auto counting = countingOnly();
    int accepted = 0, refused = 0, changedWhenRefused = 0, wrongWhenAccepted = 0, slow = 0;

    for (int i = 0; i < cases; ++i)
    {
        juce::MemoryBlock block;
        if (random() % 2 == 0)
            block = bytes.next (random);
        else
        {
            const auto text = texts.next (random);
            block = binaryFormOf (text);
        }

        const auto before = ProcessorSnapshot::of (processor);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto wasAccepted = processor.restoreStateInformation (block.getData(), (int) block.getSize());
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;

        if (took > 1000.0)
        {
            ++slow;
            if (! counting)
            {
                buildFolder().getChildFile ("state-fuzz-slow-case.bin").replaceWithData (block.getData(), block.getSize());
                FAIL() << "case " << i << " took " << took << " ms";
            }
        }

        if (! wasAccepted)
        {
            ++refused;
            if (! (ProcessorSnapshot::of (processor) == before))
            {
                ++changedWhenRefused;
                if (! counting)
                    FAIL() << "case " << i << ": a refused state changed the processor";
            }
            continue;
        }

        ++accepted;
        const auto problem = problemAfterRestore (processor);
        if (! problem.empty())
        {
            ++wrongWhenAccepted;
            if (! counting)
            {
                buildFolder().getChildFile ("state-fuzz-case.bin").replaceWithData (block.getData(), block.getSize());
                FAIL() << "case " << i << ": " << problem;
            }
            // Back to a good state, so later cases do not inherit the fault.
            processor.setStateInformation (valid.getData(), (int) valid.getSize());
        }
    }

    std::cout << "[ fuzz     ] " << cases << " states: " << accepted << " accepted, " << refused << " refused; "
              << changedWhenRefused << " refused but changed, " << wrongWhenAccepted << " accepted out of range or not saved as played, "
              << slow << " over 1 s" << std::endl;
    EXPECT_GT (accepted, 0);
    EXPECT_GT (refused, 0);
    EXPECT_EQ (changedWhenRefused + wrongWhenAccepted + slow, 0);
}
} // namespace

namespace
{
/** The characters the framework reads from text, up to the first zero it reads, held in its
    own UTF-8 form. Bytes the framework keeps as they are but reads otherwise (a sequence cut
    short, an overlong form, a zero read from a lone continuation byte) make its own string
    code overrun: its copy of such text is sized for the characters it reads. */
juce::String asTheFrameworkReadsIt (const juce::String& text)
{
    std::vector<juce::juce_wchar> codes;
    for (auto p = text.getCharPointer();;)
    {
        const auto c = p.getAndAdvance();
        if (c == 0)
            break;
        codes.push_back (c);
    }
    codes.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (codes.data()));
}

/** A piece of text as a juce::String can hold it, from anywhere in its range: ASCII with
    the characters XML escapes, control characters, any code point up to 0x3FFFFF (surrogates,
    U+FFFE and U+FFFF, the last private-use plane and what lies above U+10FFFF), arbitrary
    32-bit values, the text the framework makes of random file-name bytes, and text that
    looks like references, markup or the reader's escapes. */
juce::String drawPiece (std::mt19937& random)
{
    auto pick = [&] (juce::uint32 low, juce::uint32 high) { return std::uniform_int_distribution<juce::uint32> (low, high) (random); };
    auto fromCodes = [] (std::vector<juce::juce_wchar> codes)
    {
        codes.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (codes.data()));
    };

    switch (pick (0, 7))
    {
        case 0:
        {
            std::vector<juce::juce_wchar> codes (pick (1, 8));
            for (auto& c : codes)
                c = (juce::juce_wchar) pick (0x20, 0x7e);
            return fromCodes (codes);
        }
        case 1:
            return fromCodes ({ (juce::juce_wchar) (pick (0, 32) == 32 ? 0x7f : pick (1, 31)) });
        case 2:
            return fromCodes ({ (juce::juce_wchar) pick (0x80, 0xffff) });
        case 3:
        {
            const juce::juce_wchar edges[] = { 0xd800, 0xdbff, 0xdc00, 0xdfff, 0xe000, 0xfffd, 0xfffe, 0xffff, 0x10ff01, 0x10ff1f,
                                               0x10fffd, 0x10fffe, 0x10ffff, 0x110000, 0x1fffff, 0x3fffff };
            return fromCodes ({ edges[pick (0, (juce::uint32) std::size (edges) - 1)] });
        }
        case 4:
            return fromCodes ({ (juce::juce_wchar) pick (0x10000, 0x3fffff) });
        case 5:
            return fromCodes ({ (juce::juce_wchar) pick (1, 0xffffffff) });
        case 6:
        {
            // File-name bytes: anything but zero, kept by the framework as they are (as
            // String::fromUTF8 keeps them, without its debug check that they are UTF-8).
            std::string bytes (pick (1, 12), ' ');
            for (auto& b : bytes)
                b = (char) pick (1, 255);
            return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
        }
        default:
        {
            const char* lookAlikes[] = { "&#1;", "&#x10fffd;", "&#55296;", "]]>", "<!-- ", "<![CDATA[", "&amp;", "<3 bass", "\xf4\x8f\xbf\xbd" "0000001" };
            return juce::String::fromUTF8 (lookAlikes[pick (0, (juce::uint32) std::size (lookAlikes) - 1)]);
        }
    }
}

juce::String drawText (std::mt19937& random)
{
    juce::String text;
    for (auto n = std::uniform_int_distribution<int> (0, 12) (random); --n >= 0;)
        text += asTheFrameworkReadsIt (drawPiece (random));
    return asTheFrameworkReadsIt (text);
}

/** True when the framework's files can carry name as a file's name: its bytes and the
    characters the framework reads from them hold no separator and no zero, and it starts
    with nothing the framework reads as a path of its own. */
bool usableFileName (const juce::String& name)
{
    const auto size = name.getNumBytesAsUTF8();
    if (size == 0 || size > 200 || name.startsWithChar ('.') || name.startsWithChar ('~')
        || std::memchr (name.toRawUTF8(), '/', size) != nullptr)
        return false;

    for (auto p = name.getCharPointer(); (size_t) (p.getAddress() - name.toRawUTF8()) < size;)
    {
        const auto c = p.getAndAdvance();
        if (c == 0 || c == '/')
            return false;
    }
    return true;
}

juce::String drawFileName (std::mt19937& random)
{
    for (;;)
        if (auto name = drawText (random); usableFileName (name))
            return name;
}

/** A string's bytes in hex, for the report of a difference. */
std::string hexOf (const juce::String& text)
{
    return juce::String::toHexString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()).toStdString();
}

juce::var presetProperty (ZuboAudioProcessor& processor, const juce::Identifier& id)
{
    const juce::ScopedLock lock (processor.getPluginStateLock());
    return processor.pluginState.getProperty (id);
}

// Names, paths and settings values from the whole range a string holds, written by the
// plug-in's own writers and read back by its reader: the host's state, preset files saved
// and loaded by the toolbar, every legacy text form, and the settings file. Each comes back
// equal, and nothing is refused or set aside.
TEST (OutsideXml, EverythingThePluginWritesReadsBackEqual)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarRig rig ("round-trip");
    ZuboAudioProcessor saving, restoring;
    const auto settingsRoot = makeTemporaryFolder ("round-trip-settings");
    const qrn::QRNApplicationProperties::Locations locations { settingsRoot.getChildFile ("user"), settingsRoot.getChildFile ("machine") };
    qrn::QRNApplicationProperties writer ("Zentara", locations);

    std::mt19937 random (fuzzSeed (20261215));
    const auto rounds = juce::jmax (10, fuzzCases() / 50);
    std::map<std::string, int> differing;
    std::set<std::string> differingThisRound;
    std::vector<std::string> reports;

    auto differs = [&] (const char* form, const std::string& what)
    {
        if (differingThisRound.insert (form).second)
            ++differing[form];
        if (reports.size() < 10)
            reports.push_back (std::string (form) + ": " + what);
    };

    auto setPreset = [] (ZuboAudioProcessor& processor, const juce::String& name, const juce::String& path)
    {
        const juce::ScopedLock lock (processor.getPluginStateLock());
        processor.pluginState.setProperty (qrn::currentPresetNameIdt, name, nullptr);
        processor.pluginState.setProperty (qrn::currentPresetFileLocationIdt, path, nullptr);
    };

    // The state restored from bytes holds name and path, and saves the same bytes again.
    auto restoresAs = [&] (const juce::MemoryBlock& bytes, const juce::String& name, const juce::String& path, std::string& what)
    {
        setPreset (restoring, "earlier", "earlier");
        if (! restoring.restoreStateInformation (bytes.getData(), (int) bytes.getSize()))
        {
            what = "refused";
            return false;
        }

        const auto gotName = presetProperty (restoring, qrn::currentPresetNameIdt).toString();
        const auto gotPath = presetProperty (restoring, qrn::currentPresetFileLocationIdt).toString();
        if (gotName != name || gotPath != path)
        {
            what = "name " + hexOf (name) + " read as " + hexOf (gotName) + ", path " + hexOf (path) + " read as " + hexOf (gotPath);
            return false;
        }
        return true;
    };

    for (int round = 0; round < rounds; ++round)
    {
        differingThisRound.clear();

        // Host state: any name and path.
        {
            const auto name = drawText (random), path = drawText (random);
            setPreset (saving, name, path);
            juce::MemoryBlock state;
            saving.getStateInformation (state);

            std::string what;
            if (! restoresAs (state, name, path, what))
                differs ("host state", what);
            else
            {
                juce::MemoryBlock again;
                restoring.getStateInformation (again);
                if (again != state)
                    differs ("host state", "saved again as other bytes");
            }

            // Each legacy text form of that state, converted and loaded by the toolbar.
            const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            const auto format = juce::XmlElement::TextFormat();
            const std::pair<const char*, juce::String> forms[] = { { "legacy text", xml->toString (format) },
                                                                    { "legacy single line", xml->toString (format.singleLine()) },
                                                                    { "legacy without header", xml->toString (format.withoutHeader()) },
                                                                    { "legacy UTF-16", xml->toString (format) } };
            for (const auto& [form, text] : forms)
            {
                const auto legacy = rig.folder.getChildFile ("legacy.xml");
                const auto converted = rig.folder.getChildFile ("legacy.zentarapatch");
                converted.deleteFile();
                const bool utf16 = juce::String (form) == "legacy UTF-16";
                EXPECT_TRUE (legacy.replaceWithText (text, utf16, utf16, nullptr));

                juce::String failure;
                if (rig.toolbar->tryConvertLegacyFile (legacy, failure) != qrn::TopToolbar::LoadResult::loaded)
                    differs (form, "refused " + failure.toStdString());
                else if (! restoresAs (qrn::PresetFiles::readFile (converted), name, path, what))
                    differs (form, what);

                legacy.deleteFile();
                converted.deleteFile();
            }
        }

        // Preset file: saved under a name through Save As, loaded by the toolbar, and its
        // bytes restored elsewhere.
        {
            const auto name = drawFileName (random);
            const auto file = rig.folder.getChildFile (name + ".zentarapatch");
            rig.toolbar->showSaveAsDialog();
            rig.answerDialog (file);

            std::string what;
            if (rig.toolbar->alertWindow != nullptr)
                differs ("preset file", "save refused: " + rig.toolbar->alertMessage.toStdString() + " for " + hexOf (name));
            else if (rig.toolbar->tryLoadPresetFile (file) != qrn::TopToolbar::LoadResult::loaded)
                differs ("preset file", "load refused " + hexOf (name));
            else if (! restoresAs (qrn::PresetFiles::readFile (file), name, file.getFullPathName(), what))
                differs ("preset file", what);

            rig.toolbar->alertWindow.reset();
            file.deleteFile();
        }

        // Settings file: a presets folder written by one settings object, read by a new one.
        {
            const auto value = drawText (random);
            if (! qrn::QRNApplicationProperties::writeSharedValue (writer, "DefPresetFP", value))
                differs ("settings", "not saved");

            qrn::QRNApplicationProperties reader ("Zentara", locations);
            const auto read = qrn::QRNApplicationProperties::readSharedValue (reader, "DefPresetFP");
            if (read != value)
                differs ("settings", hexOf (value) + " read as " + hexOf (read));

            if (settingsRoot.findChildFiles (juce::File::findFiles, true, "*.unreadable*").size() > 0)
            {
                differs ("settings", "set aside with " + hexOf (value));
                for (auto& aside : settingsRoot.findChildFiles (juce::File::findFiles, true, "*.unreadable*"))
                    aside.deleteFile();
            }
        }

        if (round % 20 == 0)
            pumpMessages (1);
    }

    int total = 0; // round trips that differ: one per form and round
    for (auto& [form, count] : differing)
    {
        std::cout << "[ round    ] " << form << ": " << count << " of " << rounds << " differ" << std::endl;
        total += count;
    }
    std::cout << "[ round    ] " << rounds << " rounds, " << total << " round trips differ" << std::endl;

    for (auto& report : reports)
        ADD_FAILURE() << report;
    EXPECT_EQ (total, 0);
}
} // namespace
