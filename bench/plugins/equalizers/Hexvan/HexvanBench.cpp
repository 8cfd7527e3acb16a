// The six-band character equalizer's engine on stereo 48 kHz audio in 512-frame blocks.
#include "plugins/equalizers/Hexvan/HexvanDSP.h"

#include "bench/plugins/equalizers/EqualizerBench.h"

namespace {

// Argument: -1 "Default", else every band, M/S, COMP 8, ANALOG 60 with that VOICE.
void hexvanEngine(benchmark::State& state) {
    orv::HexvanDSP dsp;
    dsp.prepare(static_cast<float>(eqbench::kRate));
    orv::HexvanParams p; // "Default"
    if (state.range(0) >= 0) {
        p.voice = static_cast<int>(state.range(0));
        p.mode = 1;
        p.comp = 8.0f;
        p.analog = 60.0f;
        for (orv::EqSet* s : {&p.main, &p.side}) {
            s->hpf = 2;
            const float gains[5] = {4.0f, -3.0f, 2.5f, 3.0f, 6.0f};
            for (int b = 0; b < 5; ++b)
                s->gain[b] = gains[b];
        }
    }
    eqbench::run(state, dsp, p);
}
BENCHMARK(hexvanEngine)->Arg(-1)->Arg(0)->Arg(1);

} // namespace
