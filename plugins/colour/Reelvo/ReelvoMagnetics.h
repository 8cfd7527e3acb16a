// What makes a tape machine and a tape speed sound as they do: the machine and speed tables and
// the magnetic core, a Jiles-Atherton model of the tape's magnetisation.
#pragma once

#include "framework/dsp/BiquadPair.h"
#include "framework/dsp/Exciter.h"

#include <array>

namespace orv {

// One machine's constants.
struct MachineRow {
    float a;           // hysteresis domain shape
    float k;           // hysteresis pinning
    float c;           // hysteresis reversibility before the bias shift
    float driveDb;     // record drive into the core
    float preGainDb;   // record pre-emphasis amount before the speed offset
    float preCornerHz; // pre-emphasis shelf frequency
    float hfMult;      // multiplier of the speed's high-frequency limit
    float bumpDb;      // head-bump gain at bump amount 1
    float lfMult;      // multiplier of the low-cut and head-bump frequencies
    float wowPct;      // wow depth, percent of speed
    float flutterPct;  // flutter depth, percent of speed
    float exciterDb;   // playback exciter amount
    float hissDb;      // hiss level
};

// Studio, Master, Cassette.
inline constexpr std::array<MachineRow, 3> kMachines = {{
    {0.5f, 0.2f, 0.9f, 7.0f, 6.0f, 3200.0f, 1.2f, 5.0f, 1.0f, 1.8f, 0.25f, 4.0f, -38.0f},
    {0.6f, 0.25f, 0.92f, 5.0f, 5.0f, 3800.0f, 1.25f, 3.0f, 1.1f, 1.0f, 0.15f, 5.0f, -44.0f},
    {0.45f, 0.3f, 0.82f, 10.0f, 9.0f, 2400.0f, 0.6f, 2.5f, 0.8f, 2.4f, 0.4f, 3.0f, -32.0f},
}};

inline constexpr std::array<float, 3> kSpeedIps = {7.5f, 15.0f, 30.0f};

// What the tape speed sets, by SPEED index.
struct SpeedRow {
    float preOffsetDb; // added to the machine's pre-emphasis amount
    float hfLimitHz;   // base high-frequency limit, times the machine's hfMult
    float bumpHz;      // head-bump base frequency, times the machine's lfMult
    float wowFactor;   // wow and flutter depth factor
    float hissDb;      // hiss offset
};

inline constexpr std::array<SpeedRow, 3> kSpeeds = {{
    {2.0f, 12000.0f, 45.0f, 1.4f, 3.0f},
    {0.0f, 18000.0f, 62.0f, 1.0f, 0.0f},
    {-1.5f, 26000.0f, 95.0f, 0.7f, -3.0f},
}};

// Shift of the reversibility c by BIAS (Under, Norm, Over), and its limits.
inline constexpr std::array<double, 3> kBiasShift = {-0.06, 0.0, 0.04};
inline constexpr double kMinReversibility = 0.5;
inline constexpr double kMaxReversibility = 0.97;

// c of a machine row at a BIAS index.
double biasedReversibility(const MachineRow& row, int bias);

// Jiles-Atherton magnetisation of one channel (saturation magnetisation 1).
struct Hysteresis {
    static constexpr int kMaxSubSteps = 16;
    static constexpr double kMaxM = 1.2;

    double a = 0.5;
    double k = 0.2;
    double c = 0.9;
    double alpha = 0.002;
    double T = 1.0 / 96000.0;
    double M = 0.0;
    double Hprev = 0.0;

    // One sample with field H; returns the new magnetisation. A non-finite result is stored and
    // returned as 0.
    double tick(double H);
    // The number of integration steps tick() takes for a field change dH.
    double subSteps(double dH) const;
    void reset() { M = Hprev = 0.0; }
};

// One tick of two channels' cores (same a, k, c, alpha and T) side by side; each lane gives what
// its channel's tick() gives.
Double2 tickPair(Hysteresis& h0, Hysteresis& h1, Double2 H);
// tickPair over a run of n fields, in place (each lane a channel): the values the calls of
// tickPair sample by sample give, but each lane takes its own samples' sub-steps, so that the
// run costs the busier channel's sub-steps rather than the larger count of the two at each sample.
// The run goes in stretches, each first with the exponential's integers guessed from the field and
// worked out again with exact ones where a guess missed (the same values either way); returns the
// number of stretches worked out again.
int tickPairs(Hysteresis& h0, Hysteresis& h1, Double2* x, int n);

// What runs on the results of a run of ticks inside the core's loop, where the core's chain leaves
// the machine idle: each result, scaled by `gain` and rounded to float, goes through
// sections[0 .. kMain) back into its place and on through the rest into `branch`; then each
// channel's exciter followers take the branch against the result, and the float values of the
// result, the branch and the followers go into main, high, env and ms. The same values as the
// sections and followers run one after another over the results of tickPairs. The followers of
// `channels` (1 or 2) exciters are kept.
struct CoreSections {
    static constexpr int kMain = 11;
    static constexpr int kCount = 13;
    std::array<BiquadPair<>*, kCount> sections;
    double gain;
    Double2* branch;
    Exciter* exciters;
    int channels;
    std::array<float*, 2> main, high, env, ms;
};
int tickPairs(Hysteresis& h0, Hysteresis& h1, Double2* x, int n, const CoreSections& after);

} // namespace orv
