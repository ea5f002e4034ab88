// Parse time of saved states and presets, which come from outside: the reader must stay
// linear in the input. A preset name written as 524,288 character references (the framework
// writes non-ASCII text that way), the same with references XML refuses, and the largest
// preset file the plug-in accepts, a state whose preset name fills it up to the size limit.

#include <benchmark/benchmark.h>

#include "BenchSession.h"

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

/** A state of the plug-in's form whose preset name is the given text (already escaped). */
juce::MemoryBlock stateWithName (const juce::String& escapedName)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ztaState>" << parameterTree()
        << "<PluginState ioSpectrum=\"0\" inputSpectrum=\"0\" currentOctave=\"0\" fugMode=\"0\" CurrentPresetName=\""
        << escapedName << "\"><midSideTree msEncodeIn=\"0\" msEncodeOut=\"0\"/><stereoModeTree stereoMode=\"0\"/>"
        << "</PluginState></ztaState>";
    return binaryForm (out.toString());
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
} // namespace
