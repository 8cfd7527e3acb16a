#include "framework/dsp/DryAligner.h"

#include "framework/dsp/SimdClones.h"

namespace orv {

// Three passes, both channels side by side in each: the input stages, the half-band pairs' up and
// down, the blockers and output stages. The stages work on copies, whose states stay in registers.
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
    HalfbandOversampler2x::upDownBlock(
        l.halfband, r.halfband, n,
        [=](int t, float& xl, float& xr) {
            xl = inl[t];
            xr = inr[t];
        },
        [=](int t, float yl, float yr) {
            outl[t] = yl;
            outr[t] = yr;
        });
    ConditioningStage postL = l.post, postR = r.post;
    DcBlocker dcL = l.dc, dcR = r.dc;
    const bool onL = l.postOn, onR = r.postOn;
    for (int i = 0; i < n; ++i) {
        const float yl = dcL.process(outl[i]);
        const float yr = dcR.process(outr[i]);
        outl[i] = onL ? postL.rollOff(yl) : yl;
        outr[i] = onR ? postR.rollOff(yr) : yr;
    }
    l.post = postL;
    r.post = postR;
    l.dc = dcL;
    r.dc = dcR;
}

} // namespace orv
