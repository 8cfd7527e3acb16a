#include <AppKit/detail/ShadowBlur.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plat::detail {
namespace {

// Box radii whose three passes approximate a Gaussian of the given sigma.
void boxRadii(double sigma, int radii[3]) {
    constexpr int n = 3;
    const double wIdeal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = static_cast<int>(std::floor(wIdeal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal =
        (12 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    for (int i = 0; i < n; ++i)
        radii[i] = ((i < m ? wl : wu) - 1) / 2;
}

// One box pass over `count` lines of `length` samples; src and dst step by `step` along a line
// and by `lineStep` between lines.
void boxPass(const uint8_t* src, uint8_t* dst, int count, int length, int step, int lineStep,
             int radius) {
    const int window = 2 * radius + 1;
    for (int line = 0; line < count; ++line) {
        const uint8_t* s = src + static_cast<long>(line) * lineStep;
        uint8_t* d = dst + static_cast<long>(line) * lineStep;
        int sum = 0;
        for (int i = 0; i < std::min(radius, length); ++i)
            sum += s[static_cast<long>(i) * step];
        for (int i = 0; i < length; ++i) {
            const int in = i + radius;
            const int out = i - radius - 1;
            if (in < length) sum += s[static_cast<long>(in) * step];
            if (out >= 0) sum -= s[static_cast<long>(out) * step];
            d[static_cast<long>(i) * step] = static_cast<uint8_t>((sum + window / 2) / window);
        }
    }
}

} // namespace

void blurAlphaMask(uint8_t* data, int width, int height, int stride, double sigma) {
    if (!(sigma >= 0.5) || width <= 0 || height <= 0) return;
    int radii[3];
    boxRadii(sigma, radii);
    std::vector<uint8_t> tmp(static_cast<size_t>(stride) * height);
    for (int r : radii) {
        if (r <= 0) continue;
        boxPass(data, tmp.data(), height, width, 1, stride, r);
        boxPass(tmp.data(), data, width, height, stride, 1, r);
    }
}

} // namespace plat::detail
