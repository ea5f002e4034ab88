#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Builds the plug-in's 765 host parameters in their fixed host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
