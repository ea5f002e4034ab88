#include "qrn_tools.h"

// settings
#include "settings/qrn_QRNApplicationProperties.cpp"
#include "settings/qrn_StateXml.cpp"

// dsp
#include "dsp/qrn_MidSideEncoder.cpp"
#include "dsp/qrn_GainTap.cpp"
#include "dsp/qrn_GainProcessor.cpp"
#include "dsp/qrn_LogFrequencyRange.cpp"
#include "dsp/qrn_WaveformRecorder.cpp"
#include "dsp/qrn_ConvolverSplit.cpp"

// timing
#include "timing/qrn_TimerAction.cpp"
#include "timing/qrn_DelayedActions.cpp"
#include "timing/qrn_PluginWithDebugger.cpp"

// listeners
#include "listeners/qrn_ValueTreeListener.cpp"
#include "listeners/qrn_APVTSCallback.cpp"
#include "listeners/qrn_ChangeListenerRAII.cpp"
#include "listeners/qrn_LabelListenerCallback.cpp"
#include "listeners/qrn_ModalComponentAction.cpp"

// rendering
#include "rendering/qrn_PopUpDisplayHolder.cpp"
#include "rendering/qrn_OpenGLContextClipper.cpp"
#include "rendering/qrn_OpenGLSubRenderer.cpp"
#include "rendering/qrn_OpenGLDisplayCheck.h"
#include "rendering/qrn_WindowOpenGLContext.cpp"
#include "rendering/qrn_OpenGLMasterRenderer.cpp"
#include "rendering/qrn_CachedImagePainter.cpp"
#include "rendering/qrn_CachedImage.cpp"
#include "rendering/qrn_CachedImageDummyComponent.cpp"
#include "rendering/qrn_MouseEventPassThrough.cpp"
#include "rendering/qrn_PopUpDisplay.cpp"
#include "rendering/qrn_PopUpDisplayManager.cpp"
#include "rendering/qrn_Editor.cpp"
#include "rendering/qrn_OpenGLLineDrawer.cpp"

// controls
#include "controls/qrn_LabelCached.cpp"
#include "controls/qrn_SliderUpdater.cpp"
#include "controls/qrn_HeldParameterValue.cpp"
#include "controls/qrn_APVTSAttachment.cpp"
#include "controls/qrn_ToggleImageButtonCached.cpp"
#include "controls/qrn_FilmStripPainter.cpp"
#include "controls/qrn_FilmStripSlider.cpp"
#include "controls/qrn_APVTSComponent.cpp"
#include "controls/qrn_APVTSValueBox.cpp"
#include "controls/qrn_Glass.cpp"
#include "controls/qrn_DraggableControl.cpp"

// meters
#include "meters/qrn_VectorMeter.cpp"
#include "meters/qrn_LevelDisplay.cpp"
#include "meters/qrn_PeakIndicator.cpp"
#include "meters/qrn_FloatingImageSlider.cpp"
#include "meters/qrn_GainControlMetered.cpp"

// visualisers
#include "visualisers/qrn_FFTProcessing.cpp"
#include "visualisers/qrn_SpectrumAnalyzer.cpp"
#include "visualisers/qrn_WaveformDisplay.cpp"

// toolbar
#include "toolbar/qrn_PresetFiles.cpp"
#include "toolbar/qrn_PatchNotes.cpp"
#include "toolbar/qrn_TopToolbar.cpp"
#include "toolbar/qrn_PluginMainToolbar.cpp"
#include "toolbar/qrn_LogoComponent.cpp"

// look and feel
#include "lookandfeel/qrn_QRNLook.cpp"

// debug
#include "debug/qrn_Debug.cpp"
