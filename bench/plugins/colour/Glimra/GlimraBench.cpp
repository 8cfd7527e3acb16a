// The tube air enhancer's engine on the benchmark programme at its default settings.
#include "plugins/colour/Glimra/GlimraDSP.h"

#include "bench/support/BusSignal.h"

namespace {

void glimraEngine(benchmark::State& state) {
    orv::GlimraDSP dsp;
    const orv::GlimraParams p; // the parameter table's defaults
    orvbench::runEngine(state, dsp, p);
}
BENCHMARK(glimraEngine);

} // namespace
