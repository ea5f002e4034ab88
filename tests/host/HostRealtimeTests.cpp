// The delivered VST3 as a host runs it: loaded through the framework's VST3 hosting and
// processed on a thread of its own, with the heap counted inside the plug-in's process call.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include "AllocationCounter.h"

#include <array>
#include <cstring>
#include <random>
#include <thread>

namespace
{
using Steinberg::Vst::IAudioProcessor;
using Steinberg::Vst::ProcessData;

/** The table slot of a virtual member function of IAudioProcessor (the Itanium C++ ABI
    stores 1 + the slot's byte offset in a pointer to a virtual member function).
*/
template <typename MemberFunction>
std::size_t slotOf (MemberFunction function)
{
    static_assert (sizeof (function) == 2 * sizeof (std::uintptr_t));
    std::uintptr_t words[2] {};
    std::memcpy (words, &function, sizeof (function));
    EXPECT_EQ (words[0] % sizeof (void*), 1u) << "not a virtual member function";
    return (words[0] - 1) / sizeof (void*);
}

/**
    Counts the heap allocations made inside the hosted plug-in's IAudioProcessor::process,
    on the thread that calls it, and only there: the hosting code around the call is not
    counted.

    The plug-in object's IAudioProcessor table pointer is pointed at a copy of its table in
    which process() leads through count(); everything else is the plug-in's own. The
    original pointer is put back on destruction.
*/
class PluginProcessCallCounter
{
public:
    explicit PluginProcessCallCounter (IAudioProcessor& processorToWatch)
        : object (processorToWatch),
          processSlot (slotOf (&IAudioProcessor::process))
    {
        const auto lastSlot = std::max (processSlot, slotOf (&IAudioProcessor::getTailSamples));
        EXPECT_LT (lastSlot + 2, table.size());

        auto*& tablePointer = *reinterpret_cast<void***> (&object);
        original = tablePointer;

        // Two entries precede the address point: the offset to the full object and its type.
        std::copy (original - 2, original + lastSlot + 1, table.begin());
        originalProcess = reinterpret_cast<ProcessFunction> (original[processSlot]);
        table[processSlot + 2] = reinterpret_cast<void*> (&count);

        current = this;
        tablePointer = table.data() + 2;
    }

    ~PluginProcessCallCounter()
    {
        *reinterpret_cast<void***> (&object) = original;
        current = nullptr;
    }

    /** Allocations inside every call but the first, and inside the first. */
    std::size_t getAllocations() const { return allocations.load(); }
    std::size_t getFirstCallAllocations() const { return firstCallAllocations.load(); }
    int getCalls() const { return calls.load(); }

private:
    using ProcessFunction = Steinberg::tresult (*) (IAudioProcessor*, ProcessData&);

    static Steinberg::tresult count (IAudioProcessor* self, ProcessData& data)
    {
        auto& counter = *current;
        zentara::test::ScopedAllocationCounter scope;
        const auto result = counter.originalProcess (self, data);
        (counter.calls.load() == 0 ? counter.firstCallAllocations : counter.allocations) += scope.getCount();
        ++counter.calls;
        return result;
    }

    static inline PluginProcessCallCounter* current = nullptr;

    IAudioProcessor& object;
    const std::size_t processSlot;
    void** original = nullptr;
    ProcessFunction originalProcess = nullptr;
    std::array<void*, 32> table {};
    std::atomic<std::size_t> allocations { 0 }, firstCallAllocations { 0 };
    std::atomic<int> calls { 0 };
};

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == name)
            return p;
    return nullptr;
}

TEST (HostedVst3Realtime, TheDeliveredPluginAllocatesNothingInsideItsProcessCall)
{
    const auto bundle = juce::File (ZENTARA_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    ASSERT_EQ (found.size(), 1);

    constexpr double rate = 48000.0;
    constexpr int maximumBlock = 512;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], rate, maximumBlock, error);
    ASSERT_NE (instance, nullptr) << error;

    instance->setPlayConfigDetails (2, 2, rate, maximumBlock);
    instance->prepareToPlay (rate, maximumBlock);

    // Work for every path: bands on and dynamic above their thresholds, automated meanwhile.
    std::vector<juce::AudioProcessorParameter*> automated;

    for (const auto* note : { "C2", "A4", "E5", "G#6" })
    {
        const juce::String suffix (note);

        for (const auto& [name, value] : { std::pair { " Filter Enable", 1.0f }, { " Dynamic Filter Enable", 1.0f },
                                           { " Dynamic Filter Threshold", 0.2f }, { " Filter Gain", 0.7f } })
        {
            auto* parameter = parameterNamed (*instance, suffix + name);
            ASSERT_NE (parameter, nullptr) << suffix + name;
            parameter->setValueNotifyingHost (value);
            automated.push_back (parameter);
        }
    }

    for (const auto* name : { "Tune Frequency", "A4 Filter Q ", "A4 Filter Freq " })
    {
        auto* parameter = parameterNamed (*instance, name);
        ASSERT_NE (parameter, nullptr) << name;
        automated.push_back (parameter);
    }

    auto* component = static_cast<Steinberg::FUnknown*> (instance->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    IAudioProcessor* audioProcessor = nullptr;
    ASSERT_EQ (component->queryInterface (IAudioProcessor::iid, reinterpret_cast<void**> (&audioProcessor)), Steinberg::kResultOk);
    ASSERT_NE (audioProcessor, nullptr);

    // One block more than counted: the first process call on a new thread makes the system's
    // loader allocate that thread's copy of the plug-in's thread-local variables (glibc,
    // for a library loaded at run time). That happens once per thread, not per block.
    constexpr int numBlocks = 3000;
    std::size_t allocationsAroundTheCall = 0;
    bool finite = true;

    {
        PluginProcessCallCounter counter (*audioProcessor);

        // The host's processing thread.
        std::thread processing ([&]
        {
            std::mt19937 random (3);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            juce::AudioBuffer<float> buffer (2, maximumBlock);
            juce::MidiBuffer midi;
            double phase = 0.0;

            for (int b = -1; b < numBlocks; ++b)
            {
                // Host automation between blocks, delivered inside the next process call.
                if (b % 2 != 0)
                    for (size_t i = (size_t) (b + 3) % 3; i < automated.size(); i += 3)
                        automated[i]->setValueNotifyingHost (unit (random));

                const int sizes[] = { 512, 128, 37 };
                const auto numSamples = sizes[(b + 3) % 3];
                buffer.setSize (2, numSamples, false, false, true);

                for (int s = 0; s < numSamples; ++s)
                {
                    const auto v = (float) (0.5 * std::sin (phase)) + 0.1f * (unit (random) - 0.5f);
                    phase += juce::MathConstants<double>::twoPi * 440.0 / rate;
                    buffer.setSample (0, s, v);
                    buffer.setSample (1, s, -v);
                }

                {
                    zentara::test::ScopedAllocationCounter wholeCall;
                    instance->processBlock (buffer, midi);

                    if (b >= 0)
                        allocationsAroundTheCall += wholeCall.getCount();
                }

                for (int ch = 0; ch < 2; ++ch)
                    finite = finite && std::isfinite (buffer.getMagnitude (ch, 0, numSamples));
            }
        });

        processing.join();

        EXPECT_EQ (counter.getCalls(), numBlocks + 1);
        EXPECT_EQ (counter.getAllocations(), 0u) << "inside the plug-in's process call, over " << numBlocks << " blocks";
        EXPECT_LE (counter.getFirstCallAllocations(), 1u) << "the thread's first call";
        std::cout << "allocations inside the plug-in's first process call on the thread: " << counter.getFirstCallAllocations() << std::endl;
    }

    audioProcessor->release();
    EXPECT_TRUE (finite);

    // The hosting code's own share, for the record.
    ::testing::Test::RecordProperty ("allocationsInTheWholeHostCall", (int) allocationsAroundTheCall);
    std::cout << "allocations in the whole host call (hosting code included): " << allocationsAroundTheCall << std::endl;

    instance->releaseResources();
}
} // namespace
