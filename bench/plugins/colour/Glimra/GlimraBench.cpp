// The tube air enhancer's engine on the benchmark programme at its default settings, with
// denormals flushed as the render path runs it.
#include "plugins/colour/Glimra/GlimraDSP.h"

#include "bench/support/BusSignal.h"
#include "framework/au/FloatMode.h"

namespace {

void glimraEngine(benchmark::State& state) {
    const orv::FlushDenormals ftz;
    orv::GlimraDSP dsp;
    const orv::GlimraParams p; // the parameter table's defaults
    orvbench::runEngine(state, dsp, p);
}
BENCHMARK(glimraEngine);

} // namespace
