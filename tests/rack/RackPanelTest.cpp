// The rack's front panel, probed on rendered pictures.
#include "RackFixture.h"
#include "rack/RackView.h"

#include <AppKit/Bitmap.h>
#include <AppKit/Canvas.h>

namespace racktest {
namespace {

using RackView = QUORVELRACK_ViewFactory_20261107203217_RackView;

plat::Bitmap picture(RackView& view) {
    const CGSize size = view.frame().size;
    plat::Bitmap bitmap(static_cast<int>(size.width), static_cast<int>(size.height));
    plat::Canvas canvas = bitmap.makeCanvas();
    // The view is flipped: y grows downward, as in the bitmap's rows.
    canvas.translate(0, size.height);
    canvas.scale(1, -1);
    {
        plat::CurrentCanvasScope scope(canvas);
        view.drawRect(view.bounds());
    }
    return bitmap;
}

int rgbAt(const plat::Bitmap& b, double x, double y) {
    return static_cast<int>(b.argbAt(static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF);
}

TEST(RackPanel, MetersTurnRedAboveMinusHalfADecibel) {
    struct Case {
        double db;
        int colour; // at the foot of the IN meter's bar
    };
    for (Case c : {Case{-0.4, 0xE06A5A}, Case{-0.6, 0x4AA3FF}, Case{-70, 0x0A0A0B}}) {
        RackHost host;
        ASSERT_EQ(host.start(), noErr);
        host.fill(static_cast<float>(std::pow(10.0, c.db / 20)));
        ASSERT_EQ(host.render(), noErr);
        auto view = std::make_shared<RackView>();
        view->initWithAU(host.au);
        EXPECT_EQ(rgbAt(picture(*view), 78, 126), c.colour) << c.db;
    }
}

TEST(RackPanel, SlotsShowMissingAndEmptyFaceplatesAndTheLowerNotice) {
    RackHost host;
    host.rack->load(0, effect(kUnregistered), "GONE", nullptr);
    auto view = std::make_shared<RackView>();
    view->initWithAU(host.au);
    const plat::Bitmap b = picture(*view);
    EXPECT_EQ(rgbAt(b, 110, 75), 0x3A1E1E);                 // MISSING faceplate of slot 1
    EXPECT_NE(rgbAt(b, 96 + 386.0 / 3 + 20, 75), 0x3A1E1E); // slot 2 is empty
    // The selected strip's 2-point blue border.
    EXPECT_EQ(rgbAt(b, 96 + 60, 46.5), 0x4AA3FF);
}

TEST(RackPanel, WithoutARackTheStripsAreEmpty) {
    RackHost other;
    ASSERT_TRUE(other.loadModule(0));
    auto view = std::make_shared<RackView>();
    view->initWithAU(other.rack->units[0].load());
    ASSERT_EQ(view->rack(), nullptr);
    const plat::Bitmap b = picture(*view);
    EXPECT_NE(rgbAt(b, 110, 75), 0x3A1E1E);
}

TEST(RackPanel, AWideViewCentresTheRack) {
    RackHost host;
    host.rack->load(0, effect(kUnregistered), "GONE", nullptr);
    auto view = std::make_shared<RackView>();
    view->initWithAU(host.au);
    view->setFrameSize({1100, 352});
    EXPECT_EQ(view->ox(), 70);
    const plat::Bitmap b = picture(*view);
    EXPECT_EQ(rgbAt(b, 110 + 70, 75), 0x3A1E1E);
    EXPECT_NE(rgbAt(b, 1090, 20), 0x0C0C0E); // the top bar spans the width
}

} // namespace
} // namespace racktest
