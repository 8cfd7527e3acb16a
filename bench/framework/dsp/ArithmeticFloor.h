// The processor's own arithmetic rates, measured once per run at the widest vector width the
// run-time selection picks (512 bits where the processor has them, as the FIR oversampler's
// kernels do; 256 bits otherwise, or whichever of the two is faster per lane), and a block's
// arithmetic floor from them: the least time its operations can take on this processor.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace orvbench {

struct MachineRates {
    double floatOpNs;  // one float multiply-add per lane, independent accumulators
    double doubleOpNs; // the same in double
    double divideNs;   // one float division per lane, independent divisions
    double latencyNs;  // one multiply-add that waits for the one before it
};

// Measured on the first call (about 0.1 s), best of several tries.
const MachineRates& machineRates();

// What a block's arithmetic needs per stereo frame. Every arithmetic operation (add, multiply,
// multiply-add, comparison, conversion) counts as one multiply-add: the processor issues each
// at the same rate. chain: operations one after another in the block's longest feedback loop per
// frame (for a recursive filter at least one per frame), each taking latencyNs, counted in the
// loop's shortest form (a multiply and an addition fused into one, terms outside the loop worked
// out beside it), not in the order the code rounds them in. functionNs: the
// measured time of the approximations of transcendental functions it calls.
struct Cost {
    double floatOps = 0.0;
    double doubleOps = 0.0;
    double divides = 0.0;
    double chain = 0.0;
    double functionNs = 0.0;
};

inline double floorNs(const Cost& c) {
    const MachineRates& m = machineRates();
    const double throughput = c.floatOps * m.floatOpNs + c.doubleOps * m.doubleOpNs +
                              c.divides * m.divideNs + c.functionNs;
    return std::max(throughput, c.chain * m.latencyNs);
}

inline double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Runs body() (which processes `frames` stereo frames) for the benchmark's iterations and reports
// "ns_per_stereo_frame" (processor time), "floor_ns" and their "ratio".
template <class Body>
void timeStereoFrames(benchmark::State& state, int frames, const Cost& cost, Body&& body) {
    const double floor = floorNs(cost);
    const double t0 = threadSeconds();
    for (auto _ : state)
        body();
    const double ns = (threadSeconds() - t0) * 1e9 /
                      (static_cast<double>(state.iterations()) * static_cast<double>(frames));
    state.counters["ns_per_stereo_frame"] = ns;
    state.counters["floor_ns"] = floor;
    state.counters["ratio"] = ns / floor;
}

} // namespace orvbench
