// Input samples no signal can hold, through every effect of the suite with its default settings:
// a -12 dBFS 1 kHz tone at 48 kHz in stereo, with ten samples of +1e20 on the left at 1.0 s and
// ten of -3e38 on the right at 1.2 s. No output sample may be non-finite, and over the last
// second each channel's level must be within 1 dB of the same run without the burst. Samples at
// the largest magnitude the engines take (kMaxInputSample) must leave the output finite.
#include "SuiteEffect.h"

#include "framework/dsp/InputGuard.h"

#include <cmath>
#include <numbers>

namespace {

using suitetest::kRate;

struct Spike {
    double at; // seconds
    int channel;
    double value;
};

struct Rendered {
    long nonFinite = 0;
    std::array<double, 2> lastSecondRms{};
};

// `seconds` of the tone with ten samples of each spike's value, through a new instance.
Rendered render(AudioComponent component, std::vector<Spike> spikes, long seconds) {
    const double amplitude = std::pow(10.0, -12.0 / 20.0);
    suitetest::OpenEffect effect(component, [=](int c, long n) {
        for (const Spike& s : spikes) {
            const long first = std::lround(s.at * kRate);
            if (c == s.channel && n >= first && n < first + 10) return s.value;
        }
        return amplitude * std::sin(2 * std::numbers::pi * 1000.0 * n / kRate);
    });
    std::array<std::vector<float>, 2> out;
    const long frames = seconds * static_cast<long>(kRate);
    for (long done = 0; done < frames; done += 512)
        effect.render(512, out);
    Rendered r;
    for (int c = 0; c < 2; ++c) {
        double sum = 0;
        for (std::size_t i = 0; i < out[c].size(); ++i) {
            if (!std::isfinite(out[c][i]))
                ++r.nonFinite;
            else if (i >= out[c].size() - static_cast<std::size_t>(kRate))
                sum += double(out[c][i]) * out[c][i];
        }
        r.lastSecondRms[c] = std::sqrt(sum / kRate);
    }
    return r;
}

TEST(HugeInput, EveryEffectComesThroughWithinOneDecibelOfTheRunWithoutTheBurst) {
    const auto effects = suitetest::effects();
    EXPECT_EQ(effects.size(), 18u);
    for (AudioComponent component : effects) {
        SCOPED_TRACE(suitetest::nameOf(component));
        const Rendered clean = render(component, {}, 6);
        const Rendered burst = render(component, {{1.0, 0, 1e20}, {1.2, 1, -3e38}}, 6);
        EXPECT_EQ(burst.nonFinite, 0);
        for (int c = 0; c < 2; ++c) {
            ASSERT_GT(clean.lastSecondRms[c], 1e-4) << "channel " << c;
            EXPECT_NEAR(20 * std::log10(burst.lastSecondRms[c] / clean.lastSecondRms[c]), 0.0, 1.0)
                << "channel " << c;
        }
        // The largest samples the engines take, of either sign, keep their arithmetic finite.
        const double most = orv::kMaxInputSample;
        const Rendered atBound =
            render(component, {{0.5, 0, most}, {0.7, 1, -most}, {0.9, 0, -most}}, 2);
        EXPECT_EQ(atBound.nonFinite, 0);
    }
}

} // namespace
