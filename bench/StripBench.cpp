// Memory and time of the editor's images and note strips.
//
//   DecodeAllImages       decodes every embedded image through the image cache (the cache
//                         emptied between iterations); "decoded_mb" is the pixel memory of
//                         one decoded set, "rss_growth_mb" the resident-set growth of the
//                         first decode with the images held.
//   Construct108Strips    builds the editor's 108 note strips on one processor (images
//                         already cached, as after the first editor); "rss_growth_mb" is the
//                         growth with the first 108 strips alive. The strips share one
//                         decoded knob strip: "knob_strip_copies" counts distinct pixel
//                         buffers among their 432 knobs (1 when shared).

#include "BenchSession.h"

#include "FilterControl.h"

#include <BinaryData.h>

#include <set>
#include <unistd.h>

namespace
{
using namespace zentara::bench;

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

std::vector<juce::Image> decodeAll()
{
    std::vector<juce::Image> images;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String file (BinaryData::originalFilenames[i]);
        if (! file.endsWith (".png"))
            continue;
        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        images.push_back (juce::ImageCache::getFromMemory (data, size));
    }
    return images;
}

void DecodeAllImages (benchmark::State& state)
{
    initialiseFramework();
    juce::ImageCache::releaseUnusedImages();

    const auto before = residentMegabytes();
    auto first = decodeAll();
    const auto growth = residentMegabytes() - before;

    double bytes = 0.0;
    for (auto& image : first)
        bytes += (double) image.getWidth() * image.getHeight() * (image.hasAlphaChannel() ? 4.0 : 3.0);
    first.clear();
    juce::ImageCache::releaseUnusedImages();

    for (auto _ : state)
    {
        auto images = decodeAll();
        benchmark::DoNotOptimize (images.data());
        state.PauseTiming();
        images.clear();
        juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();
    }

    state.counters["decoded_mb"] = bytes / (1024.0 * 1024.0);
    state.counters["rss_growth_mb"] = growth;
}
BENCHMARK (DecodeAllImages)->Unit (benchmark::kMillisecond)->Iterations (10);

std::vector<std::unique_ptr<FilterControl>> buildStrips (ZuboAudioProcessor& processor)
{
    static const char* names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    std::vector<std::unique_ptr<FilterControl>> strips;
    for (int i = 0; i < 108; ++i)
    {
        const juce::String name (names[i % 12]);
        strips.push_back (std::make_unique<FilterControl> (processor, name + juce::String (i / 12), ! name.containsChar ('#'), i));
        strips.back()->setBounds (0, 0, 90, 510);
    }
    return strips;
}

void Construct108Strips (benchmark::State& state)
{
    initialiseFramework();
    auto processor = std::make_unique<ZuboAudioProcessor>();
    auto cached = decodeAll(); // as after the first editor: the cache holds the images

    const auto before = residentMegabytes();
    auto first = buildStrips (*processor);
    const auto growth = residentMegabytes() - before;

    std::set<const void*> knobPixels;
    for (auto& strip : first)
        for (auto* knob : strip->knobs)
        {
            const juce::ScopedLock sl (knob->painter.imageLock);
            const juce::Image::BitmapData data (knob->painter.stripImage, juce::Image::BitmapData::readOnly);
            knobPixels.insert (data.data);
        }
    first.clear();

    for (auto _ : state)
    {
        auto strips = buildStrips (*processor);
        benchmark::DoNotOptimize (strips.data());
        state.PauseTiming();
        strips.clear();
        state.ResumeTiming();
    }

    state.counters["rss_growth_mb"] = growth;
    state.counters["knob_strip_copies"] = (double) knobPixels.size();
}
BENCHMARK (Construct108Strips)->Unit (benchmark::kMillisecond)->Iterations (10);
} // namespace
