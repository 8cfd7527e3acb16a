// Fixed-length delays sized in prepare, for runs of samples at a time: a delay of n gives each
// sample back n steps later, and a boxcar keeps the running mean of the last n values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace orv {

// The runs are written into one buffer and read from it in place: a run's inputs go after the
// ones before, its outputs are the samples n places back. Only when the buffer is full are its
// last n samples moved to its start, once every kRunsPerMove runs of the longest length.
class BlockDelay {
public:
    static constexpr int kRunsPerMove = 16;

    // A delay of n (at least 1) samples, for runs of at most maxRun samples; allocates.
    void resize(int n, int maxRun) {
        delay = std::max(1, n);
        buf.assign(static_cast<std::size_t>(delay + kRunsPerMove * std::max(1, maxRun)), 0.0f);
        end = delay;
    }

    void clear() {
        std::fill(buf.begin(), buf.end(), 0.0f);
        end = delay;
    }

    // Where the next run's len (at most maxRun) inputs go; the caller writes all of them and then
    // takes the run's outputs.
    float* inputs(int len) {
        if (end + len > static_cast<int>(buf.size())) {
            std::copy(buf.begin() + (end - delay), buf.begin() + end, buf.begin());
            end = delay;
        }
        return buf.data() + end;
    }

    // The outputs of the run of len whose inputs were just written: output i is the sample
    // written n steps before input i. Valid until the next inputs() call.
    const float* outputs(int len) {
        const float* y = buf.data() + (end - delay);
        end += len;
        return y;
    }

    int length() const { return delay; }

private:
    std::vector<float> buf;
    int delay = 1;
    int end = 1; // place of the next input
};

class Boxcar {
public:
    // A mean over n values, for runs of at most maxRun values; allocates.
    void resize(int n, int maxRun) {
        ring.resize(n, maxRun);
        sum = 0.0;
    }

    void clear() {
        ring.clear();
        sum = 0.0;
    }

    // Where the next run's len values go, as BlockDelay::inputs().
    float* inputs(int len) { return ring.inputs(len); }

    // After the run's len values x (the pointer inputs() gave) are written: y[i] is the mean of
    // the last n values up to x[i], summed in double and rounded to float.
    void means(const float* x, int len, float* y) {
        const float* before = ring.outputs(len);
        const double length = ring.length();
        // The running sum value by value, the means over the run at once.
        double sums[kMaxRun];
        for (int at = 0; at < len; at += kMaxRun) {
            const int run = std::min(len - at, kMaxRun);
            double s = sum;
            for (int i = 0; i < run; ++i)
                sums[i] = s += static_cast<double>(x[at + i]) - before[at + i];
            sum = s;
            for (int i = 0; i < run; ++i)
                y[at + i] = static_cast<float>(sums[i] / length);
        }
    }

private:
    static constexpr int kMaxRun = 64;
    BlockDelay ring;
    double sum = 0.0;
};

} // namespace orv
