// Cost of the plug-in's whole audio callback, stereo at 48 kHz, as a share of one core:
// "core_pct" = time per block / duration of the block x 100. Each iteration copies a
// fresh noise block into the host's buffer (so a boost cannot run away) and processes it;
// the copy is part of the figure. No editor is open, so the spectra are not fed.
//
//   Bypassed   every band off: gain stages, mid/side and difference stages idle
//   Static     all 108 bands on at +6 dB, settled (no coefficient work)
//   Dynamic    all 108 bands on and dynamic, above their thresholds: every band
//              recomputes its coefficients every block
//   SoloHeld   all 108 static, one band soloed: its detector and the band-pass only

#include "BenchSession.h"

namespace
{
using namespace zentara::bench;

void runSession (benchmark::State& state, Mode mode)
{
    ProcessorSession session (mode, (int) state.range (0));
    session.measure (state);
}

void Processor_Bypassed (benchmark::State& state) { runSession (state, Mode::bypassed); }
void Processor_Static (benchmark::State& state) { runSession (state, Mode::allStatic); }
void Processor_Dynamic (benchmark::State& state) { runSession (state, Mode::allDynamic); }
void Processor_SoloHeld (benchmark::State& state) { runSession (state, Mode::soloHeld); }
} // namespace

BENCHMARK (Processor_Bypassed)->Arg (128)->Arg (512);
BENCHMARK (Processor_Static)->Arg (128)->Arg (512);
BENCHMARK (Processor_Dynamic)->Arg (128)->Arg (512);
BENCHMARK (Processor_SoloHeld)->Arg (128)->Arg (512);
