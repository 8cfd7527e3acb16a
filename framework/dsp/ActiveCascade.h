// A cascade of second-order sections on the two lanes of a BiquadPair, leaving out the sections
// that cannot change the signal: a section whose coefficients are the identity in both lanes (b0
// 1, the others 0) and whose four states are zero gives y = x and keeps its states at zero, so
// the cascade without it gives the same bits. A section that has just become the identity keeps
// running until its states have drained to zero (two samples). Gathered once per chunk, so that
// an equalizer pays only for the bands that are in use.
#pragma once

#include "framework/dsp/Biquad.h"
#include "framework/dsp/BiquadLanes.h"

#include <array>

namespace orv::lanes {

// The identity section: y = x, states untouched by x.
inline bool isIdentity(const Biquad& s) {
    return s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0;
}

// No section: the samples pass as they are.
struct NoSections {
    Float2 process(Float2 in) const { return in; }
};

template <int N> class ActiveCascade {
public:
    // The sections of both lanes (N each) and their states, {s1, s2} per section.
    void gather(const Biquad* left, const Biquad* right, const double* stateLeft,
                const double* stateRight) {
        count = 0;
        for (int k = 0; k < N; ++k) {
            const bool idle = isIdentity(left[k]) && isIdentity(right[k]) &&
                              stateLeft[2 * k] == 0.0 && stateLeft[2 * k + 1] == 0.0 &&
                              stateRight[2 * k] == 0.0 && stateRight[2 * k + 1] == 0.0;
            if (idle) continue;
            index[count] = k;
            coefsLeft[count] = left[k];
            coefsRight[count] = right[k];
            for (int j = 0; j < 2; ++j) {
                statesLeft[2 * count + j] = stateLeft[2 * k + j];
                statesRight[2 * count + j] = stateRight[2 * k + j];
            }
            ++count;
        }
    }

    // Writes the states of the sections that ran back to where gather() found them.
    void scatter(double* stateLeft, double* stateRight) const {
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < 2; ++j) {
                stateLeft[2 * index[i] + j] = statesLeft[2 * i + j];
                stateRight[2 * index[i] + j] = statesRight[2 * i + j];
            }
    }

    int active() const { return count; }

    // body(chain) with chain.process(Float2) running the gathered sections in order (a
    // BiquadPair of their number, or NoSections); their states are kept for scatter().
    template <class Body> void run(Body&& body) { dispatch<0>(body); }

private:
    template <int K, class Body> void dispatch(Body& body) {
        if constexpr (K == 0) {
            if (count == 0) {
                NoSections none;
                body(none);
                return;
            }
            dispatch<1>(body);
        } else if constexpr (K <= N) {
            if (count != K) return dispatch<K + 1>(body);
            BiquadPair<K> pair;
            pair.load(coefsLeft.data(), coefsRight.data(), statesLeft.data(), statesRight.data());
            body(pair);
            pair.store(statesLeft.data(), statesRight.data());
        }
    }

    int count = 0;
    std::array<int, N> index{};
    std::array<Biquad, N> coefsLeft{}, coefsRight{};
    std::array<double, 2 * N> statesLeft{}, statesRight{};
};

} // namespace orv::lanes
