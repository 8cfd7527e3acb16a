#include "plugins/colour/Reelvo/ReelvoDSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "framework/dsp/CookbookBiquad.h"
#include "framework/dsp/FilterResponse.h"

namespace {

using orv::Hysteresis;
using orv::kMachines;
using orv::ReelvoDSP;
using orv::test::biquadMag;
using orv::test::toDb;

constexpr double kRate2x = 96000.0;

// The magnetic model as written down: library tanh and sinh, an integer sub-step count.
struct ReferenceCore {
    double a, k, c, alpha = 0.002, T = 1.0 / kRate2x, M = 0.0, Hprev = 0.0;

    static void langevin(double x, double& L, double& dL) {
        if (std::fabs(x) < 1e-4) {
            L = x / 3.0;
            dL = 1.0 / 3.0;
            return;
        }
        L = 1.0 / std::tanh(x) - 1.0 / x;
        dL = 1.0 / (x * x) - 1.0 / (std::sinh(x) * std::sinh(x));
    }

    double tick(double H) {
        const double dH = H - Hprev, Hdot = dH / T, d = Hdot >= 0.0 ? 1.0 : -1.0;
        int N = static_cast<int>(std::ceil(std::fabs(dH) / (0.04 * a)));
        N = std::min(N < 2 ? 1 : N, 16);
        const double h = T / N;
        const auto f = [&](double m, double hx) {
            double L, dL;
            langevin((hx + alpha * m) / a, L, dL);
            const double diff = L - m;
            const double den = std::max(0.25 * (1 - c) * k, (1 - c) * k - d * alpha * diff);
            const double irr = d * diff > 0 ? (1 - c) * d * diff / den : 0.0;
            return (c * dL / a + irr) / std::max(1e-6, 1 - alpha * c * dL / a) * Hdot;
        };
        for (int i = 1; i <= N; ++i) {
            const double H0 = Hprev + dH * (i - 1) / N, H1 = Hprev + dH * i / N;
            const double mid = M + 0.5 * h * f(M, H0);
            M = M + h * f(mid, (H0 + H1) / 2);
        }
        M = std::isfinite(M) ? std::clamp(M, -1.2, 1.2) : 0.0;
        Hprev = H;
        return M;
    }
};

Hysteresis coreFor(int machine, int bias) {
    Hysteresis h;
    h.a = kMachines[machine].a;
    h.k = kMachines[machine].k;
    h.c = orv::biasedReversibility(kMachines[machine], bias);
    h.T = 1.0 / kRate2x;
    return h;
}

TEST(ReelvoMagnetics, BiasShiftsReversibilityWithinItsLimits) {
    struct Case {
        int machine, bias;
        double expected;
    };
    for (const Case& t : {Case{0, 0, 0.84}, Case{0, 2, 0.94}, Case{1, 2, 0.96}})
        EXPECT_NEAR(orv::biasedReversibility(kMachines[t.machine], t.bias), t.expected, 1e-6)
            << t.machine << "/" << t.bias;
    for (int m = 0; m < 3; ++m)
        for (int b = 0; b < 3; ++b) {
            const double c = orv::biasedReversibility(kMachines[m], b);
            EXPECT_GE(c, 0.5);
            EXPECT_LE(c, 0.97);
        }
}

TEST(ReelvoMagnetics, TickFollowsTheModelAndBothLanesAgree) {
    // Slow, fast, large and reversing fields: sub-step counts from 1 to 16 and both branches of
    // the irreversible term.
    std::vector<double> fields;
    for (int i = 0; i < 400; ++i)
        fields.push_back(0.3 * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate2x));
    for (int i = 0; i < 200; ++i)
        fields.push_back(3.0 * std::sin(2 * std::numbers::pi * 9000.0 * i / kRate2x));
    for (double h : {0.0, 5.0, -5.0, 0.00005, 0.7, 0.2})
        fields.push_back(h);

    for (int machine = 0; machine < 3; ++machine) {
        Hysteresis core = coreFor(machine, 0), lane0 = core, lane1 = coreFor(machine, 0);
        ReferenceCore ref{core.a, core.k, core.c};
        for (double h : fields) {
            const double y = core.tick(h);
            // The one-exponential Langevin form and the library's tanh and sinh agree to about
            // 1e-8 near the small-argument switch, where both lose digits to cancellation.
            ASSERT_NEAR(y, ref.tick(h), 1e-7) << "machine " << machine << " field " << h;
            const orv::Double2 pair = orv::tickPair(lane0, lane1, orv::Double2{h, -0.5 * h});
            ASSERT_EQ(pair[0], y);
        }
        Hysteresis alone = coreFor(machine, 0);
        for (double h : fields)
            alone.tick(-0.5 * h);
        EXPECT_EQ(lane1.M, alone.M);
    }
}

// Each lane on fields of its own, so that the lanes' sub-step counts differ from sample to
// sample (1 to 16, and a non-finite field in one lane).
std::vector<orv::Double2> fieldsOfTheirOwn() {
    std::vector<double> fields;
    for (int i = 0; i < 300; ++i)
        fields.push_back(2.0 * std::sin(2 * std::numbers::pi * 7000.0 * i / kRate2x) *
                         std::sin(2 * std::numbers::pi * 300.0 * i / kRate2x));
    fields[123] = std::numeric_limits<double>::quiet_NaN();
    std::vector<orv::Double2> x;
    for (std::size_t i = 0; i < fields.size(); ++i)
        x.push_back(orv::Double2{fields[i], 0.4 * fields[(i * 7) % fields.size()] + 0.01});
    return x;
}

TEST(ReelvoMagnetics, RunOfTicksGivesEachLaneItsOwnTicks) {
    // Runs of several lengths.
    const std::vector<orv::Double2> x = fieldsOfTheirOwn();
    for (int machine = 0; machine < 3; ++machine) {
        Hysteresis run0 = coreFor(machine, 2), run1 = run0, alone0 = run0, alone1 = run0;
        std::vector<orv::Double2> y = x;
        std::size_t done = 0;
        for (int length : {1, 5, 64, 2, 300}) {
            const int n = static_cast<int>(std::min<std::size_t>(length, y.size() - done));
            orv::tickPairs(run0, run1, y.data() + done, n);
            done += n;
        }
        ASSERT_EQ(done, y.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(y[i][0], alone0.tick(x[i][0])) << "machine " << machine << " sample " << i;
            ASSERT_EQ(y[i][1], alone1.tick(x[i][1])) << "machine " << machine << " sample " << i;
        }
        EXPECT_EQ(run0.M, alone0.M);
        EXPECT_EQ(run1.M, alone1.M);
        EXPECT_EQ(run0.Hprev, alone0.Hprev);
        EXPECT_EQ(run1.Hprev, alone1.Hprev);
    }
}

// One run of tickPairs over the field pairs x from the cores run0 and run1 is worked out again
// `reruns` times and gives, lane by lane, what each core gives one tick at a time.
void expectRunAsTicks(Hysteresis run0, Hysteresis run1, const std::vector<orv::Double2>& x,
                      int reruns, int machine) {
    Hysteresis alone0 = run0, alone1 = run1;
    std::vector<orv::Double2> y = x;
    EXPECT_EQ(orv::tickPairs(run0, run1, y.data(), static_cast<int>(y.size())), reruns)
        << "machine " << machine;
    for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(y[i][0], alone0.tick(x[i][0])) << "machine " << machine << " sample " << i;
        ASSERT_EQ(y[i][1], alone1.tick(x[i][1])) << "machine " << machine << " sample " << i;
    }
}

TEST(ReelvoMagnetics, RunOfTicksAgreesWhereTheExponentialsIntegerSitsOnAHalf) {
    // The exponential of the Langevin function reduces -|2 x| log2(e) to the nearest integer. A
    // field whose reduction lands within a rounding of a half, where integers worked out by
    // other roundings of the same value differ, gives the same ticks in a run as one at a time.
    // The field is the core's held one (magnetisation 0), which the first sub-step's first
    // evaluation takes as it is. Such fields exist for a = 0.6 and 0.45 (at a = 0.5, 2 / a is a
    // power of two and the roundings agree).
    constexpr double kLog2E = 1.4426950408889634;
    for (int machine : {1, 2}) {
        const Hysteresis core = coreFor(machine, 2);
        const double twoInvA = 2.0 * (1.0 / core.a);
        double field = 0.0;
        for (int k = 0; k < 40 && field == 0.0; ++k) {
            double f = std::nextafter((k + 0.5) / (twoInvA * kLog2E), 0.0);
            for (int d = 0; d < 128 && field == 0.0; ++d, f = std::nextafter(f, 1e9))
                if (std::rint(-f * (twoInvA * kLog2E)) !=
                    std::rint(std::max(-700.0, -(f * twoInvA)) * kLog2E))
                    field = f;
        }
        ASSERT_NE(field, 0.0) << "machine " << machine;
        Hysteresis run0 = core, run1 = core;
        run0.Hprev = run1.Hprev = field;
        std::vector<orv::Double2> x;
        for (int i = 0; i < 6; ++i)
            x.push_back(orv::Double2{field + 0.001 * i, field - 0.3 * i});
        // The guess misses there, so the run is worked out again.
        expectRunAsTicks(run0, run1, x, 1, machine);
    }
}

TEST(ReelvoMagnetics, RunOfTicksPastTheExponentialsClampIsNotWorkedOutAgain) {
    // Where |2 x| passes 700 the exponential takes -700, and its integer is that of -700; the
    // guessed integers must agree there, or every run of a very hot signal is computed twice.
    // A hot lane's fields stay past that point, of one sign, from 1.5 to 40000 times it (up to
    // the largest field that the input's guard lets through), with steps of 1 to 16 sub-steps;
    // both lanes hot, or one of them with the other's fields ordinary, so that each lane's clamp
    // is seen to act while the other's does not.
    constexpr std::array<double, 8> kTimes = {1.5, 1.5, 1.5001, 2.0, 40000.0, 39000.0, 3.0, 3.0};
    constexpr std::array<double, 8> kOrdinary = {0.5, -0.3, 0.8, 1.2, -1.5, 0.1, -0.7, 0.4};
    for (int machine = 0; machine < 3; ++machine)
        for (const bool hot0 : {true, false})
            for (const bool hot1 : {true, false}) {
                if (!hot0 && !hot1) continue;
                const Hysteresis core = coreFor(machine, 1);
                const double clampField = 350.0 * core.a; // |2 field / a| = 700
                std::vector<orv::Double2> x;
                for (std::size_t i = 0; i < kTimes.size(); ++i) {
                    const double times = kTimes[i] + (i + 1 == kTimes.size() ? 0.3 / clampField : 0);
                    const double ordinary = kOrdinary[i] * core.a;
                    x.push_back(orv::Double2{hot0 ? times * clampField : ordinary,
                                             hot1 ? -1.1 * times * clampField : -ordinary});
                }
                Hysteresis run0 = core, run1 = core;
                run0.Hprev = x[0][0];
                run1.Hprev = x[0][1];
                expectRunAsTicks(run0, run1, x, 0, machine);
            }
}

TEST(ReelvoMagnetics, RunOfTicksOnOrdinaryFieldsIsNotWorkedOutAgain) {
    // The guessed integers agree with the exact ones on ordinary fields: each lane's fields swing
    // through both signs with the magnetisation far from 0, with steps of 1 to 16 sub-steps, in
    // runs longer than one of guessed integers. A guess that took the field's sign or the
    // magnetisation's part wrongly would miss on some of them and work its run out again.
    std::vector<orv::Double2> x = fieldsOfTheirOwn();
    for (orv::Double2& pair : x) // finite: a non-finite field counts as a miss
        for (int lane = 0; lane < 2; ++lane)
            pair[lane] = std::isfinite(pair[lane]) ? pair[lane] : 0.3;
    for (int machine = 0; machine < 3; ++machine)
        for (int bias = 0; bias < 3; ++bias) {
            const Hysteresis core = coreFor(machine, bias);
            expectRunAsTicks(core, core, x, 0, machine);
        }
}

TEST(ReelvoMagnetics, RunOfTicksGoesOnFromTheClampedMagnetisation) {
    // Field steps so large that a tick's sixteen sub-steps overshoot the clamp (finite values
    // past +-1.2, of both signs), each lane its own: the run's next tick must start from the
    // clamped magnetisation, as a tick one at a time does.
    constexpr std::array<double, 8> kLane0 = {40.0, -40.0, 80.0, -3.0, 60.0, -60.0, 0.5, 0.2};
    constexpr std::array<double, 8> kLane1 = {-25.0, 30.0, -90.0, 10.0, -45.0, 5.0, 45.0, 0.1};
    std::vector<orv::Double2> x;
    for (std::size_t i = 0; i < kLane0.size(); ++i)
        x.push_back(orv::Double2{kLane0[i], kLane1[i]});
    for (int machine = 0; machine < 3; ++machine) {
        const Hysteresis core = coreFor(machine, 1);
        Hysteresis clamped = core;
        int atClamp = 0;
        for (const orv::Double2& pair : x)
            atClamp += std::fabs(clamped.tick(pair[0])) == Hysteresis::kMaxM;
        ASSERT_GT(atClamp, 0) << "machine " << machine; // the fields reach the clamp
        expectRunAsTicks(core, core, x, 0, machine);
    }
}

TEST(ReelvoMagnetics, SectionsInTheCoresLoopGiveWhatTheyGiveAfterTheRun) {
    // A different section in each place and lane and different followers in each lane, so that
    // a section taking another's samples, or a sample out of turn, shows; runs shorter and longer
    // than the chain of sections, whose states carry from run to run.
    using orv::CoreSections;
    std::array<orv::BiquadPair<>, CoreSections::kCount> inLoop, after;
    for (int j = 0; j < CoreSections::kCount; ++j) {
        inLoop[j].setCoefs(orv::cookbook::lowPass(2000.0 + 1500.0 * j, 0.6 + 0.1 * j, kRate2x),
                           orv::cookbook::highPass(30.0 + 20.0 * j, 0.5 + 0.05 * j, kRate2x));
        after[j] = inLoop[j];
    }
    std::array<orv::BiquadPair<>*, CoreSections::kCount> sections;
    for (int j = 0; j < CoreSections::kCount; ++j)
        sections[j] = &inLoop[j];
    constexpr double kGain = 0.8;
    std::array<orv::Exciter, 2> exciters, alone;
    exciters[0].set(kRate2x);
    exciters[1].set(kRate2x / 3.0); // other followers in the second lane
    alone = exciters;

    const std::vector<orv::Double2> x = fieldsOfTheirOwn();
    Hysteresis run0 = coreFor(1, 1), run1 = run0, alone0 = run0, alone1 = run0;
    std::vector<orv::Double2> y = x, branch(x.size()), ticks = x;
    std::array<std::vector<float>, 2> main, high, env, ms;
    for (int c = 0; c < 2; ++c)
        for (auto* v : {&main[c], &high[c], &env[c], &ms[c]})
            v->resize(x.size());
    std::size_t done = 0;
    for (int length : {1, 5, 12, 13, 64, 2, 300}) {
        const int n = static_cast<int>(std::min<std::size_t>(length, y.size() - done));
        const auto at = [&](std::array<std::vector<float>, 2>& v) {
            return std::array<float*, 2>{v[0].data() + done, v[1].data() + done};
        };
        orv::tickPairs(run0, run1, y.data() + done, n,
                       {sections, kGain, branch.data() + done, exciters.data(), 2, at(main),
                        at(high), at(env), at(ms)});
        orv::tickPairs(alone0, alone1, ticks.data() + done, n);
        done += n;
    }
    ASSERT_EQ(done, y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        orv::Double2 v = orv::roundToFloat(ticks[i] * kGain);
        for (int j = 0; j < CoreSections::kMain; ++j)
            v = after[j].process(v);
        for (int lane = 0; lane < 2; ++lane)
            ASSERT_EQ(y[i][lane], v[lane]) << "sample " << i << " lane " << lane;
        for (int j = CoreSections::kMain; j < CoreSections::kCount; ++j)
            v = after[j].process(v);
        for (int lane = 0; lane < 2; ++lane) {
            ASSERT_EQ(branch[i][lane], v[lane]) << "sample " << i << " lane " << lane;
            const float yc = static_cast<float>(y[i][lane]), hc = static_cast<float>(v[lane]);
            alone[lane].track(hc, yc);
            ASSERT_EQ(main[lane][i], yc) << "sample " << i << " lane " << lane;
            ASSERT_EQ(high[lane][i], hc) << "sample " << i << " lane " << lane;
            ASSERT_EQ(env[lane][i], alone[lane].env) << "sample " << i << " lane " << lane;
            ASSERT_EQ(ms[lane][i], alone[lane].ms) << "sample " << i << " lane " << lane;
        }
    }
    for (int lane = 0; lane < 2; ++lane) {
        EXPECT_EQ(exciters[lane].env, alone[lane].env);
        EXPECT_EQ(exciters[lane].ms, alone[lane].ms);
    }
    EXPECT_EQ(run0.M, alone0.M);
    EXPECT_EQ(run1.M, alone1.M);
}

TEST(ReelvoMagnetics, SubStepsGrowWithTheFieldStepUpToSixteen) {
    const Hysteresis core = coreFor(0, 1);
    const double a = core.a;
    EXPECT_EQ(core.subSteps(0.0), 1.0);
    EXPECT_EQ(core.subSteps(0.03 * a), 1.0);
    EXPECT_EQ(core.subSteps(0.05 * a), 2.0);
    EXPECT_GE(core.subSteps(0.4 * a), 10.0);
    EXPECT_LE(core.subSteps(0.4 * a), 16.0);
    EXPECT_EQ(core.subSteps(-3.0 * a), 16.0);
    EXPECT_EQ(core.subSteps(1e300), 16.0);
    EXPECT_EQ(core.subSteps(std::numeric_limits<double>::infinity()), 16.0);
    EXPECT_EQ(core.subSteps(std::numeric_limits<double>::quiet_NaN()), 1.0);
}

TEST(ReelvoMagnetics, ConstantFieldHoldsAndNonFiniteFieldsGiveZeroThenRecover) {
    Hysteresis core = coreFor(2, 1);
    core.tick(0.3);
    const double held = core.M;
    EXPECT_EQ(core.tick(0.3), held);
    EXPECT_EQ(core.M, held);

    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(core.tick(bad), 0.0);
        EXPECT_EQ(core.M, 0.0);
        double y = 0.0;
        for (int i = 0; i < 200; ++i) {
            y = core.tick(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate2x));
            ASSERT_TRUE(std::isfinite(y));
        }
        EXPECT_GT(std::fabs(y) + std::fabs(core.M), 0.0);
    }
    EXPECT_LE(std::fabs(core.tick(1e12)), 1.2);
    EXPECT_LE(std::fabs(core.tick(-1e12)), 1.2);
}

TEST(ReelvoMagnetics, CalibrationBringsAQuietToneThroughTheCoreAtUnity) {
    ReelvoDSP dsp;
    dsp.prepare(48000.0f);
    for (int machine = 0; machine < 3; ++machine)
        for (int bias = 0; bias < 3; ++bias) {
            dsp.design(1, machine, bias);
            // The calibration as written: 4800 samples of 0.01 sin(2 pi 1000 n / 96000), the
            // last 2399 measured.
            ReferenceCore ref{kMachines[machine].a, kMachines[machine].k,
                              orv::biasedReversibility(kMachines[machine], bias)};
            double sy = 0.0, sx = 0.0;
            for (int n = 0; n < 4800; ++n) {
                const double x = 0.01 * std::sin(2 * std::numbers::pi * 1000.0 * n / kRate2x);
                const double y = ref.tick(x);
                if (n > 2400) sy += y * y, sx += x * x;
            }
            EXPECT_NEAR(dsp.smallSignalGain, std::sqrt(sy / sx), 1e-9);

            // A quieter tone at the engine's drive comes out of drive, core and normalisation at
            // unity.
            const double calDb = 0.0, biasDb = bias == 0 ? 1.5 : (bias == 1 ? 0.0 : -1.5);
            const double drive = std::pow(10.0, (kMachines[machine].driveDb + calDb + biasDb) / 20);
            Hysteresis core = dsp.core[0];
            core.reset();
            double so = 0.0, si = 0.0;
            for (int n = 0; n < 9600; ++n) {
                const double x = 0.002 * std::sin(2 * std::numbers::pi * 1000.0 * n / kRate2x);
                const double y = core.tick(x * drive) / (drive * dsp.smallSignalGain);
                if (n >= 4800) so += y * y, si += x * x;
            }
            EXPECT_NEAR(toDb(std::sqrt(so / si)), 0.0, 0.03) << machine << "/" << bias;
        }
}

TEST(ReelvoMagnetics, EmphasisPairIsFlatAndShapesOnlyBetweenItsHalves) {
    ReelvoDSP dsp;
    dsp.prepare(48000.0f);
    for (int machine = 0; machine < 3; ++machine)
        for (int speed = 0; speed < 3; ++speed) {
            dsp.design(speed, machine, 1);
            for (double f : {20.0, 440.0, 3200.0, 9000.0, 20000.0, 45000.0}) {
                const auto pre = orv::test::biquadResponse(dsp.preEmphasis.coefs(),
                                                           2 * std::numbers::pi * f / kRate2x);
                const auto de = orv::test::biquadResponse(dsp.deEmphasis.coefs(),
                                                          2 * std::numbers::pi * f / kRate2x);
                EXPECT_NEAR(std::abs(pre * de), 1.0, 1e-9);
            }
            const double preDb = kMachines[machine].preGainDb + orv::kSpeeds[speed].preOffsetDb;
            EXPECT_NEAR(toDb(biquadMag(dsp.preEmphasis.coefs(), 1.0, kRate2x)), 0.0, 1e-3);
            EXPECT_NEAR(toDb(biquadMag(dsp.preEmphasis.coefs(), 40000.0, kRate2x)), preDb, 0.15);
        }
}

TEST(ReelvoMagnetics, HeadBumpPeaksAndDipsAtTheMachineFrequencies) {
    ReelvoDSP dsp;
    dsp.prepare(48000.0f);
    // Studio at 15 ips: bump at 62 Hz, dip at 2.3 times that.
    for (float amount : {0.4f, 1.4f}) {
        dsp.designBump(1, 0, amount);
        const double g = static_cast<double>(amount * kMachines[0].bumpDb);
        EXPECT_NEAR(toDb(biquadMag(dsp.bumpPeak.coefs(), 62.0, kRate2x)), g, 1e-4);
        EXPECT_NEAR(toDb(biquadMag(dsp.bumpDip.coefs(), 142.6, kRate2x)), -0.35 * g, 1e-4);
    }
    dsp.designBump(1, 0, 0.0f);
    EXPECT_EQ(dsp.bumpPeak.coefs().b0, 1.0);
    EXPECT_EQ(dsp.bumpDip.coefs().a1, 0.0);
}

TEST(ReelvoMagnetics, CassetteAtLowSpeedLimitsItsBandwidth) {
    ReelvoDSP dsp;
    dsp.prepare(48000.0f);
    dsp.design(0, 2, 1);
    // A cookbook section has |H| = Q at its corner: fHF = 12000 * 0.6, the second limit at 1.6
    // times that, the low cut at max(12, 18 * 0.8 * 0.825).
    EXPECT_NEAR(biquadMag(dsp.hfLimit1.coefs(), 7200.0, kRate2x), 0.62, 1e-6);
    EXPECT_NEAR(biquadMag(dsp.hfLimit2.coefs(), 11520.0, kRate2x), 0.55, 1e-6);
    EXPECT_NEAR(biquadMag(dsp.lowCut.coefs(), 12.0, kRate2x), 0.6, 1e-6);
    const double g = std::tan(std::numbers::pi * 7200.0 / kRate2x);
    EXPECT_NEAR(dsp.hissLp[1].coef, g / (1 + g), 1e-7);
    // "Norm" bias: the tilt is exactly flat.
    EXPECT_EQ(dsp.biasTilt.coefs().b0, 1.0);
    EXPECT_EQ(dsp.biasTilt.coefs().b1, 0.0);
}

} // namespace
