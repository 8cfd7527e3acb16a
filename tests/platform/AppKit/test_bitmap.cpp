// Bitmaps: the y-up base, drawing upright into flipped and unflipped spaces, PNG files.
#include "DrawingFixture.h"

#include <AppKit/Graphics.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using plat::Bitmap;
using plat::Color;

const Color kBitmapRed = Color::fromRGB(0xFF0000);
const Color kBitmapBlue = Color::fromRGB(0x0000FF);

// A 20 × 20 pixel bitmap, 10 × 10 points, red in its top half and blue in its bottom half as
// seen on screen, drawn the way the panel renders its cached layer (base flipped to points).
Bitmap twoTone() {
    Bitmap bmp(20, 20);
    plat::Canvas c = bmp.makeCanvas();
    c.translate(0, 20);
    c.scale(2, -2);
    c.fillRect(CGRectMake(0, 0, 10, 5), kBitmapRed);
    c.fillRect(CGRectMake(0, 5, 10, 5), kBitmapBlue);
    bmp.setSize({10, 10});
    return bmp;
}

TEST(Bitmap, BaseIsYUpAndFlippingPutsRowZeroAtTheTop) {
    Bitmap bmp(10, 10);
    {
        plat::Canvas c = bmp.makeCanvas();
        EXPECT_FALSE(c.isFlipped());
        c.fillRect(CGRectMake(0, 0, 10, 2),
                   kBitmapRed); // the base origin is the bottom-left corner
    }
    EXPECT_GT(bmp.pixelAt(5, 9).red, 0.9);
    EXPECT_EQ(bmp.pixelAt(5, 0).alpha, 0);

    const Bitmap tone = twoTone();
    EXPECT_GT(tone.pixelAt(10, 2).red, 0.9);
    EXPECT_GT(tone.pixelAt(10, 17).blue, 0.9);
    EXPECT_EQ(tone.size(), (CGSize{10, 10}));
}

TEST(Bitmap, DrawnUprightInFlippedAndUnflippedSpaces) {
    const Bitmap tone = twoTone();
    // Flipped panel space at scale 2: the bitmap maps pixel for pixel.
    orvtest::FlippedScene flipped(40, 40, 2);
    flipped.canvas().drawBitmap(tone, CGRectMake(10, 10, 10, 10));
    const Bitmap a = flipped.png("bitmap_flipped");
    EXPECT_GT(a.pixelAt(30, 22).red, 0.9);
    EXPECT_GT(a.pixelAt(30, 38).blue, 0.9);
    EXPECT_EQ(a.pixelAt(30, 42).alpha, 0);

    // Unflipped (y-up) space: still red on top on screen.
    Bitmap b(40, 40);
    {
        plat::Canvas c = b.makeCanvas();
        c.drawBitmap(tone, CGRectMake(10, 10, 20, 20), 0.5);
    }
    EXPECT_GT(b.pixelAt(20, 12).red, 0.9);
    EXPECT_GT(b.pixelAt(20, 28).blue, 0.9);
    EXPECT_NEAR(b.pixelAt(20, 12).alpha, 0.5, 0.01);
}

// Pixel for pixel at a device pixel, whatever the user space, under the clip; recorded with the
// rectangle it covers in user space.
TEST(Bitmap, DrawnAtADevicePixelIsCopiedExactly) {
    Bitmap tile(6, 4);
    {
        plat::Canvas c(tile.surface());
        c.fillRect(CGRectMake(0, 0, 6, 4), Color(0.2, 0.4, 0.6, 0.5));
        c.fillRect(CGRectMake(0, 0, 3, 2), kBitmapRed);
    }
    orvtest::FlippedScene scene(20, 20, 2);
    scene.canvas().fillRect(CGRectMake(0, 0, 20, 20), kBitmapBlue);
    scene.canvas().clipToRect(CGRectMake(0, 0, 6, 20)); // pixels 0..11 across
    plat::DrawingRecorder recorder;
    scene.canvas().setRecorder(&recorder);
    scene.canvas().drawBitmapAtPixel(tile, 8, 10);
    const Bitmap& out = scene.bitmap();
    EXPECT_EQ(out.argbAt(8, 10), 0xFFFF0000u);
    EXPECT_EQ(out.argbAt(10, 11), 0xFFFF0000u);
    EXPECT_EQ(out.argbAt(11, 13), scene.bitmap().argbAt(8, 13)); // translucent over blue
    EXPECT_NE(out.argbAt(11, 13), 0xFF0000FFu);
    EXPECT_EQ(out.argbAt(12, 10), 0xFF0000FFu); // clipped away
    EXPECT_EQ(out.argbAt(8, 14), 0xFF0000FFu);  // below the tile

    const auto ops = recorder.opsOfKind(plat::DrawOp::Kind::Bitmap);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].rect, CGRectMake(4, 5, 3, 2));
    EXPECT_EQ(ops[0].pixelWidth, 6);
}

TEST(Bitmap, PngRoundTripAndBadInput) {
    const Bitmap tone = twoTone();
    const std::string path = (orvtest::drawingOutputDir() / "two_tone.png").string();
    ASSERT_TRUE(tone.writePNG(path));
    const auto back = Bitmap::readPNG(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->pixelWidth(), 20);
    EXPECT_EQ(back->pixelHeight(), 20);
    EXPECT_EQ(back->argbAt(3, 3), 0xFFFF0000u);
    EXPECT_EQ(back->argbAt(3, 16), 0xFF0000FFu);

    const std::string junk = (orvtest::drawingOutputDir() / "junk.png").string();
    std::ofstream(junk) << "not a png";
    EXPECT_FALSE(Bitmap::readPNG(junk).has_value());
    EXPECT_FALSE(Bitmap::readPNG(junk + ".missing").has_value());
    EXPECT_FALSE(tone.writePNG("/nonexistent-dir/x.png"));
}

TEST(Bitmap, EmptySizesGiveAnInertBitmap) {
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {100000, 10}}) {
        Bitmap bmp(w, h);
        EXPECT_FALSE(bmp.isValid());
        plat::Canvas c = bmp.makeCanvas();
        c.fillRect(CGRectMake(0, 0, 5, 5), kBitmapRed);
        EXPECT_EQ(bmp.argbAt(0, 0), 0u);
        orvtest::FlippedScene scene(10, 10);
        scene.canvas().drawBitmap(bmp, CGRectMake(0, 0, 10, 10));
        EXPECT_EQ(scene.bitmap().argbAt(5, 5), 0u);
    }
}

} // namespace
