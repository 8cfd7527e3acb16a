// What the equalizers' engine tests share: one engine prepared at a rate and fed block by block
// from a signal generator, every output sample kept, and the level of a tone in an output.
#pragma once

#include "framework/dsp/ToneFit.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace eqtest {

template <class DSP, class Params> struct EngineRun {
    explicit EngineRun(double rate = 48000.0) : rate(rate) {
        dsp.prepare(static_cast<float>(rate));
    }

    // Runs `seconds` of gen(channel, sample index) in blocks; returns every output sample.
    template <class Gen>
    std::array<std::vector<float>, 2> run(double seconds, Gen gen, int channels = 2,
                                          int block = 512) {
        const long total = std::lround(seconds * rate);
        std::array<std::vector<float>, 2> out;
        std::vector<float> buf[2] = {std::vector<float>(block), std::vector<float>(block)};
        for (long done = 0; done < total;) {
            const int frames = static_cast<int>(std::min<long>(block, total - done));
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    buf[c][i] = static_cast<float>(gen(c, n + i));
            float* ptrs[2] = {buf[0].data(), buf[1].data()};
            dsp.process(ptrs, ptrs, channels, frames, p);
            for (int c = 0; c < channels; ++c)
                out[c].insert(out[c].end(), buf[c].begin(), buf[c].begin() + frames);
            n += frames;
            done += frames;
        }
        return out;
    }

    // A sine of peak level peakDb at hz; channel 1 times sign1.
    auto sine(double peakDb, double hz, double sign1 = 1.0) const {
        const double a = std::pow(10.0, peakDb / 20.0);
        const double w = 2.0 * std::numbers::pi * hz / rate;
        return [=](int c, long i) { return (c == 1 ? sign1 : 1.0) * a * std::sin(w * i); };
    }

    double rate;
    long n = 0; // samples run so far
    Params p;
    DSP dsp;
};

// Level in dB of the tone at hz over the last `seconds` of y, relative to refDb (peak).
inline double toneDb(const std::vector<float>& y, double hz, double rate, double seconds,
                     double refDb) {
    const auto len = static_cast<long>(std::lround(seconds * rate));
    std::vector<double> tail(y.end() - len, y.end());
    return 20.0 * std::log10(std::abs(orv::test::toneOf(tail, hz / rate))) - refDb;
}

} // namespace eqtest
