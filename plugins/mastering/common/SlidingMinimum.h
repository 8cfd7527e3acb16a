// Minimum of the last n values pushed, in a few operations per value whatever n is and without a
// branch that follows the data: time is cut into segments of n values; the minimum of the
// current segment so far and, for the segment before, the minimum from each place to its end
// cover any window of n together. Fixed arrays, so pushing never allocates. Values are never NaN.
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
        headMin = std::numeric_limits<float>::infinity();
    }

    // Appends v and returns the minimum of the last `window` values.
    float push(float v) {
        float m;
        pushBlock(&v, &m, 1);
        return m;
    }

    // push() one value after another, for a loop that does other work between them: the place
    // and the running minimum in the run's locals, so that no value's minimum waits on the stores
    // of the one before; finish() puts them back.
    class Run {
    public:
        explicit Run(SlidingMinimum& q) : q(q), place(q.at), head(q.headMin) {}

        [[gnu::always_inline]] float push(float v) {
            q.segment[place] = v;
            head = std::min(head, v);
            // The window starts at place + 1 of the segment before, or is this whole segment
            // (the place after the last holds infinity).
            const float m = std::min(q.tails[place + 1], head);
            if (++place == q.window) {
                float tail = q.segment[q.window - 1];
                q.tails[q.window - 1] = tail;
                for (int j = q.window - 2; j >= 0; --j)
                    q.tails[j] = tail = std::min(q.segment[j], tail);
                place = 0;
                head = std::numeric_limits<float>::infinity();
            }
            return m;
        }

        void finish() {
            q.at = place;
            q.headMin = head;
        }

    private:
        SlidingMinimum& q;
        int place;
        float head;
    };

    // push() of v[0 .. n) with the minima to out[0 .. n).
    void pushBlock(const float* v, float* out, int n) {
        Run run(*this);
        for (int i = 0; i < n; ++i)
            out[i] = run.push(v[i]);
        run.finish();
    }

private:
    std::array<float, MaxWindow> segment{}; // the current segment's values
    // The segment before: minimum from each place on, then infinity.
    std::array<float, MaxWindow + 1> tails{};
    int at = 0; // place of the next value in the segment
    // Minimum of the current segment so far, infinity before its first value.
    float headMin = std::numeric_limits<float>::infinity();
    int window = 1;
};

} // namespace orv
