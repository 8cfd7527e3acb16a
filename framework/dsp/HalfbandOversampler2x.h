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

    // Chains A and B of first-order allpass sections y = c * (x - y1) + x1, side by side in lanes
    // 0 and 1 of one vector (lanes 2 and 3 stay 0), each lane the same operations as the chain
    // alone. The input of section i + 1 is the output of section i, so its previous input x1 is
    // section i's previous output: a chain keeps only its own previous input (x1 of section 0)
    // and each section's previous output.
    using Lanes = float __attribute__((vector_size(16)));
    struct Chains {
        Lanes x1{};
        std::array<Lanes, kSections> y1{};

        Lanes process(Lanes x) {
            Lanes previousIn = x1;
            x1 = x;
            for (int i = 0; i < kSections; ++i) {
                const Lanes c = {kCoefsA[i], kCoefsB[i], 0.0f, 0.0f};
                const Lanes previousOut = y1[i];
                const Lanes y = c * (x - previousOut) + previousIn;
                y1[i] = y;
                previousIn = previousOut;
                x = y;
            }
            return x;
        }

        void reset() {
            x1 = Lanes{};
            y1.fill(Lanes{});
        }
    };

    // One base-rate sample in, the two 2x samples out, earlier one first.
    std::pair<float, float> up(float x) {
        const Lanes y = upChains.process(Lanes{x, x, 0.0f, 0.0f});
        return {y[0], y[1]};
    }

    // One 2x pair in, one base-rate sample out.
    float down(float s0, float s1) {
        const Lanes y = downChains.process(Lanes{s0, held, 0.0f, 0.0f});
        held = s1;
        return 0.5f * (y[0] + y[1]);
    }

    void reset() {
        upChains.reset();
        downChains.reset();
        held = 0.0f;
    }

    Chains upChains;   // the interpolator's chains
    Chains downChains; // the decimator's chains
    float held = 0.0f; // the odd 2x sample of the previous down() call
};

} // namespace orv
