// The clean limiter's gain path in double, written straight from its definition, for the tests to
// hold the engine against.
#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <utility>
#include <vector>

namespace masteringtest {

inline double dbToAmp(double db) {
    return std::pow(10.0, db / 20.0);
}

// d samples of look-ahead for a rate, 4 .. 512.
inline int lookAheadSamples(double rate) {
    // Rounds 1.5 ms to whole samples: 66 at 44100, 72 at 48000. The lower bound keeps d / 2 at 2
    // or more, so neither boxcar gets length zero.
    const long d = std::lround(0.0015 * rate);
    return d < 5 ? 4 : static_cast<int>(std::min(d, 512L));
}

// Minimum of the last n values, by a double-ended queue of (time, value) candidates.
class DequeMinimum {
public:
    explicit DequeMinimum(int n) : n(n) {}
    double push(double v) {
        // Values rise strictly from front to back, so the front is the minimum. An older value no
        // smaller than v can go, as v outlives it in the window: after 5, 3, 4 only 3 and 4
        // remain.
        while (!q.empty() && q.back().second >= v)
            q.pop_back();
        q.emplace_back(clock, v);
        // Keeps times clock - n + 1 to clock. For n of at least 1 that includes the value just
        // pushed, so the queue can't run empty here.
        while (q.front().first <= clock - n)
            q.pop_front();
        ++clock;
        return q.front().second;
    }
    std::size_t size() const { return q.size(); }

private:
    int n;
    long clock = 0;
    std::deque<std::pair<long, double>> q;
};

// Steps 1 to 6 of one limiter tick (detector, window minimum, floors, hold and release, boxcars):
// returns the smoothed linear gain for one frame.
class LimiterGainReference {
public:
    explicit LimiterGainReference(double rate)
        : d(lookAheadSamples(rate)), len1(d / 2), len2(d - d / 2 + 1), window(d), box1(len1, 0.0),
          box2(len2, 0.0) {
        constexpr double pi = std::numbers::pi;
        for (int p = 0; p < 4; ++p) {
            double sum = 0;
            for (int k = 0; k < 8; ++k) {
                // Row p estimates the signal at position 3 + p / 4 of the history, so row 0 is tap
                // 3 itself.
                const double x = k - 3 - p / 4.0;
                const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(pi * x) / (pi * x);
                interp[p][k] = sinc * std::pow(std::cos(pi * x / 9), 2);
                sum += interp[p][k];
            }
            for (double& w : interp[p])
                w /= sum;
        }
        auto c = [rate](double t) { return 1 - std::exp(-1 / (t * rate)); };
        release = c(0.006);
        slowFall = c(0.275);
        slowRise = c(0.4);
        fast = c(0.03);
        holdSamples = std::max(1, static_cast<int>(0.0005 * rate));
        peakDecay = std::exp(-1 / (0.015 * rate));
    }

    double tick(const double* frame, int channels, double ceilingDb) {
        double peak = 0;
        for (int c = 0; c < channels; ++c) {
            std::copy(hist[c] + 1, hist[c] + 8, hist[c]);
            hist[c][7] = frame[c];
            for (auto& taps : interp) {
                double est = 0;
                for (int k = 0; k < 8; ++k)
                    est += taps[k] * hist[c][k];
                peak = std::max(peak, std::fabs(est));
            }
        }
        auto db = [](double v) { return 20 * std::log10(std::max(1e-9, v + 1e-12)); };
        // Peaks up to 1 dB over the ceiling ask for no reduction. At a ceiling of -1 dB, a peak of
        // +2 dB gives -2 dB.
        const double m = window.push(std::min(0.0, ceilingDb + 1 - db(peak)));
        hold = std::max(hold * peakDecay, peak);
        const double s = std::min(0.0, ceilingDb - 1.05 - db(hold));
        floorSlow += (s - floorSlow) * (floorSlow > s ? slowFall : slowRise);
        floorFast += (s - floorFast) * fast;
        double cand;
        // A lower minimum takes effect at once and rearms the hold. When the minimum rises, the
        // gain stays put for holdSamples ticks before it releases.
        if (gain >= m) {
            holdCount = holdSamples;
            cand = m;
        } else if (holdCount > 0) {
            --holdCount;
            cand = gain;
        } else {
            cand = gain + (std::min(floorSlow, m) - gain) * release;
        }
        gain = std::min({floorFast, floorSlow, cand});
        sum1 += gain - box1[pos1];
        box1[pos1] = gain;
        pos1 = (pos1 + 1) % len1;
        // The boxcars together span len1 + len2 - 1 = d ticks, as long as the window keeps a
        // minimum, so the smoothed gain gets all the way down to it.
        const double a1 = sum1 / len1;
        sum2 += a1 - box2[pos2];
        box2[pos2] = a1;
        pos2 = (pos2 + 1) % len2;
        return dbToAmp(std::min(sum2 / len2, 0.0));
    }

private:
    // Must stay ahead of the window and boxes: members are initialised in declaration order, and
    // those use these lengths.
    int d, len1, len2;
    DequeMinimum window;
    std::vector<double> box1, box2;
    double interp[4][8]{};
    double hist[2][8]{};
    double release, slowFall, slowRise, fast, peakDecay;
    int holdSamples;
    double hold = 0, floorSlow = 0, floorFast = 0, gain = 0, sum1 = 0, sum2 = 0;
    int holdCount = 0, pos1 = 0, pos2 = 0;
};

} // namespace masteringtest
