// The passive tube equalizer set's engine on stereo 48 kHz audio in 512-frame blocks.
#include "plugins/equalizers/Valvora/ValvoraDSP.h"

#include "bench/plugins/equalizers/EqualizerBench.h"

namespace {

// Argument: 0 "Default", 1 every section, both cuts, ANALOG 50.
void valvoraEngine(benchmark::State& state) {
    orv::ValvoraDSP dsp;
    dsp.prepare(static_cast<float>(eqbench::kRate));
    orv::ValvoraParams p; // "Default"
    if (state.range(0) == 1) {
        p.lowBoost = 5.0f;
        p.lowAtten = 3.0f;
        p.highBoost = 4.0f;
        p.highAtten = 2.0f;
        p.midPeakLow = 3.0f;
        p.midDip = 4.0f;
        p.midPeakHigh = 5.0f;
        p.lowCut = 2;
        p.highCut = 8;
        p.analog = 50.0f;
    }
    eqbench::run(state, dsp, p);
}
BENCHMARK(valvoraEngine)->Arg(0)->Arg(1);

} // namespace
