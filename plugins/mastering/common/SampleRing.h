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

private:
    SampleRing ring;
    double sum = 0.0;
};

} // namespace orv
