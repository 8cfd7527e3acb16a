// Every effect's output gain control, opened from the built bundles, glides to a new setting:
// a 12 dB step never shows as one jump in the output level (per millisecond it moves by a few
// dB at most) and is complete within 0.6 s.
#include "SuiteEffect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using orvtest::fourCC;
using namespace suitetest;

// Each effect's output gain control, and the MIX that gives a steady level: the processed signal
// only, or for the space effects the dry signal only.
struct GainControl {
    OSType subtype;
    const char* parameter;
    float mix = 100;
};
const GainControl kGainControls[] = {
    {fourCC("Glim"), "LEVEL OUT"}, {fourCC("Rlvo"), "LEVEL OUT"}, {fourCC("Arcm"), "MAKEUP"},
    {fourCC("Cllm"), "GAIN"},      {fourCC("Gldm"), "OUTPUT"},    {fourCC("Glub"), "MAKEUP"},
    {fourCC("Lumv"), "GAIN"},      {fourCC("Pnch"), "OUTPUT"},    {fourCC("Rmsl"), "OUTPUT GAIN"},
    {fourCC("Trsa"), "OUTPUT"},    {fourCC("Hxvn"), "OUTPUT"},    {fourCC("Plsq"), "OUTPUT"},
    {fourCC("Vlvr"), "OUTPUT"},    {fourCC("Shvl"), "OUTPUT"},    {fourCC("Unok"), "OUTPUT"},
    {fourCC("Echv"), "OUTPUT", 0}, {fourCC("Ptra"), "OUTPUT", 0},
};

constexpr UInt32 kPeriod = 48; // one period of the 1 kHz tone, a millisecond
constexpr double kStepDb = 12;

double tone(int, long n) {
    return 0.03 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(n) / kRate);
}

// Level in dB of both channels over the last period rendered.
double lastPeriodDb(const std::array<std::vector<float>, 2>& out) {
    double sum = 0;
    for (const auto& ch : out)
        for (size_t i = ch.size() - kPeriod; i < ch.size(); ++i)
            sum += double(ch[i]) * ch[i];
    return 10 * std::log10(std::max(1e-30, sum / (2 * kPeriod)));
}

TEST(OutputGlide, AStepOfTheOutputGainGlidesWithoutAJump) {
    int checked = 0;
    for (AudioComponent c : effects()) {
        const GainControl* control = nullptr;
        for (const GainControl& g : kGainControls)
            if (g.subtype == subtypeOf(c)) control = &g;
        if (!control) continue;
        SCOPED_TRACE(testing::Message() << nameOf(c) << ", " << control->parameter);
        OpenEffect effect(c, tone);
        if (!effect.au) continue;
        // No level matching.
        effect.set("AUTO GAIN", 0);
        effect.set("AUTO -14 LUFS", 0);
        effect.set("MIX", control->mix);
        effect.set("DRY/WET", control->mix);
        ASSERT_TRUE(effect.set(control->parameter, 0));
        std::array<std::vector<float>, 2> out;
        for (int i = 0; i < 300; ++i) // 0.3 s
            effect.render(kPeriod, out);
        const double before = lastPeriodDb(out);
        ASSERT_TRUE(effect.set(control->parameter, static_cast<float>(kStepDb)));
        double previous = before, largestRise = 0;
        for (int i = 0; i < 600; ++i) {
            effect.render(kPeriod, out);
            const double now = lastPeriodDb(out);
            largestRise = std::max(largestRise, now - previous);
            previous = now;
        }
        EXPECT_LT(largestRise, 4.0);
        EXPECT_NEAR(previous - before, kStepDb, 0.5);
        ++checked;
    }
    EXPECT_GE(checked, 1);
}

} // namespace
