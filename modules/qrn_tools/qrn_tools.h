/*******************************************************************************
 The in-house library of quarnel plug-ins: DSP building blocks and settings,
 the rendering and timing runtime, controls, toolbar and presets, and the
 shared look-and-feel.

 BEGIN_JUCE_MODULE_DECLARATION

  ID:                 qrn_tools
  vendor:             quarnel
  version:            2.0.3
  name:               quarnel tools
  description:        Rendering and timing runtime, DSP blocks, controls and settings shared by quarnel plug-ins.
  license:            GPL-3.0
  minimumCppStandard: 17

  dependencies:       juce_audio_processors juce_audio_utils juce_dsp juce_opengl juce_gui_extra
  linuxLibs:          X11

 END_JUCE_MODULE_DECLARATION

*******************************************************************************/

#pragma once
#define QRN_TOOLS_H_INCLUDED

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_opengl/juce_opengl.h>

namespace qrn
{
/** Settings key whose value lists, comma-separated, the root tags a saved state or preset may carry. */
inline const juce::Identifier saveDataTagIdt { "SaveDataAppTag" };
/** "PluginState" property: the name of the current preset. */
inline const juce::Identifier currentPresetNameIdt { "CurrentPresetName" };
/** "PluginState" property: the full path of the current preset file. */
inline const juce::Identifier currentPresetFileLocationIdt { "CurrentPresetFileLocation" };
} // namespace qrn

// settings
#include "settings/qrn_QRNApplicationProperties.h"
#include "settings/qrn_StateXml.h"

// dsp
#include "dsp/qrn_ParameterCrossfadingProcessor.h"
#include "dsp/qrn_MidSideEncoder.h"
#include "dsp/qrn_GainTap.h"
#include "dsp/qrn_GainProcessor.h"
#include "dsp/qrn_LogFrequencyRange.h"

// timing
#include "timing/qrn_TimerAction.h"
#include "timing/qrn_GlobalInstanceManager.h"
#include "timing/qrn_GlobalTimedActionInstance.h"
#include "timing/qrn_DelayedActions.h"
#include "timing/qrn_PluginWithDebugger.h"
#include "timing/qrn_GlobalThreadedActionInstance.h"

// dsp that runs on the shared timers
#include "dsp/qrn_WaveformRecorder.h"

// listeners
#include "listeners/qrn_ValueTreeListener.h"
#include "listeners/qrn_APVTSCallback.h"
#include "listeners/qrn_ChangeListenerRAII.h"
#include "listeners/qrn_LabelListenerCallback.h"
#include "listeners/qrn_ModalComponentAction.h"

// rendering
#include "rendering/qrn_PopUpDisplayHolder.h"
#include "rendering/qrn_Vectors.h"
#include "rendering/qrn_OpenGLContextClipper.h"
#include "rendering/qrn_OpenGLSubRenderer.h"
#include "rendering/qrn_WindowOpenGLContext.h"
#include "rendering/qrn_OpenGLMasterRenderer.h"
#include "rendering/qrn_CachedImagePainter.h"
#include "rendering/qrn_TimedPainter.h"
#include "rendering/qrn_OpenGLBoundsHolder.h"
#include "rendering/qrn_CachedImageComponentBase.h"
#include "rendering/qrn_CachedImageComponent.h"
#include "rendering/qrn_CachedImageDrawerComponent.h"
#include "rendering/qrn_CachedImage.h"
#include "rendering/qrn_CachedImageDummyComponent.h"
#include "rendering/qrn_MouseEventPassThrough.h"
#include "rendering/qrn_DummyBlockedJUCEComponent.h"
#include "rendering/qrn_PopUpDisplay.h"
#include "rendering/qrn_PopUpDisplayManager.h"
#include "rendering/qrn_Editor.h"
#include "rendering/qrn_OpenGLLineDrawer.h"

// controls
#include "controls/qrn_LabelCached.h"
#include "controls/qrn_FIFOContainer.h"
#include "controls/qrn_SliderUpdater.h"
#include "controls/qrn_HeldParameterValue.h"
#include "controls/qrn_APVTSAttachment.h"
#include "controls/qrn_ToggleImageButtonCached.h"
#include "controls/qrn_FilmStripPainter.h"
#include "controls/qrn_FilmStripSlider.h"
#include "controls/qrn_APVTSComponent.h"
#include "controls/qrn_APVTSValueBox.h"
#include "controls/qrn_Glass.h"
#include "controls/qrn_DraggableControl.h"

// meters
#include "meters/qrn_VectorMeter.h"
#include "meters/qrn_LevelDisplay.h"
#include "meters/qrn_PeakIndicator.h"
#include "meters/qrn_FloatingImageSlider.h"
#include "meters/qrn_GainControlMetered.h"

// dsp on the library's rings
#include "dsp/qrn_NewestOnlyQueue.h"
#include "dsp/qrn_ConvolverSplit.h"

// visualisers
#include "visualisers/qrn_FFTProcessing.h"
#include "visualisers/qrn_SpectrumAnalyzer.h"
#include "visualisers/qrn_WaveformDisplay.h"

// toolbar
#include "lookandfeel/qrn_QRNLook.h"
#include "toolbar/qrn_PresetFiles.h"
#include "toolbar/qrn_PatchNotes.h"
#include "toolbar/qrn_TopToolbar.h"
#include "toolbar/qrn_PluginMainToolbar.h"
#include "toolbar/qrn_LogoComponent.h"

// look and feel
#include "lookandfeel/qrn_QRNLook.h"

// debug
#include "debug/qrn_Debug.h"
