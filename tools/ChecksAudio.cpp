// Validation checks of the rendered audio: noise under automation, silence after the
// tail, recovery from a burst of non-finite and huge input, bypass, allocation in the render
// call and parameter writes from another thread.
#include "AllocationCounter.h"
#include "CheckSupport.h"
#include "Errors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace quorvel {

namespace {

// Levels the noise cycles through, down to the range where denormals appear.
constexpr float kNoiseLevels[] = {1.0f, 0.01f, 1e-30f, 0.0f};

std::vector<ParamInfo> writableParameters(AudioUnit au) {
    std::vector<ParamInfo> params;
    for (auto& p : readParameters(au))
        if (p.writable()) params.push_back(std::move(p));
    return params;
}

// Noise in blocks split into sub-blocks at random points, with random parameter
// values set between the sub-blocks.
CheckResult noiseWithAutomation(const CheckContext& ctx) {
    auto rig = std::make_unique<Rig>(ctx.plugin, kCheckRate, 2, kCheckBlock);
    const auto params = writableParameters(rig->session().au());
    Random random(2024);
    SampleScan scan;
    size_t changes = 0;
    const UInt32 total = framesFor(ctx.quick ? 1.0 : 4.0, kCheckRate);
    const UInt32 levelFrames = framesFor(0.25, kCheckRate);
    for (UInt32 done = 0; done < total; done += kCheckBlock) {
        const float level = kNoiseLevels[(done / levelFrames) % std::size(kNoiseLevels)];
        rig->fillNoise(random, level, 0, kCheckBlock);
        UInt32 offset = 0;
        while (offset < kCheckBlock) {
            const UInt32 length = std::min(kCheckBlock - offset, 1 + random.below(kCheckBlock));
            for (uint32_t n = random.below(4); n > 0 && !params.empty(); --n) {
                const ParamInfo& p = params[random.below(static_cast<uint32_t>(params.size()))];
                rig->session().setParameter(p.id, randomValue(p, random));
                ++changes;
            }
            if (OSStatus err = rig->render(length, offset))
                return {false, "render fails (" + statusText(err) + ")"};
            rig->scanOutput(scan, length, offset);
            offset += length;
        }
    }
    if (!scan.faults().empty()) return {false, scan.faults()};
    return {true, numberText(total / kCheckRate) + " s, " + std::to_string(changes) +
                      " parameter changes, peak " + dbText(scan.peak)};
}

// After noise and then silence for the tail time, the output is silent or still
// decaying: its last quarter second is no louder than the one before.
CheckResult silenceAfterTail(const CheckContext& ctx) {
    auto rig = std::make_unique<Rig>(ctx.plugin, kCheckRate, 2, kCheckBlock);
    const double maxTail = ctx.quick ? 5.0 : 30.0;
    const double tail = std::min(readTail(rig->session().au()), maxTail);
    Random random(5);
    const UInt32 noise = framesFor(0.5, kCheckRate);
    const UInt32 window = framesFor(0.25, kCheckRate);
    const UInt32 silence = framesFor(tail, kCheckRate) + 2 * window;
    SampleScan all, before, last;
    for (UInt32 done = 0; done < noise + silence; done += kCheckBlock) {
        rig->fillNoise(random, done < noise ? 0.5f : 0.0f, 0, kCheckBlock);
        if (OSStatus err = rig->render(kCheckBlock))
            return {false, "render fails (" + statusText(err) + ")"};
        rig->scanOutput(all, kCheckBlock);
        const UInt32 end = noise + silence;
        if (done + kCheckBlock > end - window)
            rig->scanOutput(last, kCheckBlock);
        else if (done + kCheckBlock > end - 2 * window)
            rig->scanOutput(before, kCheckBlock);
    }
    if (!all.faults().empty()) return {false, all.faults()};
    constexpr float kSilent = 1e-5f; // -100 dBFS
    const std::string levels =
        "tail " + numberText(tail) + " s, then " + dbText(last.rms()) + " RMS";
    if (last.peak < kSilent || last.rms() <= before.rms() * 1.05) return {true, levels};
    return {false, levels + ", rising from " + dbText(before.rms())};
}

// A burst of NaN, infinite and huge finite input samples leaves no trace: the huge finite
// samples give finite output, and once the effect's latency and tail have passed after the
// burst, noise at the input gives finite output again, and output that was not silent before
// the burst is not silent after it.
CheckResult nonFiniteBurst(const CheckContext& ctx) {
    auto rig = std::make_unique<Rig>(ctx.plugin, kCheckRate, 2, kCheckBlock);
    AudioUnit au = rig->session().au();
    const double maxTail = ctx.quick ? 5.0 : 30.0;
    const double settle = std::min(readTail(au), maxTail) + std::min(readLatency(au), 1.0);
    Random random(13);
    const UInt32 window = framesFor(0.25, kCheckRate);
    auto renderNoise = [&](UInt32 frames, SampleScan* scan) -> OSStatus {
        for (UInt32 done = 0; done < frames; done += kCheckBlock) {
            rig->fillNoise(random, 0.5f, 0, kCheckBlock);
            if (OSStatus err = rig->render(kCheckBlock)) return err;
            if (scan) rig->scanOutput(*scan, kCheckBlock);
        }
        return noErr;
    };
    SampleScan before;
    if (OSStatus err = renderNoise(window, &before))
        return {false, "render fails (" + statusText(err) + ")"};

    // One block of noise with runs of ten huge finite samples (from +100 dB above full scale to
    // the largest float, of either sign), then one of NaN, one of alternating infinities and one
    // of noise with both scattered in.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kHuge[] = {1e5f,
                               -1e20f,
                               1e20f,
                               -3e38f,
                               std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max()};
    SampleScan hugeOut;
    for (int block = 0; block < 4; ++block) {
        rig->fillNoise(random, 0.5f, 0, kCheckBlock);
        for (UInt32 c = 0; c < rig->channels(); ++c) {
            float* in = rig->input(c);
            for (UInt32 i = 0; i < kCheckBlock; ++i) {
                if (block == 0 && (i / 10) % 8 == c) in[i] = kHuge[(i / 80 + c) % std::size(kHuge)];
                if (block == 1) in[i] = kNaN;
                if (block == 2) in[i] = (i + c) % 2 ? kInf : -kInf;
                if (block == 3 && i % 37 == c) in[i] = i % 2 ? kNaN : -kInf;
            }
        }
        if (OSStatus err = rig->render(kCheckBlock))
            return {false, "render of the burst fails (" + statusText(err) + ")"};
        if (block == 0) rig->scanOutput(hugeOut, kCheckBlock);
    }
    if (hugeOut.nonFinite)
        return {false, std::to_string(hugeOut.nonFinite) +
                           " non-finite samples for huge finite input samples"};

    if (OSStatus err = renderNoise(framesFor(settle, kCheckRate), nullptr))
        return {false, "render fails (" + statusText(err) + ")"};
    SampleScan after;
    if (OSStatus err = renderNoise(window, &after))
        return {false, "render fails (" + statusText(err) + ")"};
    const std::string when = "after " + numberText(settle) + " s";
    if (after.nonFinite)
        return {false, std::to_string(after.nonFinite) + " non-finite samples " + when};
    if (before.peak > 0 && after.peak == 0) return {false, "silent " + when};
    return {true, "finite " + when + ", peak " + dbText(after.peak)};
}

// With bypass on, the output equals the input sample for sample, in mono and stereo.
CheckResult bypass(const CheckContext& ctx) {
    Problems problems;
    for (UInt32 channels : {1u, 2u}) {
        auto rig = std::make_unique<Rig>(ctx.plugin, kCheckRate, channels, kCheckBlock);
        Random random(3);
        if (OSStatus err = rig->session().setBypass(true)) {
            problems.add("bypass is refused (" + statusText(err) + ")");
            continue;
        }
        size_t differing = 0;
        for (int block = 0; block < 20; ++block) {
            rig->fillNoise(random, 0.8f, 0, kCheckBlock);
            if (OSStatus err = rig->render(kCheckBlock)) {
                problems.add("render fails (" + statusText(err) + ")");
                break;
            }
            for (UInt32 c = 0; c < channels; ++c)
                if (std::memcmp(rig->output(c), rig->input(c), kCheckBlock * sizeof(float)) != 0)
                    ++differing;
        }
        if (differing)
            problems.add(std::string(channels == 1 ? "mono" : "stereo") + ": " +
                         std::to_string(differing) + " blocks differ from the input");
        rig->session().setBypass(false);
        rig->fillNoise(random, 0.8f, 0, kCheckBlock);
        SampleScan scan;
        if (OSStatus err = rig->render(kCheckBlock))
            problems.add("render after bypass fails (" + statusText(err) + ")");
        rig->scanOutput(scan, kCheckBlock);
        if (!scan.faults().empty()) problems.add("after bypass: " + scan.faults());
    }
    return problems.result("output equals input in mono and stereo");
}

// AudioUnitRender allocates nothing on the rendering thread once the unit has warmed up.
CheckResult renderAllocation(const CheckContext& ctx) {
    auto rig = std::make_unique<Rig>(ctx.plugin, kCheckRate, 2, kCheckBlock);
    Random random(9);
    for (UInt32 done = 0; done < framesFor(0.5, kCheckRate); done += kCheckBlock) {
        rig->fillNoise(random, 0.5f, 0, kCheckBlock);
        if (OSStatus err = rig->render(kCheckBlock))
            return {false, "render fails (" + statusText(err) + ")"};
    }
    const UInt32 renders = framesFor(ctx.quick ? 0.5 : 2.0, kCheckRate) / kCheckBlock;
    size_t allocations = 0;
    for (UInt32 i = 0; i < renders; ++i) {
        rig->fillNoise(random, 0.5f, 0, kCheckBlock);
        allocations::start();
        const OSStatus err = rig->render(kCheckBlock);
        allocations += allocations::stop();
        if (err) return {false, "render fails (" + statusText(err) + ")"};
    }
    const std::string counted =
        std::to_string(allocations) + " allocations in " + std::to_string(renders) + " renders";
    return {allocations == 0, counted};
}

// Another thread writes parameters all the while the unit renders.
CheckResult parameterWritesWhileRendering(const CheckContext& ctx) {
    auto rig = std::make_unique<Rig>(ctx.plugin, kCheckRate, 2, kCheckBlock);
    const auto params = writableParameters(rig->session().au());
    if (params.empty()) return {true, "no writable parameters"};
    std::atomic<bool> stop{false};
    std::atomic<size_t> writes{0};
    AudioUnit au = rig->session().au();
    std::thread writer([&] {
        Random random(77);
        while (!stop.load(std::memory_order_relaxed)) {
            const ParamInfo& p = params[random.below(static_cast<uint32_t>(params.size()))];
            AudioUnitSetParameter(au, p.id, kAudioUnitScope_Global, 0, randomValue(p, random), 0);
            writes.fetch_add(1, std::memory_order_relaxed);
            if (writes.load(std::memory_order_relaxed) % 64 == 0) std::this_thread::yield();
        }
    });
    // Render for at least the given length of audio and until the writer has made its
    // writes, so that the two overlap however fast the unit renders.
    const size_t wantedWrites = ctx.quick ? 2000 : 20000;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Random random(8);
    SampleScan scan;
    OSStatus failed = noErr;
    const UInt32 total = framesFor(ctx.quick ? 0.3 : 1.0, kCheckRate);
    UInt32 renders = 0;
    for (UInt32 done = 0; failed == noErr; done += kCheckBlock, ++renders) {
        if (done >= total &&
            (writes.load() >= wantedWrites || std::chrono::steady_clock::now() > giveUp))
            break;
        rig->fillNoise(random, 0.5f, 0, kCheckBlock);
        failed = rig->render(kCheckBlock);
        if (failed == noErr) rig->scanOutput(scan, kCheckBlock);
    }
    stop = true;
    writer.join();
    if (failed) return {false, "render fails (" + statusText(failed) + ")"};
    if (!scan.faults().empty()) return {false, scan.faults()};
    return {true, std::to_string(writes.load()) + " writes during " + std::to_string(renders) +
                      " renders"};
}

} // namespace

void addAudioChecks(std::vector<Check>& checks) {
    checks.push_back({"noise with automation", &noiseWithAutomation});
    checks.push_back({"silence after the tail", &silenceAfterTail});
    checks.push_back({"non-finite input burst", &nonFiniteBurst});
    checks.push_back({"bypass", &bypass});
    if (allocations::available()) checks.push_back({"no allocation in render", &renderAllocation});
    checks.push_back({"parameter writes while rendering", &parameterWritesWhileRendering});
}

} // namespace quorvel
