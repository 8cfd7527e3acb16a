// The base of the panel tests' small units: built on the framework's unit base, with nothing to
// prepare or reset, and every input channel copied to the output.
#pragma once

#include "framework/au/AudioUnitBase.h"

#include <cstring>

namespace orv::ui::test {

class PassThroughUnit : public orv::AudioUnitBase {
public:
    using AudioUnitBase::AudioUnitBase;

    void prepare(double, unsigned, unsigned) override {}
    void reset() override {}
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override {
        for (unsigned c = 0; c < channels; ++c)
            std::memcpy(out[c], in[c], frames * sizeof(float));
    }
};

} // namespace orv::ui::test
