// The mastering panels' shared artwork, drawn into a recording canvas.
#include "plugins/mastering/common/MasteringArt.h"

#include "framework/ui/Draw.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace orv::mastering_art;
using orv::ui::test::record;
using Kind = plat::DrawOp::Kind;

namespace {

const LedPalette kPalette = {0xC9D3E0, 0x6F7C8E, 0xB7C2D0, 0x0B1220, 0x03060C, 0xFF4A3D,
                             0xFFB347, 0xE8F6FF, 0x5CCBFF, 0x9FDCFF, 0.18,     0xA9BBD3};

// Segments drawn lit (alpha 0.95) for a level in both columns.
int litSegments(float level) {
    int lit = 0;
    // Both columns get the same level, so each lit step counts twice. Alpha and width tell lit
    // segments from the other fills.
    for (const auto& op : record([&] {
             drawLedMeter(CGRectMake(742, 62, 60, 212), {level, level, -60, -60, 0}, kPalette);
         }))
        if (op.kind == Kind::Fill && op.color.alpha == 0.95 && op.bounds.size.width == 7) ++lit;
    return lit;
}

} // namespace

TEST(LedMeter, SegmentsLightFromMinus29p66ToFullScale) {
    // Segment 1 lights at 0.5 * 30 / 44 - 30 = -29.66 dB, so -30 lights none and -29.6 one per
    // column.
    EXPECT_NEAR(segmentLevelDb(1), -29.66, 0.005);
    EXPECT_EQ(litSegments(-30), 0);
    EXPECT_EQ(litSegments(-29.6f), 2);
    EXPECT_EQ(litSegments(-6), 2 * 35); // (i - 0.5) 30 / 44 - 30 <= -6 up to i = 35
    EXPECT_EQ(litSegments(0), 2 * kSegments);
    EXPECT_EQ(scaleFraction(-3), 0.9);
    // The palette's colours all differ, so the value shows which entry was picked.
    EXPECT_EQ(segmentColour(kPalette, -0.5), 0xFF4A3D);
    EXPECT_EQ(segmentColour(kPalette, -20), 0x5CCBFF);
}

TEST(Readout, ShowsOneDecimalInFiveCharactersOrDashes) {
    // Padding on the left keeps the width at five characters; the dashes fill the same width even
    // though a level is passed.
    EXPECT_EQ(readoutText(true, -14), "-14.0");
    EXPECT_EQ(readoutText(true, 0), "  0.0");
    EXPECT_EQ(readoutText(false, -14), " --.-");
}

// The caption sits in a gap of its kerned width plus 14 points.
TEST(SectionBracket, LeavesAGapForItsCaption) {
    const auto ops = record([] { sectionBracket(26, 610, "CLIPPER", 0xF1E6D6); });
    // Half the gap lies on either side of 318, the midpoint of the ends 26 and 610.
    const double half = (orv::ui::textWidth("CLIPPER", kDemiBold, 8, 2) + 14) / 2;
    std::vector<CGRect> strokes;
    for (const auto& op : ops)
        if (op.kind == Kind::Stroke) strokes.push_back(op.bounds);
    // Ends the test on any other count, since strokes 2 and 3 are indexed next.
    ASSERT_EQ(strokes.size(), 4u);
    EXPECT_NEAR(CGRectGetMaxX(strokes[2]), 318 - half, 1e-9);
    EXPECT_NEAR(CGRectGetMinX(strokes[3]), 318 + half, 1e-9);
}
