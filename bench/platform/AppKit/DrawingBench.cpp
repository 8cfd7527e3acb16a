// Time to paint a panel-sized scene (960 × 330 points): 40 gradient-filled circles with drop
// shadows and 60 short kerned captions, at backing scale 1 and 2.
#include <AppKit/Graphics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

// Repaints one fixed scene into an offscreen bitmap on every iteration, background first, then
// circles, then captions. Bitmap and font are created once, while the canvas, gradient and strings
// are rebuilt per frame and so count towards the time.
constexpr double kWidth = 960;
constexpr double kHeight = 330;

void paintScene(plat::Canvas& c, const plat::Font& font) {
    const plat::Gradient body(plat::Color::fromRGB(0x34343A), plat::Color::fromRGB(0x060606));
    c.fillRect(CGRectMake(0, 0, kWidth, kHeight), plat::Color::fromRGB(0x202226));
    for (int i = 0; i < 40; ++i) {
        const double x = 40 + (i % 10) * 96;
        const double y = 60 + (i / 10) * 70;
        const double r = 18 + (i % 3) * 4;
        // Saving and restoring the state confines the shadow to this circle; otherwise the
        // captions drawn later would have it too.
        c.saveGState();
        c.setShadow({{0, -3}, 7, plat::Color::black(0.7)});
        c.drawLinearGradient(body, plat::BezierPath::oval(CGRectMake(x - r, y - r, 2 * r, 2 * r)),
                             -90);
        c.restoreGState();
    }
    static const char* kWords[] = {"GAIN", "THRESHOLD", "ATTACK", "RELEASE", "MIX", "-12.5 dB"};
    for (int i = 0; i < 60; ++i) {
        const plat::AttributedString s(kWords[i % 6], font, plat::Color::fromRGB(0xE9DFC6), 0.8);
        const CGSize size = s.size();
        const double cx = 40 + (i % 12) * 80;
        const double cy = 40 + (i / 12) * 62;
        // Centres the caption on (cx, cy), moved right by 0.4, half of the 0.8 kerning.
        c.drawText(s, {cx - size.width / 2 + 0.4, cy - size.height / 2});
    }
}

void BM_PanelScene(benchmark::State& state) {
    const double k = double(state.range(0));
    plat::Bitmap bitmap(int(std::ceil(kWidth * k)), int(std::ceil(kHeight * k)));
    const plat::Font font = plat::Font::namedOrSystem("Futura-Bold", 8.5, plat::FontWeight::Bold);
    for (auto _ : state) {
        plat::Canvas c = bitmap.makeCanvas();
        // Translating before scaling keeps the offset in pixels and puts the origin at the bottom
        // left: at k = 2, y = 0 maps to row 660 and y = 330 to row 0.
        c.translate(0, bitmap.pixelHeight());
        c.scale(k, -k);
        paintScene(c, font);
        // Completes any pending drawing inside the timed region.
        cairo_surface_flush(bitmap.surface());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PanelScene)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
