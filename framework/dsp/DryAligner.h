#pragma once

#include "framework/dsp/ConditioningStage.h"
#include "framework/dsp/DcBlocker.h"
#include "framework/dsp/HalfbandOversampler2x.h"

#include <algorithm>
#include <array>

namespace orv {

// Runs the dry input through the linear part of a compressor's wet path
// (input conditioning, half-band up and down, 5 Hz DC blocker, output
// conditioning), so that dry and wet blend with identical phase response.
struct DryAligner {
    ConditioningStage pre;  // coefficients of the engine's input stage, own state
    ConditioningStage post; // coefficients of the engine's output stage, own state
    HalfbandOversampler2x halfband;
    DcBlocker dc; // 5 Hz
    bool preOn = false;
    bool postOn = false;

    // Called from the engine's prepare: copies the coefficients of the engine's
    // conditioning stages, sets the 5 Hz blocker and clears all state.
    void prepare(const ConditioningStage& input, bool inputOn, const ConditioningStage& output,
                 bool outputOn, double rate) {
        pre = input;
        post = output;
        preOn = inputOn;
        postOn = outputOn;
        dc.set(5.0f, static_cast<float>(rate));
        reset();
    }

    float tick(float x) {
        if (preOn) x = pre.rollOff(x);
        const auto [s0, s1] = halfband.up(x);
        float y = halfband.down(s0, s1);
        y = dc.process(y);
        if (postOn) y = post.rollOff(y);
        return y;
    }

    // tick() over n samples, a run of them per stage (out may be in).
    void process(const float* in, float* out, int n) {
        std::array<float, kRun> x;
        std::array<float, 2 * kRun> up;
        for (int at = 0; at < n; at += kRun) {
            const int m = std::min(kRun, n - at);
            before(in + at, x.data(), m);
            halfband.upBlock(x.data(), up.data(), m);
            halfband.downBlock(up.data(), x.data(), m);
            after(x.data(), out + at, m);
        }
    }

    // process() of two aligners (two channels) at once, their half-band pairs' up and down in one
    // run (out may be in). Both aligners were prepared at one rate (their blockers share a pole).
    static void process(DryAligner& l, DryAligner& r, const float* inl, const float* inr,
                        float* outl, float* outr, int n);

    void reset() {
        pre.reset();
        post.reset();
        halfband.reset();
        dc.reset();
    }

private:
    static constexpr int kRun = 64; // samples per stage in the block forms

    // The stages before and after the half-band pair over m samples.
    void before(const float* in, float* x, int m) {
        for (int i = 0; i < m; ++i)
            x[i] = preOn ? pre.rollOff(in[i]) : in[i];
    }
    void after(const float* x, float* out, int m) {
        for (int i = 0; i < m; ++i) {
            const float y = dc.process(x[i]);
            out[i] = postOn ? post.rollOff(y) : y;
        }
    }
};

} // namespace orv
