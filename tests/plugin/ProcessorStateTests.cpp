// The saved state: what getStateInformation writes, what setStateInformation restores and
// refuses, and the hooks called from a host's background thread while the editor writes
// "PluginState" and the audio thread processes.

#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "TestHelpers.h"

#include <set>
#include <thread>

namespace
{
using namespace zentara::test;

// The fresh "PluginState" does not have these two properties. Once set, they are saved after the
// fixed properties, which ThePresetNameAndFileTravelAfterTheFixedProperties checks.
const juce::Identifier presetNameIdt { "CurrentPresetName" };
const juce::Identifier presetFileIdt { "CurrentPresetFileLocation" };

juce::MemoryBlock stateOf (ZuboAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Hands the block over the way a host does, with its size narrowed to the int the hook takes.
void restore (ZuboAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Wraps edited XML in the same binary form that getStateInformation writes, so a changed state can
// be fed back through setStateInformation.
juce::MemoryBlock binaryOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// The framework returns null for a block that is not in its binary XML form, so callers assert on
// the result before they use it.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

/** Every parameter at a legal value of its own range, picked at random. */
void changeEveryParameter (HostedProcessor& hosted, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (auto* parameter : hosted.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Mapping the random normalised value to a plain value and back snaps it onto the
        // parameter's range and steps. Stepped and boolean parameters therefore get values they
        // can hold, and later plain-value comparisons are exact.
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (unit (random))));
    }
}

/** Every "PluginState" property away from its fresh value. */
void changeEveryStateProperty (HostedProcessor& hosted)
{
    // Each value differs from the fresh tree's all-zero values. The mid/side and stereo-mode
    // properties live in child trees, which the third argument names. The two preset properties
    // are added, since the fresh tree lacks them.
    hosted.setStateProperty (ioSpectrumIdt, true);
    hosted.setStateProperty (inputSpectrumIdt, true);
    hosted.setStateProperty (currentOctaveIdt, 6);
    hosted.setStateProperty (fugModeIdt, true);
    hosted.setStateProperty (msEncodeInIdt, true, midSideTreeIdt);
    hosted.setStateProperty (msEncodeOutIdt, true, midSideTreeIdt);
    hosted.setStateProperty (stereoModeIdt, 1, stereoModeTreeIdt);
    hosted.setStateProperty (presetNameIdt, "Warm Vocal");
    hosted.setStateProperty (presetFileIdt, "/presets/Warm Vocal.zentarapatch");
}

float plainValueOf (juce::AudioProcessorParameter* parameter)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    // Reads the normalised value and maps it back into the parameter's own range. Comparisons and
    // failure messages then use the same units the saved XML holds.
    return ranged->convertFrom0to1 (ranged->getValue());
}

void expectSameParameters (ZuboAudioProcessor& actual, ZuboAudioProcessor& expected)
{
    const auto& got = actual.getParameters();
    const auto& want = expected.getParameters();
    ASSERT_EQ (got.size(), want.size());

    // Pairs parameters by index, which assumes both processors list them in the same order. The
    // name, cut to at most 100 characters, labels any mismatch.
    for (int i = 0; i < got.size(); ++i)
        EXPECT_FLOAT_EQ (plainValueOf (got[i]), plainValueOf (want[i])) << got[i]->getName (100);
}

/** Records the properties a tree reports as changed, in order. */
struct ChangeRecorder : juce::ValueTree::Listener
{
    // Registers on the handle it stores, so it hears only the tree object it was given.
    explicit ChangeRecorder (juce::ValueTree treeToWatch) : tree (treeToWatch) { tree.addListener (this); }
    ~ChangeRecorder() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        changed.push_back (property.toString().toStdString());
    }

    // This is a separate handle from the processor's own. If a restore gives the processor a new
    // tree, this handle still points at the old object and records nothing more, which
    // AStateWithOneOfItsTreesRestoresThatTreeOnly relies on.
    juce::ValueTree tree;
    std::vector<std::string> changed;
};

// The properties "PluginState" reports, in this order, during a restore that keeps its own tree,
// even when nothing is restored.
const std::vector<std::string> restoreNotifications { "ioSpectrum", "inputSpectrum", "currentOctave" };

//==============================================================================
TEST (ProcessorState, ARoundTripRestoresEveryParameterAndEveryPluginStateProperty)
{
    HostedProcessor saved;
    changeEveryParameter (saved, 21);
    changeEveryStateProperty (saved);
    const auto block = stateOf (saved.processor);

    HostedProcessor restored;
    // Restored into a separate fresh processor, so nothing left over from saved can make the
    // comparisons pass.
    restore (restored.processor, block);
    auto& processor = restored.processor;

    expectSameParameters (processor, saved.processor);
    EXPECT_TRUE (processor.pluginState.isEquivalentTo (saved.processor.pluginState))
        << processor.pluginState.toXmlString() << "\n" << saved.processor.pluginState.toXmlString();
    // Capturing the restored processor must give the very same bytes. Restoring loses nothing, and
    // capturing twice writes the same thing.
    EXPECT_EQ (stateOf (processor), block);

    // The restored settings reached the stages...
    EXPECT_TRUE (processor.differenceRequested.load());
    EXPECT_TRUE (processor.inputMidSide.encodeRequested.load());
    EXPECT_TRUE (processor.outputMidSide.encodeRequested.load());
    EXPECT_FLOAT_EQ (processor.tuneFrequency.load(), saved.processor.tuneFrequency.load());

    // ...and the processor hears the restored tree from now on.
    restored.setStateProperty (msEncodeInIdt, false, midSideTreeIdt);
    restored.setStateProperty (fugModeIdt, false);
    // Only the input encoder was switched off, so the output encoder keeps its restored value.
    // Switching fugMode off clears differenceRequested, which shows the restored tree is the one
    // being listened to.
    EXPECT_FALSE (processor.inputMidSide.encodeRequested.load());
    EXPECT_TRUE (processor.outputMidSide.encodeRequested.load());
    EXPECT_FALSE (processor.differenceRequested.load());
}

// Entries that name no parameter (from another version, or from a damaged or hostile
// preset) are dropped on restore instead of staying in every later capture.
TEST (ProcessorState, EntriesThatNameNoParameterAreDroppedOnRestore)
{
    HostedProcessor saved;
    changeEveryParameter (saved, 5);
    changeEveryStateProperty (saved);
    auto xml = xmlOf (stateOf (saved.processor));
    auto* parameterTree = xml->getChildByName ("ZTA");
    ASSERT_NE (parameterTree, nullptr);
    // The saved state holds exactly one entry per parameter before the junk is added.
    ASSERT_EQ (parameterTree->getNumChildElements(), 765);

    // None of these 20000 entries names a parameter. Neither does the element with another tag,
    // nor the "PARAM" with no id.
    for (int i = 0; i < 20000; ++i)
    {
        auto* unknown = parameterTree->createNewChildElement ("PARAM");
        unknown->setAttribute ("id", "unknown" + juce::String (i));
        unknown->setAttribute ("value", i);
    }
    parameterTree->createNewChildElement ("other")->setAttribute ("note", "no id");
    parameterTree->createNewChildElement ("PARAM")->setAttribute ("value", 1.0);

    // A second entry of a known parameter: the framework takes the last one, as before.
    auto* gain = parameterTree->getChildByAttribute ("id", "outputGain");
    ASSERT_NE (gain, nullptr);
    auto* later = parameterTree->createNewChildElement ("PARAM");
    later->setAttribute ("id", "outputGain");
    later->setAttribute ("value", -8.5);
    // The first entry is given 4 after the later entry was set to -8.5. A restore that yields -8.5
    // therefore shows that the later element wins, not the attribute written last.
    gain->setAttribute ("value", 4.0);

    HostedProcessor restored;
    restore (restored.processor, binaryOf (*xml));

    EXPECT_FLOAT_EQ (plainValueOf (restored.processor.parameters.getParameter ("outputGain")), -8.5f);
    // Putting outputGain back to the saved value lets the full comparison below check every other
    // parameter.
    restored.set ("outputGain", plainValueOf (saved.processor.parameters.getParameter ("outputGain")));
    expectSameParameters (restored.processor, saved.processor);
    EXPECT_TRUE (restored.processor.pluginState.isEquivalentTo (saved.processor.pluginState));

    // The next capture holds each parameter once, and nothing else.
    const auto captured = xmlOf (stateOf (restored.processor));
    auto* capturedTree = captured->getChildByName ("ZTA");
    ASSERT_NE (capturedTree, nullptr);
    EXPECT_EQ (capturedTree->getNumChildElements(), 765);
    std::set<juce::String> ids;
    for (auto* child : capturedTree->getChildIterator())
    {
        EXPECT_NE (restored.processor.parameters.getParameter (child->getStringAttribute ("id")), nullptr)
            << child->toString().toStdString();
        ids.insert (child->getStringAttribute ("id"));
    }
    // The child count of 765 together with 765 distinct IDs means each parameter appears exactly
    // once. A duplicate could hide in the child count only if another parameter were missing.
    EXPECT_EQ (ids.size(), 765u);
}

// A state whose value for a parameter is not a number restores the parameter's default,
// and the audio stays finite; a finite value in an earlier entry of the same parameter is
// taken instead.
TEST (ProcessorState, ValuesThatAreNotFiniteNumbersRestoreTheDefault)
{
    // Both spellings of not-a-number and both infinities, each tried with a fresh pair of
    // processors.
    for (const auto* text : { "nan", "inf", "-inf", "NaN" })
    {
        SCOPED_TRACE (text);
        HostedProcessor saved;
        changeEveryParameter (saved, 3);
        auto xml = xmlOf (stateOf (saved.processor));
        auto* parameterTree = xml->getChildByName ("ZTA");
        ASSERT_NE (parameterTree, nullptr);

        auto* gain = parameterTree->getChildByAttribute ("id", "outputGain");
        auto* bandGain = parameterTree->getChildByAttribute ("id", "filterGainA4");
        ASSERT_NE (gain, nullptr);
        ASSERT_NE (bandGain, nullptr);
        // outputGain has only this one entry, so its value cannot be taken from anywhere else.
        gain->setAttribute ("value", text);
        bandGain->setAttribute ("value", -6.0);
        auto* later = parameterTree->createNewChildElement ("PARAM");
        later->setAttribute ("id", "filterGainA4");
        // filterGainA4 now has a finite -6 first and a non-number after it. The expected -6 shows
        // the finite earlier entry wins, unlike the known-parameter duplicate in the previous
        // test, where the last entry wins.
        later->setAttribute ("value", text);

        HostedProcessor restored;
        // Moved away from its default first, so a restored default is visible rather than a value
        // left untouched.
        restored.set ("outputGain", 5.0f);
        restore (restored.processor, binaryOf (*xml));

        auto* outputGain = restored.processor.parameters.getParameter ("outputGain");
        // Compared in normalised form, which is the form getDefaultValue reports.
        EXPECT_FLOAT_EQ (outputGain->getValue(), outputGain->getDefaultValue());
        EXPECT_FLOAT_EQ (plainValueOf (restored.processor.parameters.getParameter ("filterGainA4")), -6.0f);

        // A sine of amplitude 0.25 on both channels. After the restore, every output sample must
        // still be a finite number.
        juce::AudioBuffer<float> buffer (2, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.25f * std::sin (0.05f * (float) i));
        juce::MidiBuffer midi;
        restored.processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    }
}

TEST (ProcessorState, RestoredMidSideAndDifferenceSettingsAreHeard)
{
    struct Setting
    {
        juce::Identifier property, child;
    };

    // The empty child identifier for fugMode addresses "PluginState" itself, as the two-argument
    // calls elsewhere do. The mid/side switches live in midSideTree.
    for (const auto& setting : { Setting { fugModeIdt, {} }, Setting { msEncodeInIdt, midSideTreeIdt }, Setting { msEncodeOutIdt, midSideTreeIdt } })
    {
        SCOPED_TRACE (setting.property.toString());
        constexpr int n = 256;
        HostedProcessor saved (48000.0, n), restored (48000.0, n), plain (48000.0, n);

        for (auto* hosted : { &saved, &plain })
            hosted->boostBand (57, 6.0f);

        // Only saved has the setting switched on; plain keeps it off, so plain shows what the
        // setting changes.
        saved.setStateProperty (setting.property, true, setting.child);
        restore (restored.processor, stateOf (saved.processor));

        // A host prepares after restoring a project.
        for (auto* hosted : { &saved, &restored, &plain })
            hosted->prepare (48000.0, n);

        std::mt19937 random (2);

        for (int b = 0; b < 8; ++b)
        {
            juce::AudioBuffer<float> input (2, n);
            fillNoise (input, 0.5f, random);
            // Each copy starts from the same noise, so any difference comes from the processors
            // alone.
            auto fromSaved = input, fromRestored = input, fromPlain = input;
            saved.process (fromSaved);
            restored.process (fromRestored);
            plain.process (fromPlain);

            // From the first block on, the restored processor must match saved within 1e-6 per
            // sample.
            EXPECT_LE (largestDifference (fromRestored, fromSaved), 1.0e-6f) << "block " << b;

            // The check that the setting makes an audible difference against plain starts only at
            // the second block.
            if (b > 0)
            {
                EXPECT_GT (largestDifference (fromRestored, fromPlain), 0.05f) << "block " << b;
            }
        }
    }
}

//==============================================================================
TEST (ProcessorState, IsWrittenInTheBinaryXmlFormTheSameEachTime)
{
    HostedProcessor hosted;
    const auto first = stateOf (hosted.processor);
    const auto second = stateOf (hosted.processor);
    // Two captures of an unchanged processor must be byte for byte the same.
    EXPECT_EQ (first, second);

    const auto* bytes = static_cast<const char*> (first.getData());
    const auto size = first.getSize();
    // At least the 8-byte header plus the final zero byte, so the reads below stay inside the
    // block.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The length field counts the text bytes between the 8-byte header and the trailing zero. For
    // a 1009-byte block it must read 1000, that is, size minus 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) size - 9);
    // The text is written on one line. A space takes the place of the usual line break after the
    // declaration, as the expected prefix shows.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ztaState><ZTA><PARAM ")) << text.substring (0, 80);
    // A fresh processor writes every fixed "PluginState" property as 0 and writes no preset
    // properties.
    EXPECT_TRUE (text.endsWith ("</ZTA><PluginState ioSpectrum=\"0\" inputSpectrum=\"0\" currentOctave=\"0\" fugMode=\"0\">"
                                "<midSideTree msEncodeIn=\"0\" msEncodeOut=\"0\"/><stereoModeTree stereoMode=\"0\"/>"
                                "</PluginState></ztaState>"))
        << text.getLastCharacters (200);

    // One "PARAM" per parameter, with its ID and its value in its own range.
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 2);
    const auto* parameterTree = xml->getChildElement (0);
    ASSERT_EQ (parameterTree->getTagName(), "ZTA");
    EXPECT_EQ (parameterTree->getNumChildElements(), 765);

    for (auto* parameter : hosted.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Looked up by ID rather than by position, so the order of the "PARAM" entries does not
        // matter here.
        const auto* element = parameterTree->getChildByAttribute ("id", ranged->paramID);
        ASSERT_NE (element, nullptr) << ranged->paramID;
        EXPECT_EQ (element->getTagName(), "PARAM");
        EXPECT_FLOAT_EQ ((float) element->getDoubleAttribute ("value"), plainValueOf (ranged)) << ranged->paramID;
    }
}

TEST (ProcessorState, ThePresetNameAndFileTravelAfterTheFixedProperties)
{
    HostedProcessor hosted;
    hosted.setStateProperty (presetNameIdt, "Bright Bass");
    hosted.setStateProperty (presetFileIdt, "/presets/Bright Bass.zentarapatch");

    const auto xml = xmlOf (stateOf (hosted.processor));
    ASSERT_NE (xml, nullptr);
    const auto* state = xml->getChildElement (1);
    ASSERT_NE (state, nullptr);

    juce::StringArray names;
    for (int i = 0; i < state->getNumAttributes(); ++i)
        names.add (state->getAttributeName (i));

    // The fixed properties keep their order, and the preset properties follow in the order they
    // were set. The child trees are elements, so they do not appear among the attributes.
    EXPECT_EQ (names.joinIntoString (","), "ioSpectrum,inputSpectrum,currentOctave,fugMode,CurrentPresetName,CurrentPresetFileLocation");
    EXPECT_EQ (state->getStringAttribute ("CurrentPresetName"), "Bright Bass");
}

//==============================================================================
TEST (ProcessorState, BadBlocksRestoreNothingAndStillNotify)
{
    // A valid state of other values: every bad block below is made from it, so any part of
    // it that got through would show.
    HostedProcessor other;
    // A different seed and different property values from the processor each bad block is tried
    // on, so any restored fragment would change its capture.
    changeEveryParameter (other, 3);
    changeEveryStateProperty (other);
    const auto valid = stateOf (other.processor);
    const auto validXml = xmlOf (valid);
    ASSERT_NE (validXml, nullptr);

    // Copies the valid block and changes only the given bytes.
    auto withBytes = [&valid] (std::function<void (juce::MemoryBlock&)> change)
    {
        auto block = valid;
        change (block);
        return block;
    };

    // Keeps the valid content and changes only the root tag.
    auto withRoot = [&validXml] (const juce::String& tag)
    {
        auto xml = *validXml;
        xml.setTagName (tag);
        return binaryOf (xml);
    };

    // Builds a block in the same shape checked in IsWrittenInTheBinaryXmlFormTheSameEachTime: a
    // leading int, the UTF-8 byte length, the text, then a zero byte. Only the XML inside can then
    // be at fault.
    auto binaryText = [] (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        out.flush();
        return block;
    };

    std::mt19937 random (99);
    juce::MemoryBlock randomBytes (300);
    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = (char) (random() & 0xff);

    struct BadBlock
    {
        std::string name;
        juce::MemoryBlock data;
    };

    // Writing 0xff over all four length bytes makes the signed 32-bit length read as -1. The three
    // root-tag cases show that the root tag must match exactly, while child tags may differ in
    // case, as ChildrenInEitherOrderOrOtherLetterCaseRestore shows.
    const std::vector<BadBlock> badBlocks {
        { "empty", {} },
        { "one byte", juce::MemoryBlock (valid.getData(), 1) },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "length 0", withBytes ([] (juce::MemoryBlock& b) { std::memset (static_cast<char*> (b.getData()) + 4, 0, 4); }) },
        { "negative length", withBytes ([] (juce::MemoryBlock& b) { std::memset (static_cast<char*> (b.getData()) + 4, 0xff, 4); }) },
        { "wrong magic number", withBytes ([] (juce::MemoryBlock& b) { b[0] = 'X'; }) },
        { "plain XML text", juce::MemoryBlock (validXml->toString().toRawUTF8(), validXml->toString().getNumBytesAsUTF8()) },
        { "broken XML", binaryText ("<?xml version=\"1.0\"?> <ztaState><ZTA><PARAM id=\"inputGain\" value=\"-3\"/>") },
        { "cut short", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "root ZTA", withRoot ("ZTA") },
        { "root in other letter case", withRoot ("ZtaState") },
        { "root in capitals", withRoot ("ZTASTATE") },
        { "random bytes", randomBytes },
    };

    for (const auto& bad : badBlocks)
    {
        SCOPED_TRACE (bad.name);
        HostedProcessor hosted;
        changeEveryParameter (hosted, 4);
        hosted.setStateProperty (currentOctaveIdt, 2);
        hosted.setStateProperty (presetNameIdt, "Kept");
        // Captured before the recorder exists, so the comparison covers only what
        // setStateInformation does.
        const auto before = stateOf (hosted.processor);

        ChangeRecorder recorder (hosted.processor.pluginState);
        hosted.processor.setStateInformation (bad.data.getData(), (int) bad.data.getSize());

        // Every bad block must leave the capture byte for byte as it was, preset name included.
        EXPECT_EQ (stateOf (hosted.processor), before);
        // A refused block still sends the same three notifications as a restore that keeps its
        // tree.
        EXPECT_EQ (recorder.changed, restoreNotifications);
        // This processor never switched fugMode or the input encoder on, so anything true here
        // would have come from the bad block.
        EXPECT_FALSE (hosted.processor.differenceRequested.load());
        EXPECT_FALSE (hosted.processor.inputMidSide.encodeRequested.load());
    }
}

TEST (ProcessorState, AStateWithOneOfItsTreesRestoresThatTreeOnly)
{
    HostedProcessor other;
    changeEveryParameter (other, 5);
    changeEveryStateProperty (other);
    const auto otherXml = xmlOf (stateOf (other.processor));
    ASSERT_NE (otherXml, nullptr);

    for (const juce::String missing : { "ZTA", "PluginState" })
    {
        SCOPED_TRACE ("without " + missing);
        auto xml = *otherXml;
        // The second argument deletes the removed child, so the block carries only the other tree.
        xml.removeChildElement (xml.getChildByName (missing), true);

        HostedProcessor hosted;
        const auto untouched = xmlOf (stateOf (hosted.processor));
        ChangeRecorder recorder (hosted.processor.pluginState);
        restore (hosted.processor, binaryOf (xml));
        const auto after = xmlOf (stateOf (hosted.processor));

        for (const juce::String tree : { "ZTA", "PluginState" })
        {
            // The missing tree must stay as the fresh processor had it, and the present tree must
            // match other's.
            const auto* expected = (tree == missing ? *untouched : *otherXml).getChildByName (tree);
            EXPECT_TRUE (after->getChildByName (tree)->isEquivalentTo (expected, false)) << tree;
        }

        // With "ZTA" missing, "PluginState" is replaced, and the recorder, still on the old tree,
        // hears nothing. With "PluginState" missing, the old tree stays and reports the three
        // restore notifications.
        EXPECT_EQ (recorder.changed.size(), missing == "PluginState" ? 3u : 0u)
            << "notifications go to the tree in use; a replaced tree hears nothing more";
    }
}

TEST (ProcessorState, ChildrenInEitherOrderOrOtherLetterCaseRestore)
{
    HostedProcessor saved;
    changeEveryParameter (saved, 8);
    changeEveryStateProperty (saved);
    const auto savedXml = xmlOf (stateOf (saved.processor));
    ASSERT_NE (savedXml, nullptr);

    struct Variant
    {
        const char* name;
        const char* parameterTag;
        const char* stateTag;
        bool swapped;
    };

    for (const auto& variant : { Variant { "swapped", "ZTA", "PluginState", true }, Variant { "lower case", "zta", "pluginstate", false },
                                 Variant { "mixed case, swapped", "Zta", "PLUGINSTATE", true } })
    {
        SCOPED_TRACE (variant.name);
        auto xml = *savedXml;
        // Both children are looked up by their saved tags before they are renamed.
        auto* parameterTree = xml.getChildByName ("ZTA");
        auto* stateTree = xml.getChildByName ("PluginState");
        parameterTree->setTagName (variant.parameterTag);
        stateTree->setTagName (variant.stateTag);

        if (variant.swapped)
        {
            // Removed without deleting, then put back in front, so ownership returns to the root
            // and the state tree now comes first.
            xml.removeChildElement (stateTree, false);
            xml.prependChildElement (stateTree);
        }

        HostedProcessor restored;
        restore (restored.processor, binaryOf (xml));

        expectSameParameters (restored.processor, saved.processor);
        EXPECT_TRUE (restored.processor.pluginState.isEquivalentTo (saved.processor.pluginState))
            << restored.processor.pluginState.toXmlString();
        EXPECT_TRUE (restored.processor.differenceRequested.load());
        // Whatever case the block used, the parameter tree keeps the processor's own type, so
        // later captures write the usual tag.
        EXPECT_EQ (restored.processor.parameters.state.getType(), parameterTreeIdt);
    }
}

//==============================================================================
// The host's background thread calls the state hooks while the message thread (this one)
// writes "PluginState" under the processor's lock and an audio thread processes. Run under
// ThreadSanitizer, this proves the hand-over free of data races.
TEST (ProcessorState, HooksOnABackgroundThreadDoNotRaceWithTheEditorOrTheAudioThread)
{
    HostedProcessor hosted (48000.0, 256);
    auto& processor = hosted.processor;

    HostedProcessor source;
    changeEveryParameter (source, 9);
    changeEveryStateProperty (source);
    const auto otherState = stateOf (source.processor);
    // The background thread alternates between these two states, so every restore changes
    // something.
    const auto ownState = stateOf (processor);

    std::atomic<bool> running { true };
    std::atomic<int> restores { 0 }, blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        std::mt19937 random (1);

        while (running.load())
        {
            fillNoise (block, 0.5f, random);
            // Solo switches on and off every ten blocks while the restores and the editor writes
            // go on.
            processor.soloOn.store ((blocks.load() / 10) % 2 == 1);
            hosted.process (block);
            ++blocks;
        }
    });

    std::thread host ([&]
    {
        for (int i = 0; running.load(); ++i)
        {
            const auto saved = stateOf (processor);
            // Each capture taken mid-race must still be a complete block, larger than the header
            // plus the trailing zero.
            EXPECT_GT (saved.getSize(), 9u);
            restore (processor, i % 2 == 0 ? otherState : ownState);
            ++restores;
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 1500;

    // Runs for at least 1.5 seconds and until the host thread has restored 20 times, so the
    // threads overlap more than once.
    for (int i = 0; juce::Time::getMillisecondCounter() < end || restores.load() < 20; ++i)
    {
        {
            const juce::ScopedLock lock (processor.getPluginStateLock());
            // A copied handle shares the processor's tree object, so these writes reach the
            // processor. The copy is taken under the lock because a restore may be replacing that
            // tree at the same moment.
            auto state = processor.pluginState;
            state.setProperty (currentOctaveIdt, i % 9, nullptr);
            state.setProperty (fugModeIdt, i % 3 == 0, nullptr);
            state.setProperty (presetNameIdt, "Preset " + juce::String (i % 5), nullptr);
            state.getChildWithName (midSideTreeIdt).setProperty (msEncodeInIdt, i % 4 == 0, nullptr);
        }

        // Serving the message queue delivers the notifications that restores on the host thread
        // post to the message thread.
        pumpMessages (1);
    }

    running.store (false);
    audio.join();
    host.join();

    EXPECT_GT (blocks.load(), 0);

    // Whatever was written last, the processor is whole: a final restore takes and sounds.
    restore (processor, otherState);
    expectSameParameters (processor, source.processor);
    EXPECT_TRUE (processor.pluginState.isEquivalentTo (source.processor.pluginState));
    EXPECT_TRUE (processor.differenceRequested.load());
}
//==============================================================================
// A host restores on a background thread while the message thread (this one) waits for the
// processor's state lock, as the editor does to write the tree. The restore must return
// without the message thread's help, and the listeners of "PluginState" hear of it on the
// message thread, where one that waits for the message thread cannot block anything.
TEST (ProcessorState, ARestoreOnAnotherThreadNeverWaitsForTheMessageThread)
{
    HostedProcessor hosted;
    auto& processor = hosted.processor;
    const auto saved = stateOf (processor);

    // When called from another thread, callFunctionOnMessageThread blocks until the message thread
    // runs the function. A notification delivered off the message thread without the queue being
    // served would therefore hang.
    struct MessageThreadListener : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            // Waits for the message thread, as a listener that updates the editor would.
            juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void*) -> void* { return nullptr; }, nullptr);
            // Stays true only if every notification so far arrived on the message thread.
            onMessageThread = onMessageThread.load() && juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++notifications;
        }

        std::atomic<int> notifications { 0 };
        std::atomic<bool> onMessageThread { true };
    } listener;

    // A listener on the processor's handle follows it to the restored tree.
    processor.pluginState.addListener (&listener);

    std::atomic<bool> restored { false };
    std::thread host ([&]
    {
        restore (processor, saved);
        restored.store (true);
    });

    // The message thread waits, without serving its queue, first for the restore and then
    // for the lock.
    const auto restoredAlone = [&restored]
    {
        // Polls for up to 10 seconds without serving the queue. A restore that needed the message
        // thread would leave this false.
        for (const auto end = juce::Time::getMillisecondCounter() + 10000; juce::Time::getMillisecondCounter() < end; juce::Thread::sleep (1))
            if (restored.load())
                return true;
        return false;
    }();

    bool gotTheLock = false;
    // The message thread then tries the lock for up to 10 seconds, as the editor would before
    // writing the tree.
    for (const auto end = juce::Time::getMillisecondCounter() + 10000; ! gotTheLock && juce::Time::getMillisecondCounter() < end; juce::Thread::sleep (1))
        gotTheLock = processor.getPluginStateLock().tryEnter();

    if (gotTheLock)
        processor.getPluginStateLock().exit();

    // Serving the queue ends the wait of an old restore that held the lock, if any.
    EXPECT_TRUE (pumpUntil ([&restored] { return restored.load(); }, 10000));
    host.join();

    EXPECT_TRUE (restoredAlone);
    EXPECT_TRUE (gotTheLock);

    // The three notifications of the host-thread restore arrive only once the queue is served.
    EXPECT_TRUE (pumpUntil ([&listener] { return listener.notifications.load() == 3; }, 10000));
    EXPECT_TRUE (listener.onMessageThread.load());

    // A restore on the message thread notifies at once.
    restore (processor, saved);
    // On the message thread, the three new notifications arrive before the restore returns, making
    // six with no pumping.
    EXPECT_EQ (listener.notifications.load(), 6);
    processor.pluginState.removeListener (&listener);
}
} // namespace
