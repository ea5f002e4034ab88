#include "PluginProcessor.h"
#include "Typefaces.h"

namespace
{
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
} // namespace

ZuboAudioProcessor::ZuboAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      pluginState (makePluginState()),
      parameters (*this, nullptr, parameterTreeIdt, createParameterLayout()),
      settings (JucePlugin_Name)
{
    settings.writeSaveDataTags();

    // The embedded faces exist before any editor opens.
    for (auto* face : { &dinFont, &myriadBoldFont, &myriadRegularFont })
        face->get();
}

ZuboAudioProcessor::~ZuboAudioProcessor() = default;

const juce::String ZuboAudioProcessor::getName() const { return JucePlugin_Name; }

void ZuboAudioProcessor::prepareToPlay (double, int) {}

void ZuboAudioProcessor::releaseResources() {}

void ZuboAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear (ch, 0, buffer.getNumSamples());
}

double ZuboAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool ZuboAudioProcessor::acceptsMidi() const { return false; }
bool ZuboAudioProcessor::producesMidi() const { return false; }
bool ZuboAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* ZuboAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool ZuboAudioProcessor::hasEditor() const { return true; }
int ZuboAudioProcessor::getNumPrograms() { return 1; }
int ZuboAudioProcessor::getCurrentProgram() { return 0; }
void ZuboAudioProcessor::setCurrentProgram (int) {}
const juce::String ZuboAudioProcessor::getProgramName (int) { return defaultProgramName; }
void ZuboAudioProcessor::changeProgramName (int, const juce::String&) {}

void ZuboAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("ztaState");
    if (auto params = parameters.copyState().createXml())
        root.addChildElement (params.release());
    if (auto state = pluginState.createXml())
        root.addChildElement (state.release());
    copyXmlToBinary (root, destData);
}

void ZuboAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != "ztaState")
        return;

    if (auto* params = xml->getChildByName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*params));
}

void ZuboAudioProcessor::parameterChanged (const juce::String&, float) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZuboAudioProcessor();
}
