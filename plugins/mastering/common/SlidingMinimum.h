// Minimum of the last n values pushed, in a few operations per value whatever n is and without a
// branch that follows the data: time is cut into segments of n values; the minimum of the
// current segment so far and, for the segment before, the minimum from each place to its end
// cover any window of n together. Fixed arrays, so pushing never allocates.
#pragma once

#include <algorithm>
#include <array>
#include <limits>

namespace orv {

template <int MaxWindow> class SlidingMinimum {
public:
    // Window length 1 .. MaxWindow; clears the history.
    void setWindow(int n) {
        window = n;
        reset();
    }

    // Forgets every value: the minimum is then over the values pushed since.
    void reset() {
        tails.fill(std::numeric_limits<float>::infinity());
        at = 0;
        headMin = 0.0f;
    }

    // Appends v and returns the minimum of the last `window` values.
    float push(float v) {
        float m;
        pushBlock(&v, &m, 1);
        return m;
    }

    // push() of v[0 .. n) with the minima to out[0 .. n): the place and the running minimum in
    // locals, so that no value's minimum waits on the stores of the one before.
    void pushBlock(const float* v, float* out, int n) {
        int place = at;
        float head = headMin;
        for (int i = 0; i < n; ++i) {
            segment[place] = v[i];
            head = place == 0 ? v[i] : std::min(head, v[i]);
            // The window starts at place + 1 of the segment before, or is this whole segment.
            out[i] = place + 1 < window ? std::min(tails[place + 1], head) : head;
            if (++place == window) {
                float tail = segment[window - 1];
                tails[window - 1] = tail;
                for (int j = window - 2; j >= 0; --j)
                    tails[j] = tail = std::min(segment[j], tail);
                place = 0;
            }
        }
        at = place;
        headMin = head;
    }

private:
    std::array<float, MaxWindow> segment{}; // the current segment's values
    std::array<float, MaxWindow> tails{};   // the segment before: minimum from each place on
    int at = 0;                             // place of the next value in the segment
    float headMin = 0.0f;                   // minimum of the current segment so far
    int window = 1;
};

} // namespace orv
