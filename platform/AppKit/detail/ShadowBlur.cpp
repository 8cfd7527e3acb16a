#include <AppKit/detail/ShadowBlur.h>

#include <algorithm>
#include <cmath>
#include <memory>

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

// The rounded mean of a window's sum, (sum + window / 2) / window, by a multiplication: with
// m = 2^32 / window + 1 the quotient is exact for every sum of up to 256 · window while the
// window is under kMaxMultipliedWindow samples.
constexpr int kMaxMultipliedWindow = 4096;
struct RoundedMean {
    explicit RoundedMean(int window)
        : half(static_cast<uint32_t>(window / 2)),
          m((uint64_t{1} << 32) / static_cast<uint64_t>(window) + 1) {}
    uint8_t operator()(int sum) const {
        return static_cast<uint8_t>(((static_cast<uint32_t>(sum) + half) * m) >> 32);
    }
    uint32_t half;
    uint64_t m;
};

// The same mean by division, for wider windows.
struct DividedMean {
    explicit DividedMean(int window) : window(window) {}
    uint8_t operator()(int sum) const { return static_cast<uint8_t>((sum + window / 2) / window); }
    int window;
};

// One box pass along each row: `height` rows of `width` samples, rows `stride` bytes apart.
template <class Mean>
void boxPassRows(const uint8_t* src, uint8_t* dst, int width, int height, int stride, int radius,
                 Mean mean) {
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * stride;
        uint8_t* d = dst + static_cast<long>(row) * stride;
        int sum = 0;
        for (int i = 0; i < std::min(radius, width); ++i)
            sum += s[i];
        for (int i = 0; i < width; ++i) {
            const int in = i + radius;
            const int out = i - radius - 1;
            if (in < width) sum += s[in];
            if (out >= 0) sum -= s[out];
            d[i] = mean(sum);
        }
    }
}

// The same box pass down each column, all columns at once row by row, so that memory is read
// and written in order; `sums` holds one running sum per column.
template <class Mean>
void boxPassColumns(const uint8_t* src, uint8_t* dst, int width, int height, int stride, int radius,
                    int* sums, Mean mean) {
    std::fill(sums, sums + width, 0);
    for (int i = 0; i < std::min(radius, height); ++i) {
        const uint8_t* s = src + static_cast<long>(i) * stride;
        for (int x = 0; x < width; ++x)
            sums[x] += s[x];
    }
    for (int i = 0; i < height; ++i) {
        const int in = i + radius;
        const int out = i - radius - 1;
        if (in < height) {
            const uint8_t* s = src + static_cast<long>(in) * stride;
            for (int x = 0; x < width; ++x)
                sums[x] += s[x];
        }
        if (out >= 0) {
            const uint8_t* s = src + static_cast<long>(out) * stride;
            for (int x = 0; x < width; ++x)
                sums[x] -= s[x];
        }
        uint8_t* d = dst + static_cast<long>(i) * stride;
        for (int x = 0; x < width; ++x)
            d[x] = mean(sums[x]);
    }
}

} // namespace

void blurAlphaMask(uint8_t* data, int width, int height, int stride, double sigma) {
    if (!(sigma >= 0.5) || width <= 0 || height <= 0) return;
    int radii[3];
    boxRadii(sigma, radii);
    // Every byte of the scratch rows that is read is written first: no need to clear them.
    const std::unique_ptr<uint8_t[]> tmp(new uint8_t[static_cast<size_t>(stride) * height]);
    const std::unique_ptr<int[]> sums(new int[static_cast<size_t>(width)]);
    for (int r : radii) {
        if (r <= 0) continue;
        const auto pass = [&](auto mean) {
            boxPassRows(data, tmp.get(), width, height, stride, r, mean);
            boxPassColumns(tmp.get(), data, width, height, stride, r, sums.get(), mean);
        };
        const int window = 2 * r + 1;
        if (window < kMaxMultipliedWindow)
            pass(RoundedMean(window));
        else
            pass(DividedMean(window));
    }
}

} // namespace plat::detail
