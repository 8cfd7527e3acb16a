#include "framework/dsp/DryAligner.h"

#include "framework/dsp/Lanes.h"
#include "framework/dsp/SimdClones.h"

#include <type_traits>

namespace orv {

// Two passes, both channels side by side in each: the input stages, then the half-band pairs' up
// and down with the blockers and output stages. The stages work on copies, whose states stay in
// registers.
ORV_SIMD_CLONES void DryAligner::process(DryAligner& l, DryAligner& r, const float* inl,
                                         const float* inr, float* outl, float* outr, int n) {
    if (l.preOn || r.preOn) {
        ConditioningStage preL = l.pre, preR = r.pre;
        const bool onL = l.preOn, onR = r.preOn;
        for (int i = 0; i < n; ++i) {
            outl[i] = onL ? preL.rollOff(inl[i]) : inl[i];
            outr[i] = onR ? preR.rollOff(inr[i]) : inr[i];
        }
        l.pre = preL;
        r.pre = preR;
        inl = outl;
        inr = outr;
    }
    // The blockers and output stages in the half-band run, on each output as it leaves, both
    // channels in the lanes of one vector; each lane's stages only when its aligner has them on.
    using lanes::Vec;
    lanes::DcBlockerLanes dc{.x1 = Vec{l.dc.x1, r.dc.x1, 0.0f, 0.0f},
                             .y1 = Vec{l.dc.y1, r.dc.y1, 0.0f, 0.0f},
                             .r = l.dc.r};
    const bool onL = l.postOn, onR = r.postOn;
    const lanes::Objects<ConditioningStage> posts{onL ? &l.post : nullptr, onR ? &r.post : nullptr,
                                                  nullptr, nullptr};
    ConditioningStage::RollOffLanes post;
    post.load(posts, l.post.dc.r);
    const lanes::Mask on = {onL ? -1 : 0, onR ? -1 : 0, 0, 0};
    const bool anyOn = onL || onR;
    // Built apart with and without the output stages, so that the run's loop has no branch on them.
    auto run = [&](auto withPost) __attribute__((always_inline)) {
        HalfbandOversampler2x::upDownBlock(
            l.halfband, r.halfband, n,
            [=](int t, float& xl, float& xr) {
                xl = inl[t];
                xr = inr[t];
            },
            // Frames t and t + 1: each channel's two samples in one load.
            [=](int t, Vec& a, Vec& b) __attribute__((always_inline)) {
                const Vec x = __builtin_shufflevector(loadFloats<Float2>(inl + t),
                                                      loadFloats<Float2>(inr + t), 0, 2, 1, 3);
                a = __builtin_shufflevector(x, x, 0, 0, 1, 1);
                b = __builtin_shufflevector(x, x, 2, 2, 3, 3);
            },
            [&](int t, float yl, float yr) __attribute__((always_inline)) {
                Vec v = dc.process(Vec{yl, yr, 0.0f, 0.0f});
                if constexpr (decltype(withPost)::value) v = lanes::select(on, post.process(v), v);
                outl[t] = v[0];
                outr[t] = v[1];
            });
    };
    if (anyOn)
        run(std::true_type{});
    else
        run(std::false_type{});
    l.dc.x1 = dc.x1[0];
    r.dc.x1 = dc.x1[1];
    l.dc.y1 = dc.y1[0];
    r.dc.y1 = dc.y1[1];
    post.store(posts);
}

} // namespace orv
