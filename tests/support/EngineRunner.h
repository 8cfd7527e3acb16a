// Runs a dynamics engine block by block from a signal generator, for the engines' tests.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace orvtest {

template <class DSP, class Params> class EngineRunner {
public:
    static constexpr int kBlock = 16;

    explicit EngineRunner(double rate = 48000.0) : rate(rate) {
        dsp.prepare(static_cast<float>(rate));
    }

    // Runs `seconds` of gen(channel, sample index) in blocks of `block` frames and calls
    // afterBlock(frames) after each block.
    template <class Gen, class After>
    void run(double seconds, Gen gen, After afterBlock, int channels = 2, int block = kBlock) {
        const long total = std::lround(seconds * rate);
        for (long done = 0; done < total;) {
            const int frames = static_cast<int>(std::min<long>(block, total - done));
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    in[c][i] = static_cast<float>(gen(c, position + i));
            const std::array<const float*, 3> inPtrs{in[0].data(), in[1].data(), in[2].data()};
            const std::array<float*, 3> outPtrs{out[0].data(), out[1].data(), out[2].data()};
            dsp.process(inPtrs.data(), outPtrs.data(), channels, frames, p);
            position += frames;
            done += frames;
            afterBlock(frames);
        }
    }
    template <class Gen> void run(double seconds, Gen gen, int channels = 2) {
        run(
            seconds, gen, [](int) {}, channels);
    }

    // A sine of peak level `db` (dBFS) at f Hz in every channel.
    auto sine(double db, double f) const {
        const double a = std::pow(10.0, db / 20.0), w = 2 * std::numbers::pi * f / rate;
        return [a, w](int, long n) { return a * std::sin(w * static_cast<double>(n)); };
    }
    static double silence(int, long) { return 0.0; }

    // Mean of value() over the blocks of the next `seconds` of the generator.
    template <class Gen, class Value> double mean(double seconds, Gen gen, Value value) {
        double sum = 0;
        long count = 0;
        run(seconds, gen, [&](int) { sum += value(), ++count; });
        return sum / static_cast<double>(count);
    }

    // Output over input level of each of two channels over the next `seconds`, in dB.
    template <class Gen> std::array<double, 2> gainDb(double seconds, Gen gen) {
        std::array<double, 2> in2{}, out2{};
        run(seconds, gen, [&](int frames) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    in2[c] += in[c][i] * in[c][i], out2[c] += out[c][i] * out[c][i];
        });
        return {10 * std::log10(out2[0] / in2[0]), 10 * std::log10(out2[1] / in2[1])};
    }

    // The first two channels' outputs of the next `seconds`, frame by frame.
    template <class Gen>
    std::vector<float> collect(double seconds, Gen gen, int channels = 2, int block = kBlock) {
        std::vector<float> y;
        run(
            seconds, gen,
            [&](int frames) {
                for (int i = 0; i < frames; ++i)
                    for (int c = 0; c < std::min(channels, 2); ++c)
                        y.push_back(out[c][i]);
            },
            channels, block);
        return y;
    }

    double rate;
    DSP dsp;
    Params p;
    long position = 0;
    std::array<std::array<float, 512>, 3> in{};
    std::array<std::array<float, 512>, 3> out{};
};

// Bitwise equality of two sample sequences (NaN included).
inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
               return std::bit_cast<unsigned>(x) == std::bit_cast<unsigned>(y);
           });
}

// Runs two engines set up alike on a sine for half a second, one with a non-finite sample in the
// second channel at frame 1000 and one with a 0 there, and tells whether their outputs agree bit
// for bit, for NaN and both infinities: a non-finite input sample must read as silence.
template <class Runner> bool nonFiniteReadsAsSilence(const Runner& setUp) {
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        Runner guarded = setUp, clean = setUp;
        const auto sine = clean.sine(-3, 700);
        auto with = [&sine](float at1000) {
            return [&sine, at1000](int c, long n) {
                return n == 1000 && c == 1 ? static_cast<double>(at1000) : sine(c, n);
            };
        };
        if (!sameBits(guarded.collect(0.5, with(bad)), clean.collect(0.5, with(0.0f))))
            return false;
    }
    return true;
}

} // namespace orvtest
