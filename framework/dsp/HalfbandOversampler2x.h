#pragma once

#include <array>
#include <utility>

namespace orv {

// 2x polyphase IIR half-band interpolator and decimator: two branches of six
// first-order allpass sections each. One object serves one channel; call up()
// and down() once each per base-rate sample.
//
// Seen from the base rate the up/down pair is the linear filter
// 0.5 * (A(z)^2 + z^-1 B(z)^2), with A and B the two allpass chains.
class HalfbandOversampler2x {
public:
    static constexpr int kSections = 6;
    static constexpr std::array<float, kSections> kCoefsA = {
        0.036681503f, 0.27463177f, 0.561099f, 0.76974183f, 0.8922608f, 0.96209455f};
    static constexpr std::array<float, kSections> kCoefsB = {0.13654763f, 0.42313862f, 0.67754006f,
                                                             0.83988965f, 0.931542f,   0.9878164f};

    // Chain of first-order allpass sections y = c * (x - y1) + x1. The input of section i + 1 is
    // the output of section i, so its previous input x1 is section i's previous output: the chain
    // keeps only its own previous input (x1 of section 0) and each section's previous output.
    struct Chain {
        float x1 = 0.0f;
        std::array<float, kSections> y1{};

        float process(float x, const std::array<float, kSections>& c) {
            float previousIn = x1;
            x1 = x;
            for (int i = 0; i < kSections; ++i) {
                const float previousOut = y1[i];
                const float y = c[i] * (x - previousOut) + previousIn;
                y1[i] = y;
                previousIn = previousOut;
                x = y;
            }
            return x;
        }

        void reset() {
            x1 = 0.0f;
            y1.fill(0.0f);
        }
    };

    // One base-rate sample in, the two 2x samples out, earlier one first.
    std::pair<float, float> up(float x) {
        return {upA.process(x, kCoefsA), upB.process(x, kCoefsB)};
    }

    // One 2x pair in, one base-rate sample out.
    float down(float s0, float s1) {
        const float a = downA.process(s0, kCoefsA);
        const float b = downB.process(held, kCoefsB);
        held = s1;
        return 0.5f * (a + b);
    }

    void reset() {
        upA.reset();
        upB.reset();
        downA.reset();
        downB.reset();
        held = 0.0f;
    }

    Chain upA;
    Chain upB;
    Chain downA;
    Chain downB;
    float held = 0.0f; // the odd 2x sample of the previous down() call
};

} // namespace orv
