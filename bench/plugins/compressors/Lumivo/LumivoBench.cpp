// The opto tube compressor's engine on stereo 48 kHz audio in 512-frame blocks, reported as
// "x_realtime": seconds of audio processed per second of wall time.
#include "plugins/compressors/Lumivo/LumivoDSP.h"

#include "bench/support/BusSignal.h"

#include <benchmark/benchmark.h>

namespace {

// Argument: ATTACK/RELEASE (0 Fixed, 1 Manual).
void lumivoEngine(benchmark::State& state) {
    orv::LumivoDSP dsp;
    orv::LumivoParams p; // the parameter table's defaults
    p.timing = static_cast<int>(state.range(0));
    p.mix = 80;
    orvbench::runEngine(state, dsp, p);
}

BENCHMARK(lumivoEngine)->Name("bench/lumivo")->Arg(0)->Arg(1);

} // namespace
