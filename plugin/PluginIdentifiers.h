#pragma once

#include <qrn_tools/qrn_tools.h>

// Names of the contents of the processor's "PluginState" tree, in the order a
// fresh tree holds them: four properties, then two child trees.
inline const juce::Identifier ioSpectrumIdt { "ioSpectrum" };
inline const juce::Identifier inputSpectrumIdt { "inputSpectrum" };
inline const juce::Identifier currentOctaveIdt { "currentOctave" };
inline const juce::Identifier fugModeIdt { "fugMode" };
inline const juce::Identifier midSideTreeIdt { "midSideTree" };
inline const juce::Identifier msEncodeInIdt { "msEncodeIn" };
inline const juce::Identifier msEncodeOutIdt { "msEncodeOut" };
inline const juce::Identifier stereoModeTreeIdt { "stereoModeTree" };
inline const juce::Identifier stereoModeIdt { "stereoMode" };

/** Type of the non-parameter state tree. */
inline const juce::Identifier pluginStateIdt { "PluginState" };
/** Type of the parameter tree. */
inline const juce::Identifier parameterTreeIdt { "ZTA" };
