// Every effect of the suite that treats its two channels alike, opened from the built bundles:
// with the input channels swapped, the output channels come out swapped, under the default
// settings and every factory preset. A detector, a link or a stage that hears or serves one side
// only shows here.
#include "SuiteEffect.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace {

using orvtest::fourCC;
using namespace suitetest;

constexpr UInt32 kBlock = 512;
constexpr int kBlocks = 24; // a quarter of a second

// Effects whose channels differ by design: the plate reverb's tank and the stereo delay's
// ping-pong and offsets feed the two outputs differently.
const std::set<OSType> kAsymmetric = {fourCC("Ptra"), fourCC("Echv")};

// Settings held after each preset where one part of an effect differs between the channels by
// design, so that the rest can be compared.
struct Held {
    OSType subtype;
    const char* parameter;
    float value;
};
const Held kHeld[] = {
    // The tape's hiss and crackle draw random values of their own for each channel.
    {fourCC("Rlvo"), "NOISE", 0},
    {fourCC("Rlvo"), "WOW & FLUTTER", 0},
    // Above REC LEVEL 5 the width stage adds a side signal made from the mid.
    {fourCC("Rlvo"), "REC LEVEL", 5},
    // In Lat/Vert the colour term's even order keeps its sign when the side signal changes its.
    {fourCC("Gldm"), "ANALOG", 0},
};

// A loud, bass-heavy side and a quiet, bright one, so that each side drives detectors and
// saturation differently.
double side(int which, long n) {
    const double t = static_cast<double>(n) / kRate;
    if (which == 0)
        return 0.9 * std::sin(2 * std::numbers::pi * 110 * t) +
               0.1 * std::sin(2 * std::numbers::pi * 2500 * t);
    return 0.05 * std::sin(2 * std::numbers::pi * 700 * t + 0.3);
}

// Both output channels of the effect under `preset` (-1: the defaults), the two sides fed
// straight or swapped.
std::array<std::vector<float>, 2> render(AudioComponent component, int preset, bool swapped) {
    OpenEffect effect(component, [swapped](int c, long n) { return side(c ^ swapped, n); });
    std::array<std::vector<float>, 2> out;
    if (!effect.au) return out;
    if (preset >= 0) effect.choosePreset(preset);
    for (const Held& h : kHeld) {
        if (h.subtype == subtypeOf(component)) {
            EXPECT_TRUE(effect.set(h.parameter, h.value));
        }
    }
    for (int b = 0; b < kBlocks; ++b)
        effect.render(kBlock, out);
    return out;
}

TEST(ChannelSymmetry, SwappedInputChannelsSwapTheOutputChannels) {
    int checked = 0;
    for (AudioComponent c : effects()) {
        if (kAsymmetric.count(subtypeOf(c))) continue;
        const int presets = OpenEffect(c, side).presetCount();
        for (int preset = -1; preset < presets; ++preset) {
            SCOPED_TRACE(testing::Message() << nameOf(c) << ", preset " << preset);
            const auto straight = render(c, preset, false);
            const auto swapped = render(c, preset, true);
            ASSERT_EQ(straight[0].size(), swapped[1].size());
            double worst = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < straight[ch].size(); ++i)
                    worst = std::max(
                        worst, std::fabs(double(straight[ch][i]) - double(swapped[1 - ch][i])));
            EXPECT_LE(worst, 1e-6);
        }
        ++checked;
    }
    EXPECT_GE(checked, 1);
}

} // namespace
