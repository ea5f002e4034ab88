#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "Typefaces.h"

namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr int defaultBlockSize = 128;
constexpr int defaultChannels = 2;

juce::ValueTree makePluginState()
{
    juce::ValueTree state { pluginStateIdt };
    state.setProperty (ioSpectrumIdt, false, nullptr);
    state.setProperty (inputSpectrumIdt, false, nullptr);
    state.setProperty (currentOctaveIdt, 0, nullptr);
    state.setProperty (fugModeIdt, false, nullptr);

    juce::ValueTree midSide { midSideTreeIdt };
    midSide.setProperty (msEncodeInIdt, false, nullptr);
    midSide.setProperty (msEncodeOutIdt, false, nullptr);
    state.appendChild (midSide, nullptr);

    juce::ValueTree stereoMode { stereoModeTreeIdt };
    stereoMode.setProperty (stereoModeIdt, 0, nullptr);
    state.appendChild (stereoMode, nullptr);
    return state;
}

/** The first child element whose tag matches, ignoring letter case. */
const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

/** A tree read from XML, with its type spelled as the writer spells it. */
juce::ValueTree treeFromXml (const juce::XmlElement& xml, const juce::Identifier& type)
{
    const auto read = juce::ValueTree::fromXml (xml);
    if (read.getType() == type)
        return read;

    juce::ValueTree renamed { type };
    renamed.copyPropertiesAndChildrenFrom (read, nullptr);
    return renamed;
}

/** The parameter tree of a restored state with only the entries that name a parameter of
    the layout: for each parameter the last entry carrying its ID, the one the framework's
    restore takes, with nothing but its ID and value. Unknown entries and attributes would
    otherwise stay in the state for good. An entry whose value is not a finite number ("nan",
    "inf", "1e99999") is passed over, so an earlier entry of its parameter counts; when there
    is none, an entry with the default takes its place, so the parameter takes its default
    in a running instance as in a new one, whatever it had. Each kept entry holds the value its
    parameter takes from it, so the state written afterwards is what plays: the entry's value
    in the parameter's range and steps, or the default when the entry has no value. A
    parameter without any entry goes to its default as well: the framework's restore gives it
    a new entry, and takes the default from that. */
juce::ValueTree parameterTreeFromXml (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters)
{
    // The reader refuses repeated attributes: each entry has at most one "id" and one "value".
    auto valueOf = [] (const juce::XmlElement& element) -> std::optional<double>
    {
        if (! element.hasAttribute ("value"))
            return std::numeric_limits<double>::quiet_NaN(); // no value: the default
        return qrn::StateXml::readNumber (element.getStringAttribute ("value"));
    };

    // For each parameter its last readable entry, or else its last damaged one.
    std::unordered_map<juce::String, const juce::XmlElement*> lastEntry, lastDamaged;
    for (auto* child : xml.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        if (parameters.getParameter (id) != nullptr)
            (valueOf (*child).has_value() ? lastEntry : lastDamaged)[id] = child;
    }

    juce::XmlElement kept (xml.getTagName());

    for (auto* child : xml.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        const auto found = lastEntry.find (id);
        const auto damaged = lastDamaged.find (id);
        const bool chosen = found != lastEntry.end() ? found->second == child
                                                     : damaged != lastDamaged.end() && damaged->second == child;
        if (! chosen)
            continue;

        auto* parameter = parameters.getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        const auto stored = valueOf (*child).value_or (std::numeric_limits<double>::quiet_NaN());
        const auto plain = std::isnan (stored) ? parameter->convertFrom0to1 (parameter->getDefaultValue())
                                               : (float) juce::jlimit ((double) range.start, (double) range.end, stored);

        auto* entry = kept.createNewChildElement (child->getTagName());
        entry->setAttribute ("id", id);
        entry->setAttribute ("value", (double) parameter->convertFrom0to1 (parameter->convertTo0to1 (plain)));
    }

    return treeFromXml (kept, parameterTreeIdt);
}

/** A restored "PluginState" with only what the plug-in keeps there: its properties and
    its two child trees with theirs, each as the state holds it. Anything else would stay
    in every later save, and a state holding as many attributes as the reader takes would
    be refused once the toolbar added the preset's name and file. */
juce::ValueTree knownPluginState (const juce::ValueTree& restored)
{
    auto copyKnown = [] (const juce::ValueTree& from, juce::ValueTree& to, std::initializer_list<const juce::Identifier*> ids)
    {
        for (auto* id : ids)
            if (from.hasProperty (*id))
                to.setProperty (*id, from.getProperty (*id), nullptr);
    };

    juce::ValueTree state { pluginStateIdt };
    copyKnown (restored, state, { &ioSpectrumIdt, &inputSpectrumIdt, &currentOctaveIdt, &fugModeIdt,
                                  &qrn::currentPresetNameIdt, &qrn::currentPresetFileLocationIdt });

    const auto midSide = restored.getChildWithName (midSideTreeIdt);
    if (midSide.isValid())
    {
        juce::ValueTree kept { midSideTreeIdt };
        copyKnown (midSide, kept, { &msEncodeInIdt, &msEncodeOutIdt });
        state.appendChild (kept, nullptr);
    }

    const auto stereoMode = restored.getChildWithName (stereoModeTreeIdt);
    if (stereoMode.isValid())
    {
        juce::ValueTree kept { stereoModeTreeIdt };
        copyKnown (stereoMode, kept, { &stereoModeIdt });
        state.appendChild (kept, nullptr);
    }

    return state;
}

/** A switch of "PluginState" as the framework reads a text value ("true", "yes", or a
    leading whole number that is not 0), without its undefined behaviour on the most
    negative number. */
bool switchFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes"))
        return true;

    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-')
        ++p;

    juce::uint32 value = 0; // wraps as the framework's reading does
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + (juce::uint32) (*p - '0');

    return value != 0;
}

/** The switches of a restored "PluginState" as booleans, so that nothing reads them from text
    again and the state written afterwards holds what is in use. */
void readSwitches (juce::ValueTree& state)
{
    auto read = [] (juce::ValueTree tree, const juce::Identifier& id)
    {
        if (tree.getProperty (id).isString())
            tree.setProperty (id, switchFromText (tree.getProperty (id).toString()), nullptr);
    };

    for (auto* id : { &ioSpectrumIdt, &inputSpectrumIdt, &fugModeIdt })
        read (state, *id);

    for (auto* id : { &msEncodeInIdt, &msEncodeOutIdt })
        read (state.getChildWithName (midSideTreeIdt), *id);
}

/** Channels a block view can refer to without allocating: the framework buffer's own
    channel table has 32 entries, one of which ends the list.
*/
constexpr int maxViewChannels = 31;

/** A view of part of a block: the channels as they are, samples from start on. */
juce::AudioBuffer<float> chunkOf (juce::AudioBuffer<float>& buffer, int numChannels, int start, int numSamples) noexcept
{
    jassert (numChannels <= maxViewChannels);
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), numChannels, start, numSamples);
}
} // namespace

//==============================================================================
ZuboAudioProcessor::ZuboAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      pluginState (makePluginState()),
      parameters (*this, nullptr, parameterTreeIdt, createParameterLayout()),
      settings (JucePlugin_Name),
      noteNames (std::begin (::noteNames), std::end (::noteNames)),
      soloFilter (parameters),
      analyzer (parameters, noteFilters, soloFilter, soloOn, soloNote)
{
    soloFilter.setupSolo();

    settings.writeSaveDataTags();

    for (auto* id : { &inputGainId, &outputGainId, &tuneFreqId })
        parameters.addParameterListener (*id, this);

    tuneFrequency.store (parameters.getRawParameterValue (tuneFreqId)->load());
    addAsListenerToTree (pluginState);

    for (int i = 0; i < numNoteBands; ++i)
    {
        const auto suffix = getNoteSuffix (i);
        const auto enabled = parameters.getRawParameterValue (filterEnableID + suffix)->load();
        auto* band = noteFilters.add (new NoteFilter (enabled == 0.0f, parameters));
        band->setupForNote (suffix);
    }

    // Until the host prepares: 44.1 kHz, 128 samples, stereo.
    prepareStages (defaultSampleRate, defaultBlockSize, defaultChannels, false);

    // The embedded faces exist before any editor opens.
    for (auto* face : { &dinFont, &myriadBoldFont, &myriadRegularFont })
        face->get();
}

ZuboAudioProcessor::~ZuboAudioProcessor()
{
    for (auto* id : { &inputGainId, &outputGainId, &tuneFreqId })
        parameters.removeParameterListener (*id, this);

    removeListenerFromAllTrees();
}

//==============================================================================
float ZuboAudioProcessor::noteFrequency (int bandIndex, float tuning) noexcept
{
    const auto octaves = std::pow (2.0f, (float) (bandIndex - 57) / 12.0f);
    return tuning * octaves;
}

float ZuboAudioProcessor::gainFromDecibels (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, 0.05f * decibels) : 0.0f;
}

//==============================================================================
const juce::String ZuboAudioProcessor::getName() const { return JucePlugin_Name; }

void ZuboAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    prepareStages (sampleRate, maximumExpectedSamplesPerBlock, getTotalNumOutputChannels(), true);
}

void ZuboAudioProcessor::prepareStages (double sampleRate, int maximumBlockSize, int numChannels, bool includeHostStages)
{
    maximumBlockSize = juce::jmax (1, maximumBlockSize);
    numChannels = juce::jmax (0, numChannels);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) numChannels };

    if (includeHostStages)
    {
        inputGainStage.prepare (spec);
        outputGainStage.prepare (spec);
        inputMidSide.prepare (spec);
        outputMidSide.prepare (spec);

        if (dryBuffer.getNumChannels() != numChannels || dryBuffer.getNumSamples() != maximumBlockSize)
            dryBuffer.setSize (numChannels, maximumBlockSize);
    }

    // One second of audio in each analysis queue.
    for (auto* analysis : { &analyzer.inputAnalysis, &analyzer.outputAnalysis })
        analysis->setupAnalyser ((int) sampleRate, (double) (float) sampleRate);

    if (soloBuffer.getNumChannels() != numChannels || soloBuffer.getNumSamples() != maximumBlockSize)
        soloBuffer.setSize (numChannels, maximumBlockSize);

    soloFilter.prepare (spec);

    // Every preparation puts every band back on its note.
    const auto tuning = tuneFrequency.load();
    for (int i = 0; i < noteFilters.size(); ++i)
    {
        auto* band = noteFilters.getUnchecked (i);
        band->setCentreFrequency (noteFrequency (i, tuning));
        band->prepare (spec);
    }

    preparedBlockSize = maximumBlockSize;
}

void ZuboAudioProcessor::releaseResources() {}

bool ZuboAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only layouts that every stage processes whole: the mid/side stages and the difference
    // path work on pairs, and a band's detector serves a few channels only. Wider or
    // mismatched layouts would leave channels unfiltered or ungained.
    const auto output = layouts.getMainOutputChannelSet();
    return (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo())
           && layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void ZuboAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numOutputs = getTotalNumOutputChannels();
    const auto numInputs = getTotalNumInputChannels();
    const auto numBufferOutputs = juce::jmin (buffer.getNumChannels(), numOutputs);
    const auto numChannels = juce::jmin (numBufferOutputs, maxViewChannels);
    const auto numSamples = buffer.getNumSamples();

    for (auto ch = numInputs; ch < numBufferOutputs; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numChannels <= 0 || numSamples <= 0)
        return;

    const auto feedAnalyses = getActiveEditor() != nullptr;

    // A block longer than the host promised is processed in prepared-size pieces.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        auto chunk = chunkOf (buffer, numChannels, start, juce::jmin (preparedBlockSize, numSamples - start));
        processChunk (chunk, numOutputs, feedAnalyses);
    }
}

void ZuboAudioProcessor::processChunk (juce::AudioBuffer<float>& block, int numOutputChannels, bool feedAnalyses) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    juce::dsp::AudioBlock<float> audio (block);
    const juce::dsp::ProcessContextReplacing<float> context (audio);

    inputGainStage.process (audio);
    inputMidSide.process (audio);

    // The inverted dry copy for the difference mode, taken in every block.
    const auto dryChannels = juce::jmin (dryBuffer.getNumChannels(), numChannels);
    const auto drySamples = juce::jmin (numSamples, dryBuffer.getNumSamples());
    for (int ch = 0; ch < dryChannels; ++ch)
        juce::FloatVectorOperations::negate (dryBuffer.getWritePointer (ch), block.getReadPointer (ch), drySamples);

    if (feedAnalyses)
        analyzer.inputAnalysis.addAudioData (block, numOutputChannels, numSamples);

    const auto solo = soloOn.load();
    const auto soloIndex = juce::jlimit (0, numNoteBands - 1, soloNote.load());
    auto& soloBand = *noteFilters.getUnchecked (soloIndex);

    if (solo)
        soloFilter.glideTo (soloBand.frequency.load(), soloBand.qFactor.load());

    auto processBands = [&]
    {
        for (auto* band : noteFilters)
            band->process (context);
    };

    if (! solo && ! soloActive)
    {
        processBands();
    }
    else if (solo && soloActive)
    {
        processSoloPath (block, soloIndex, numChannels, numSamples);
        for (int ch = 0; ch < juce::jmin (numChannels, soloBuffer.getNumChannels()); ++ch)
            block.copyFrom (ch, 0, soloBuffer, ch, 0, juce::jmin (numSamples, soloBuffer.getNumSamples()));
    }
    else
    {
        // The switching block: bands and band-pass crossfade over the block.
        float fromGain = 0.0f;
        if (solo)
        {
            soloFilter.reset();
            fromGain = 1.0f;
        }
        else
        {
            for (auto* band : noteFilters)
                band->reset();
        }

        processSoloPath (block, soloIndex, numChannels, numSamples);
        processBands();

        const auto soloChannels = juce::jmin (numChannels, soloBuffer.getNumChannels());
        const auto soloSamples = juce::jmin (numSamples, soloBuffer.getNumSamples());
        block.applyGainRamp (0, numSamples, fromGain, 1.0f - fromGain);
        soloBuffer.applyGainRamp (0, soloSamples, 1.0f - fromGain, fromGain);
        for (int ch = 0; ch < soloChannels; ++ch)
            block.addFrom (ch, 0, soloBuffer, ch, 0, soloSamples);
    }

    soloActive = solo;

    // Difference mode: add the inverted dry copy, fading it in or out over a switching block.
    differenceTarget = differenceRequested.load();
    if (differenceActive || differenceTarget)
    {
        if (differenceActive != differenceTarget)
        {
            const auto n = (float) numSamples;
            for (int ch = 0; ch < dryChannels; ++ch)
            {
                auto* dry = dryBuffer.getWritePointer (ch);
                for (int i = 0; i < drySamples; ++i)
                    dry[i] *= differenceTarget ? (float) i / n : 1.0f - (float) i / n;
            }
        }

        for (int ch = 0; ch < dryChannels; ++ch)
            block.addFrom (ch, 0, dryBuffer, ch, 0, drySamples);
    }
    differenceActive = differenceTarget;

    outputMidSide.process (audio);
    outputGainStage.process (audio);

    if (feedAnalyses)
        analyzer.outputAnalysis.addAudioData (block, numOutputChannels, numSamples);
}

void ZuboAudioProcessor::processSoloPath (juce::AudioBuffer<float>& block, int bandIndex, int numChannels, int numSamples) noexcept
{
    const auto channels = juce::jmin (numChannels, soloBuffer.getNumChannels());
    const auto samples = juce::jmin (numSamples, soloBuffer.getNumSamples());

    for (int ch = 0; ch < channels; ++ch)
        soloBuffer.copyFrom (ch, 0, block, ch, 0, samples);

    auto& band = *noteFilters.getUnchecked (bandIndex);
    juce::dsp::AudioBlock<float> audio (block);
    band.processForDynamics (juce::dsp::ProcessContextReplacing<float> (audio));
    const auto g = band.dynamicGain.load();

    juce::dsp::AudioBlock<float> soloAudio (soloBuffer.getArrayOfWritePointers(), (size_t) channels, (size_t) samples);
    soloFilter.process (juce::dsp::ProcessContextReplacing<float> (soloAudio));

    soloBuffer.applyGainRamp (0, samples, soloGain, g);
    soloGain = g;
}

//==============================================================================
double ZuboAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool ZuboAudioProcessor::acceptsMidi() const { return false; }
bool ZuboAudioProcessor::producesMidi() const { return false; }
bool ZuboAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* ZuboAudioProcessor::createEditor()
{
    return new ZuboAudioProcessorEditor (*this);
}

bool ZuboAudioProcessor::hasEditor() const { return true; }
int ZuboAudioProcessor::getNumPrograms() { return 1; }
int ZuboAudioProcessor::getCurrentProgram() { return 0; }
void ZuboAudioProcessor::setCurrentProgram (int) {}
const juce::String ZuboAudioProcessor::getProgramName (int) { return defaultProgramName; }
void ZuboAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void ZuboAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root (stateRootTag);

    const auto parameterState = parameters.copyState();
    if (parameterState.isValid())
        if (auto xml = parameterState.createXml())
            root.addChildElement (xml.release());

    {
        const juce::ScopedLock lock (*pluginStateLock);
        if (pluginState.isValid())
            if (auto xml = pluginState.createXml())
                root.addChildElement (xml.release());
    }

    copyXmlToBinary (root, destData);
}

void ZuboAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (qrn::StateXml::fromBinary (data, sizeInBytes).get());
}

void ZuboAudioProcessor::restoreState (const juce::XmlElement* xml)
{
    // The root is compared with its case; the children without.
    if (xml != nullptr && xml->getTagName() == stateRootTag)
    {
        if (auto* params = findChildIgnoringCase (*xml, parameterTreeIdt.toString()))
            parameters.replaceState (parameterTreeFromXml (*params, parameters));

        if (auto* state = findChildIgnoringCase (*xml, pluginStateIdt.toString()))
        {
            auto restored = knownPluginState (treeFromXml (*state, pluginStateIdt));
            readSwitches (restored);

            // The swap, the listener's move to the new tree and the stored mid/side values
            // are guarded together against writers of "PluginState" on other threads.
            const juce::ScopedLock lock (*pluginStateLock);
            pluginState = restored;
            applyRestoredPluginState();
        }
    }

    juce::ValueTree current;
    {
        const juce::ScopedLock lock (*pluginStateLock);
        current = pluginState;
    }

    notifyRestoredState (current);
}

void ZuboAudioProcessor::notifyRestoredState (const juce::ValueTree& restored)
{
    // The notifications run under the state lock, as every change of the tree does, since
    // the framework's listener lists must not be walked by two threads at once. Off the
    // message thread they are handed to it, so the restoring thread never holds the lock
    // while a listener runs: a listener that waited for the message thread while the
    // message thread waited for the lock would never return.
    auto notify = [lock = pluginStateLock, tree = restored, broadcaster = restoreBroadcaster]() mutable
    {
        {
            const juce::ScopedLock scoped (*lock);

            for (auto* id : { &ioSpectrumIdt, &inputSpectrumIdt, &currentOctaveIdt })
                tree.sendPropertyChangeMessage (*id);
        }

        // Then whoever follows the current tree (the editor's preset name) rebinds to it.
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
            broadcaster->sendSynchronousChangeMessage();
    };

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        notify();
    else
        juce::MessageManager::callAsync (std::move (notify));
}

void ZuboAudioProcessor::applyRestoredPluginState()
{
    // Called with pluginStateLock held. Follow the restored tree from now on, and let its
    // settings reach the stages through their usual one-block crossfades.
    removeListenerFromAllTrees();
    addAsListenerToTree (pluginState);

    const auto midSide = pluginState.getChildWithName (midSideTreeIdt);
    msEncodeInValue = (bool) midSide.getProperty (msEncodeInIdt, false);
    msEncodeOutValue = (bool) midSide.getProperty (msEncodeOutIdt, false);
    applyMidSideRequests();

    differenceRequested.store ((bool) pluginState.getProperty (fugModeIdt, false));
}

//==============================================================================
void ZuboAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == inputGainId)
        inputGainStage.targetGain.store (gainFromDecibels (newValue));
    else if (parameterID == outputGainId)
        outputGainStage.targetGain.store (gainFromDecibels (newValue));
    else if (parameterID == tuneFreqId)
        retuneBands (newValue);
}

void ZuboAudioProcessor::retuneBands (float tuning) noexcept
{
    tuneFrequency.store (tuning);

    for (int i = 0; i < noteFilters.size(); ++i)
        noteFilters.getUnchecked (i)->setCentreFrequency (noteFrequency (i, tuning));

    // The solo band-pass follows the selected band's new centre; its Q is left to the
    // solo blocks, which post it themselves.
    const auto soloIndex = juce::jlimit (0, numNoteBands - 1, soloNote.load());
    const auto soloCentre = noteFilters.getUnchecked (soloIndex)->frequency.load();

    postToAll (soloFilter.frequencySmoothers, soloCentre);
    soloFilter.needsUpdate.store (true);
}

void ZuboAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.getType() == midSideTreeIdt)
    {
        const auto value = (bool) tree.getProperty (property);

        if (property == msEncodeInIdt)
            msEncodeInValue = value;
        else if (property == msEncodeOutIdt)
            msEncodeOutValue = value;
        else
            return;

        applyMidSideRequests();
    }
    else if (property == fugModeIdt)
    {
        differenceRequested.store ((bool) tree.getProperty (property));
    }
}

void ZuboAudioProcessor::applyMidSideRequests() noexcept
{
    inputMidSide.requestEncoding (msEncodeInValue);
    outputMidSide.requestEncoding (msEncodeOutValue);
}

bool ZuboAudioProcessor::restoreStateInformation (const void* data, int sizeInBytes)
{
    // The same test the restore applies before it restores anything.
    const auto xml = qrn::StateXml::fromBinary (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != stateRootTag)
        return false;

    restoreState (xml.get());
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZuboAudioProcessor();
}
