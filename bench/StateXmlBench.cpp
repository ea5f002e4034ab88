// Parse time of saved states and presets, which come from outside: the reader must stay
// linear in the input. A preset name written as 524,288 character references (the framework
// writes non-ASCII text that way), the same with references XML refuses, and the largest
// preset file the plug-in accepts, a state whose preset name fills it up to the size limit.
//
// Then every path outside XML takes into the plug-in, whole, each at three sizes of which
// the largest is four times the smallest (its time should be at most about five times as
// long): a host's state, a preset loaded from the toolbar, a legacy .xml preset converted
// and loaded, and a settings value read back; each with a name of references of the two
// kinds (one the parser reads, one it reads through the escape). The legacy conversion
// also with text between the elements, which it removes.

#include <benchmark/benchmark.h>

#include "BenchSession.h"

#include <functional>

#include <malloc.h>

namespace
{
juce::MemoryBlock binaryForm (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

juce::String parameterTree()
{
    juce::MemoryOutputStream out;
    out << "<ZTA>";
    for (int i = 0; i < 765; ++i)
        out << "<PARAM id=\"parameter" << i << "\" value=\"" << juce::String (0.001 * i) << "\"/>";
    out << "</ZTA>";
    return out.toString();
}

/** The state's text (not its binary form) with the given preset name and text pieces. */
juce::String stateText (const juce::String& escapedName, const juce::String& textInState = {})
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ztaState>" << parameterTree()
        << "<PluginState ioSpectrum=\"0\" inputSpectrum=\"0\" currentOctave=\"0\" fugMode=\"0\" CurrentPresetName=\""
        << escapedName << "\">" << textInState << "<midSideTree msEncodeIn=\"0\" msEncodeOut=\"0\"/><stereoModeTree stereoMode=\"0\"/>"
        << "</PluginState></ztaState>";
    return out.toString();
}

/** A state of the plug-in's form whose preset name is the given text (already escaped). */
juce::MemoryBlock stateWithName (const juce::String& escapedName)
{
    return binaryForm (stateText (escapedName));
}

/** Parses a state whose preset name is state.range (0) copies of reference. */
void parseNameOfReferences (benchmark::State& state, const char* reference)
{
    zentara::bench::initialiseFramework();
    const auto block = stateWithName (juce::String::repeatedString (reference, (int) state.range (0)));

    for (auto _ : state)
    {
        auto xml = qrn::PresetFiles::parseSaveData (block);
        if (xml == nullptr)
            state.SkipWithError ("refused");
        benchmark::DoNotOptimize (xml);
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}

void BM_StateXml_CharacterReferences (benchmark::State& state)
{
    parseNameOfReferences (state, "&#233;");
}
BENCHMARK (BM_StateXml_CharacterReferences)->Arg (131072)->Arg (262144)->Arg (524288)->Unit (benchmark::kMillisecond);

// The same name made of references XML refuses (half a UTF-16 pair, as text made of file-name
// bytes holds), which the reader reads through its escape.
void BM_StateXml_ReferencesXmlRefuses (benchmark::State& state)
{
    parseNameOfReferences (state, "&#55296;");
}
BENCHMARK (BM_StateXml_ReferencesXmlRefuses)->Arg (131072)->Arg (262144)->Arg (524288)->Unit (benchmark::kMillisecond);

void BM_StateXml_LargestAcceptedPreset (benchmark::State& state)
{
    zentara::bench::initialiseFramework();
    const auto piece = juce::String ("Preset &#233;t&#233; ");
    const auto fixed = stateWithName ({}).getSize();
    const auto room = (int) ((qrn::PresetFiles::maximumFileSize - (juce::int64) fixed) / piece.length());
    const auto block = stateWithName (juce::String::repeatedString (piece, room));

    for (auto _ : state)
    {
        auto xml = qrn::PresetFiles::parseSaveData (block);
        if (xml == nullptr)
            state.SkipWithError ("refused");
        benchmark::DoNotOptimize (xml);
    }

    state.counters["file MB"] = (double) block.getSize() / (1024.0 * 1024.0);
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}
BENCHMARK (BM_StateXml_LargestAcceptedPreset)->Unit (benchmark::kMillisecond);

//==============================================================================
/** The processor with a main toolbar wired to it as the editor wires it, presets in a
    folder of its own. */
struct ToolbarRig
{
    ToolbarRig()
    {
        zentara::bench::initialiseFramework();
        folder.createDirectory();
        processor = std::make_unique<ZuboAudioProcessor>();
        toolbar = std::make_unique<qrn::PluginMainToolbar> (processor->parameters, processor->settings, "Zentara", juce::String(), true);
        toolbar->setStateFn = [this] (const void* data, int size) { return processor->restoreStateInformation (data, size); };
        toolbar->getStateFn = [this] (juce::MemoryBlock& block) { processor->getStateInformation (block); };
        toolbar->getStateTreeFn = [this] { return processor->pluginState; };
        toolbar->stateTreeLock = &processor->getPluginStateLock();
        toolbar->setPresetNameAndFileTree (processor->pluginState);
    }

    ~ToolbarRig()
    {
        toolbar.reset();
        processor.reset();
        folder.deleteRecursively();
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("zentara-xml-bench", {}, false);
    std::unique_ptr<ZuboAudioProcessor> processor;
    std::unique_ptr<qrn::PluginMainToolbar> toolbar;
};

/** The reference of each kind: one the parser reads itself, one it reads through the escape. */
const char* referenceOfKind (int64_t kind)
{
    return kind == 0 ? "&#233;" : "&#1;";
}

/** As many references as asked for, or as fit into a preset file beside the rest of the state. */
juce::String presetName (const char* reference, int64_t wanted)
{
    const auto fixed = (juce::int64) stateWithName ({}).getSize();
    const auto room = (qrn::PresetFiles::maximumFileSize - fixed) / (juce::int64) std::strlen (reference);
    return juce::String::repeatedString (reference, (int) juce::jmin ((juce::int64) wanted, room));
}

/** Times one run of the path per iteration, with setUp untimed before each, and reports
    the input's size. Each run starts with the memory the runs before freed given back to
    the system, as a load in a host finds it: left to the allocator, a run of a size whose
    buffers stay below its limit for mapping memory afresh would reuse pages the run before
    it touched, and a larger one would not (the first sizes would look several times faster
    per byte than the last). */
void timePath (benchmark::State& state, juce::int64 inputBytes, const std::function<void()>& setUp,
               const std::function<bool()>& path)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        setUp();
        malloc_trim (0);
        state.ResumeTiming();

        if (! path())
            state.SkipWithError ("refused");
    }

    state.counters["input MB"] = (double) inputBytes / (1024.0 * 1024.0);
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) inputBytes);
}

void BM_OutsideXml_HostState (benchmark::State& state)
{
    ToolbarRig rig;
    const auto block = stateWithName (juce::String::repeatedString (referenceOfKind (state.range (1)), (int) state.range (0)));

    timePath (state, (juce::int64) block.getSize(), [] {}, [&]
    {
        return rig.processor->restoreStateInformation (block.getData(), (int) block.getSize());
    });
}

void BM_OutsideXml_Preset (benchmark::State& state)
{
    ToolbarRig rig;
    const auto file = rig.folder.getChildFile ("Name.zentarapatch");
    const auto block = stateWithName (presetName (referenceOfKind (state.range (1)), state.range (0)));
    file.replaceWithData (block.getData(), block.getSize());

    timePath (state, (juce::int64) block.getSize(), [] {}, [&]
    {
        return rig.toolbar->tryLoadPresetFile (file) == qrn::TopToolbar::LoadResult::loaded;
    });
}

/** Converts and loads a legacy preset of the given text, written afresh before each run. */
void convertLegacy (benchmark::State& state, const juce::String& text)
{
    ToolbarRig rig;
    const auto file = rig.folder.getChildFile ("Name.xml");

    timePath (state, (juce::int64) text.getNumBytesAsUTF8(), [&]
    {
        rig.folder.getChildFile ("Name.zentarapatch").deleteFile();
        file.replaceWithText (text);
    }, [&]
    {
        juce::String failure;
        return rig.toolbar->tryConvertLegacyFile (file, failure) == qrn::TopToolbar::LoadResult::loaded && failure.isEmpty();
    });
}

void BM_OutsideXml_LegacyPreset (benchmark::State& state)
{
    convertLegacy (state, stateText (presetName (referenceOfKind (state.range (1)), state.range (0))));
}

void BM_OutsideXml_LegacyTextPieces (benchmark::State& state)
{
    convertLegacy (state, stateText ("Name", juce::String::repeatedString ("x<a/>", (int) state.range (0))));
}

void BM_OutsideXml_Settings (benchmark::State& state)
{
    zentara::bench::initialiseFramework();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("zentara-settings-bench", {}, false);
    qrn::QRNApplicationProperties settings ("Zentara", { folder.getChildFile ("user"), folder.getChildFile ("machine") });

    // Characters the settings writer stores as references of that kind.
    const auto character = state.range (1) == 0 ? (juce::juce_wchar) 233 : (juce::juce_wchar) 1;
    const auto value = juce::String::repeatedString (juce::String::charToString (character), (int) state.range (0));

    if (! qrn::QRNApplicationProperties::writeSharedValue (settings, "name", value))
        state.SkipWithError ("not written");

    const auto size = settings.getUserSettingsFile().getSize();

    timePath (state, size, [] {}, [&]
    {
        return qrn::QRNApplicationProperties::readSharedValue (settings, "name") == value;
    });

    folder.deleteRecursively();
}

// Arguments: references (the largest preset as many as fit under the file size limit), kind.
BENCHMARK (BM_OutsideXml_HostState)->ArgsProduct ({ { 1 << 20, 1 << 21, 1 << 22 }, { 0, 1 } })->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OutsideXml_Preset)->ArgsProduct ({ { 1 << 20, 1 << 21, 1 << 22 }, { 0, 1 } })->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OutsideXml_LegacyPreset)->ArgsProduct ({ { 1 << 20, 1 << 21, 1 << 22 }, { 0, 1 } })->Iterations (3)->Unit (benchmark::kMillisecond);
// Text pieces between the elements of a legacy preset.
BENCHMARK (BM_OutsideXml_LegacyTextPieces)->Arg (25000)->Arg (50000)->Arg (100000)->Iterations (3)->Unit (benchmark::kMillisecond);
// Characters in a settings value, up to as many as fit under the settings file's size limit.
BENCHMARK (BM_OutsideXml_Settings)->ArgsProduct ({ { 10000, 20000, 40000 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
} // namespace
