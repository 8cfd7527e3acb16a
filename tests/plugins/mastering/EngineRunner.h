// Drives a mastering engine block by block from a signal generator and keeps what went in and came
// out, per channel, for the engine tests.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace masteringtest {

// One second of normal noise of the given deviation at `rate`, drawn from `seed` and repeated; the
// second channel reads it 389 samples on, so that the channels differ.
inline auto LoopedNoise(unsigned seed, float deviation, double rate) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, deviation);
    std::vector<float> signal(static_cast<std::size_t>(rate));
    for (float& v : signal)
        v = noise(rng);
    return [signal = std::move(signal)](int c, long n) {
        return signal[static_cast<std::size_t>(n + 389 * c) % signal.size()];
    };
}

template <class DSP, class Params> struct EngineRunner {
    static constexpr int kMaxBlock = 512;
    static constexpr float kUntouched = 123.0f; // output samples the engine did not write

    explicit EngineRunner(double rate = 48000, int channels = 2) : rate(rate), channels(channels) {
        dsp.prepare(static_cast<float>(rate));
    }

    // `seconds` of gen(channel, sample index) in blocks of at most `block` frames.
    template <class Gen> void run(double seconds, Gen gen, int block = kMaxBlock) {
        const long total = std::lround(seconds * rate);
        for (long done = 0; done < total;) {
            const int frames = static_cast<int>(std::min<long>(block, total - done));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i) {
                    in[c][i] = c < channels ? static_cast<float>(gen(c, position + i)) : 0.0f;
                    out[c][i] = kUntouched;
                }
            for (int c = 0; c < channels; ++c)
                input[c].insert(input[c].end(), in[c].begin(), in[c].begin() + frames);
            const float* ip[2] = {in[0].data(), in[1].data()};
            float* op[2] = {out[0].data(), out[1].data()};
            if (inPlace) {
                float* io[2] = {in[0].data(), in[1].data()};
                dsp.process(io, io, channels, frames, p);
                for (int c = 0; c < channels; ++c)
                    std::copy(in[c].begin(), in[c].begin() + frames, out[c].begin());
            } else {
                dsp.process(ip, op, channels, frames, p);
            }
            for (int c = 0; c < channels; ++c)
                output[c].insert(output[c].end(), out[c].begin(), out[c].begin() + frames);
            position += frames;
            done += frames;
        }
    }

    // A sine of peak level `db` at f Hz in every channel.
    auto sine(double db, double f) const {
        const double a = std::pow(10.0, db / 20), w = 2 * std::numbers::pi * f / rate;
        return [a, w](int, long n) { return a * std::sin(w * static_cast<double>(n)); };
    }

    // The largest output magnitude so far over all channels.
    double peak() const {
        double m = 0;
        for (const auto& ch : output)
            for (float v : ch)
                m = std::max(m, std::fabs(static_cast<double>(v)));
        return m;
    }

    double rate;
    int channels;
    bool inPlace = false; // process with the input buffers as outputs
    DSP dsp;
    Params p;
    long position = 0;
    std::array<std::array<float, kMaxBlock>, 2> in{};
    std::array<std::array<float, kMaxBlock>, 2> out{};
    std::array<std::vector<float>, 2> input, output;
};

} // namespace masteringtest
