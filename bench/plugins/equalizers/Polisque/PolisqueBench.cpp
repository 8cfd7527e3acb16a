// The three-band mastering equalizer's engine on stereo 48 kHz audio in 512-frame blocks.
#include "plugins/equalizers/Polisque/PolisqueDSP.h"

#include "bench/plugins/equalizers/EqualizerBench.h"

namespace {

// Argument: 0 "Default", 1 all bands and shelves, LOW SHIFT, RANGE "9 dB", AUTO GAIN On.
void polisqueEngine(benchmark::State& state) {
    orv::PolisqueDSP dsp;
    dsp.prepare(static_cast<float>(eqbench::kRate));
    orv::PolisqueParams p; // "Default"
    if (state.range(0) == 1) {
        p.lowShelf = 3.0f;
        p.lowGain = -2.0f;
        p.midGain = 4.0f;
        p.highGain = 2.0f;
        p.highShelf = 5.0f;
        p.lowShift = 1.0f;
        p.range = 1;
        p.autoGain = 1.0f;
    }
    eqbench::run(state, dsp, p);
}
BENCHMARK(polisqueEngine)->Arg(0)->Arg(1);

} // namespace
