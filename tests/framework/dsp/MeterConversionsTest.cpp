#include "framework/dsp/MeterConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Readings in dB with their floors: gains at 1e-9 (-180 dB), needle positions at 1e-6 (-120 dB),
// so silence, a needle below its rest and a NaN all give finite meter values.
TEST(MeterConversions, DecibelsWithFloors) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in;
        double gainDb;
        double needleDb;
    } const cases[] = {
        {1.0f, 0.0, 0.0},       {0.5f, 20 * std::log10(0.5), 20 * std::log10(0.5)},
        {10.0f, 20.0, 20.0},    {1e-7f, 20 * std::log10(1e-7), -120.0},
        {0.0f, -180.0, -120.0}, {-0.3f, -180.0, -120.0},
        {nan, -180.0, -120.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in);
        EXPECT_NEAR(orv::gainToDb(k.in), k.gainDb, 1e-4);
        EXPECT_NEAR(orv::needleDb(k.in), k.needleDb, 1e-4);
    }
}

// A mean power reads as the peak of the sine that has it: 0.5 is a full-scale sine.
TEST(MeterConversions, SinePeakOfAMeanPower) {
    EXPECT_NEAR(orv::sinePeakDb(0.5f), 20 * std::log10(std::sqrt(0.5) * 1.4142), 1e-4);
    EXPECT_NEAR(orv::sinePeakDb(0.005f), 20 * std::log10(std::sqrt(0.005) * 1.4142), 1e-4);
    EXPECT_EQ(orv::sinePeakDb(0.0f), -180.0f);
}
