// The preset menu scans the presets folder on the message thread each time it opens:
// the scan and the menu built from it must stay well below a frame's worth of stall
// for a large collection (2,000 presets in 50 folders), and for 10,000 presets kept
// directly in the presets folder (the scan must stay linear in the number of files).

#include <benchmark/benchmark.h>

#include "BenchSession.h"

namespace
{
struct PresetCollection
{
    PresetCollection()
    {
        zentara::bench::initialiseFramework();
        folder.createDirectory();
        for (int f = 0; f < 50; ++f)
        {
            auto sub = folder.getChildFile ("Folder " + juce::String (f));
            sub.createDirectory();
            for (int p = 0; p < 40; ++p)
                sub.getChildFile ("Preset " + juce::String (p) + ".zentarapatch").replaceWithText ("x");
        }
    }

    ~PresetCollection() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("zentara-preset-bench", {}, false);
};

PresetCollection& collection()
{
    static PresetCollection c;
    return c;
}

/** 10,000 presets directly in the presets folder, no sub-folders. */
struct FlatCollection
{
    FlatCollection()
    {
        zentara::bench::initialiseFramework();
        folder.createDirectory();
        for (int p = 0; p < count; ++p)
            folder.getChildFile ("Preset " + juce::String (p) + ".zentarapatch").create();
    }

    ~FlatCollection() { folder.deleteRecursively(); }

    static constexpr int count = 10000;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("zentara-preset-bench-flat", {}, false);
};

FlatCollection& flatCollection()
{
    static FlatCollection c;
    return c;
}

void PresetFolderScan2000In50Folders (benchmark::State& state)
{
    auto& c = collection();
    for (auto _ : state)
    {
        auto result = qrn::PresetFiles::scan (c.folder, "*xml,*zentarapatch");
        benchmark::DoNotOptimize (result.allPresets.size());
        if (result.allPresets.size() != 2000)
            state.SkipWithError ("wrong preset count");
    }
}

void PresetFolderScan10000InTheTopFolder (benchmark::State& state)
{
    auto& c = flatCollection();
    for (auto _ : state)
    {
        auto result = qrn::PresetFiles::scan (c.folder, "*xml,*zentarapatch");
        benchmark::DoNotOptimize (result.allPresets.size());
        if (result.allPresets.size() != FlatCollection::count)
            state.SkipWithError ("wrong preset count");
    }
}

void PresetMenuBuild2000In50Folders (benchmark::State& state)
{
    auto& c = collection();
    ZuboAudioProcessor processor;
    qrn::QRNApplicationProperties::writeSharedValue (processor.settings, "DefPresetFP", c.folder.getFullPathName());
    qrn::PluginMainToolbar toolbar (processor.parameters, processor.settings, "Zentara", {}, true);

    for (auto _ : state)
    {
        auto menu = toolbar.buildPresetMenu();
        benchmark::DoNotOptimize (menu.getNumItems());
    }
}
} // namespace

BENCHMARK (PresetFolderScan2000In50Folders)->Unit (benchmark::kMillisecond);
BENCHMARK (PresetMenuBuild2000In50Folders)->Unit (benchmark::kMillisecond);
BENCHMARK (PresetFolderScan10000InTheTopFolder)->Unit (benchmark::kMillisecond);
