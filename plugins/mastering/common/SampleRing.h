// Fixed-length delays sized in prepare: a ring of n samples delays by n, and a boxcar keeps the
// running mean of the last n values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace orv {

class SampleRing {
public:
    // At least one entry; allocates.
    void resize(int n) {
        buf.assign(static_cast<std::size_t>(std::max(1, n)), 0.0f);
        pos = 0;
    }

    void clear() {
        std::fill(buf.begin(), buf.end(), 0.0f);
        pos = 0;
    }

    // Stores x and returns the value stored n steps earlier.
    float step(float x) {
        const float y = buf[pos];
        buf[pos] = x;
        pos = pos + 1 == buf.size() ? 0 : pos + 1;
        return y;
    }

    // step() over x[0 .. n) to y[0 .. n), y may be x: in runs that end where the ring wraps, so
    // that each run is a plain exchange of two arrays.
    void stepBlock(const float* x, float* y, int n) {
        float* const b = buf.data();
        const std::size_t size = buf.size();
        std::size_t p = pos;
        while (n > 0) {
            const int run =
                static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), size - p));
            float* const at = b + p;
            if (x == y) {
                std::swap_ranges(at, at + run, y);
            } else {
                std::copy(at, at + run, y);
                std::copy(x, x + run, at);
            }
            x += run;
            y += run;
            n -= run;
            p += static_cast<std::size_t>(run);
            if (p == size) p = 0;
        }
        pos = p;
    }
    int length() const { return static_cast<int>(buf.size()); }

private:
    std::vector<float> buf;
    std::size_t pos = 0;
};

class Boxcar {
public:
    void resize(int n) {
        ring.resize(n);
        sum = 0.0;
    }

    void clear() {
        ring.clear();
        sum = 0.0;
    }

    // Mean of the last n values including x, summed in double, rounded to float.
    float step(float x) {
        sum += static_cast<double>(x) - ring.step(x);
        return static_cast<float>(sum / ring.length());
    }
    // step() over x[0 .. n) to y[0 .. n) (separate arrays).
    void stepBlock(const float* x, float* y, int n) {
        ring.stepBlock(x, y, n);
        const double length = ring.length();
        // The running sum frame by frame, the means over the run at once.
        double sums[kMaxRun];
        for (int at = 0; at < n; at += kMaxRun) {
            const int run = std::min(n - at, kMaxRun);
            double s = sum;
            for (int i = 0; i < run; ++i)
                sums[i] = s += static_cast<double>(x[at + i]) - y[at + i];
            sum = s;
            for (int i = 0; i < run; ++i)
                y[at + i] = static_cast<float>(sums[i] / length);
        }
    }

private:
    static constexpr int kMaxRun = 64;
    SampleRing ring;
    double sum = 0.0;
};

} // namespace orv
