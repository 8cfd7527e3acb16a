// The variable-mu dynamics processor's engine on stereo 48 kHz audio in 512-frame blocks, with
// denormals flushed as the render path runs it, reported as "x_realtime": seconds of audio
// processed per second of wall time.
#include "plugins/compressors/Arcmu/ArcmuDSP.h"

#include "bench/support/BusSignal.h"
#include "framework/au/FloatMode.h"

#include <benchmark/benchmark.h>

namespace {

// Argument: ANALOG (85, the full chain; 0, the bypass).
void arcmuEngine(benchmark::State& state) {
    const orv::FlushDenormals ftz;
    orv::ArcmuDSP dsp;
    orv::ArcmuParams p; // the parameter table's defaults
    p.analog = static_cast<float>(state.range(0));
    orvbench::runEngine(state, dsp, p);
}

BENCHMARK(arcmuEngine)->Name("bench/arcmu")->Arg(85)->Arg(0);

} // namespace
