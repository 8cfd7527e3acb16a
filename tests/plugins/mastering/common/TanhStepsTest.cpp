#include "plugins/mastering/common/TanhSteps.h"

#include "framework/dsp/SimdClones.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// tanh_steps::tanh of xs, eight at a time, in the build the processor picks (or the baseline).
ORV_SIMD_CLONES void tanhOfAll(const std::vector<float>& xs, std::vector<float>& ys) {
    ys.resize(xs.size());
    for (std::size_t i = 0; i + 8 <= xs.size(); i += 8)
        orv::storeFloat8(&ys[i], orv::tanh_steps::tanh(orv::loadFloat8(&xs[i])));
}

// Bit patterns from `first`, `step` apart, as many as fit below 2^32 (a multiple of eight).
std::vector<float> sweep(std::uint64_t first, std::uint64_t step) {
    std::vector<float> xs;
    for (std::uint64_t b = first; b < (std::uint64_t{1} << 32); b += step)
        xs.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
    xs.resize(xs.size() / 8 * 8);
    return xs;
}

// The values at and next to each edge between the steps' ranges, both signs: zeros, the
// subnormals' ends, the tiny values' bound, the reductions' bounds, 1, 22, the overflow bound of
// expm1's argument, the infinities and a NaN.
std::vector<float> edges() {
    std::vector<float> xs;
    for (const std::uint32_t edge :
         {0x00000000u, 0x00000001u, 0x007fffffu, 0x00800000u, 0x24000000u, 0x3eb17218u, 0x3f800000u,
          0x3f851592u, 0x41b00000u, 0x42b17218u, 0x7f7fffffu})
        for (const std::uint32_t b : {edge - 1, edge, edge + 1})
            for (const std::uint32_t sign : {0u, 0x80000000u})
                if (b <= 0x7f7fffffu) // no wrap below 0, nothing past the largest finite value
                    xs.push_back(std::bit_cast<float>(b | sign));
    for (const std::uint32_t special : {0x7f800000u, 0xff800000u, 0x7fc00000u})
        xs.push_back(std::bit_cast<float>(special));
    xs.resize((xs.size() + 7) / 8 * 8, 0.0f);
    return xs;
}

// Every lane gives the library's bits (any NaN for a NaN): the edges above, a sweep over all bit
// patterns, which passes through every range the steps tell apart (the tiny values, below and
// above 1, the reductions by one and by many multiples of ln 2, beyond 22 and NaN), and a dense
// run over the arguments the wet clip takes most, from 0 to 2.
TEST(TanhSteps, SameBitsAsTheLibrary) {
    const std::uint32_t twoBits = std::bit_cast<std::uint32_t>(2.0f);
    std::vector<float> dense;
    for (std::uint32_t b = 0; b < twoBits; b += 61)
        dense.push_back(std::bit_cast<float>(b));
    dense.resize(dense.size() / 8 * 8);
    const std::vector<std::vector<float>> sets = {edges(), sweep(0, 4099), sweep(5, 2053), dense};
    int mismatches = 0;
    for (const std::vector<float>& xs : sets) {
        std::vector<float> ys;
        tanhOfAll(xs, ys);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const float want = std::tanh(xs[i]);
            const bool same = std::isnan(want) ? std::isnan(ys[i])
                                               : std::bit_cast<std::uint32_t>(ys[i]) ==
                                                     std::bit_cast<std::uint32_t>(want);
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << "tanh(" << xs[i] << ") gives " << ys[i] << ", library " << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
