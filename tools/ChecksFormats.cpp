// Validation checks of stream formats, channel layouts, frame limits and block sizes.
#include "CheckSupport.h"
#include "Errors.h"

#include <cmath>
#include <memory>

namespace quorvel {

namespace {

constexpr double kAllRates[] = {8000,  11025, 16000, 22050,  32000, 44100,
                                48000, 88200, 96000, 176400, 192000};
// A subset of the full list with the same first and last rate, because the closing text of
// sampleRates says "from 8000 to 192000 Hz" for either list.
constexpr double kQuickRates[] = {8000, 44100, 48000, 96000, 192000};

std::vector<double> ratesFor(const CheckContext& ctx) {
    if (ctx.quick) return {std::begin(kQuickRates), std::end(kQuickRates)};
    return {std::begin(kAllRates), std::end(kAllRates)};
}

// Every rate in one instance: formats, Initialize, a tenth of a second of noise,
// Uninitialize.
CheckResult sampleRates(const CheckContext& ctx, UInt32 channels) {
    // One session serves the whole list, so each pass must leave the unit uninitialised for the
    // next setFormats. Both early continues happen before a successful Initialize, and the other
    // path ends in uninitialize.
    UnitSession session(ctx.plugin);
    constexpr UInt32 kBlock = 512;
    if (OSStatus err = session.setMaxFrames(kBlock))
        return {false, "the frame limit is refused (" + statusText(err) + ")"};
    std::vector<std::vector<float>> in(channels, std::vector<float>(kBlock));
    std::vector<std::vector<float>> out(channels, std::vector<float>(kBlock));
    std::vector<const float*> inPtr;
    std::vector<float*> outPtr;
    for (UInt32 c = 0; c < channels; ++c) {
        inPtr.push_back(in[c].data());
        outPtr.push_back(out[c].data());
    }
    Random random(7);
    Problems problems;
    const auto rates = ratesFor(ctx);
    for (double rate : rates) {
        const std::string at = std::to_string(static_cast<int>(rate)) + " Hz";
        if (OSStatus err = session.setFormats(rate, channels)) {
            problems.add(at + " is refused (" + statusText(err) + ")");
            continue;
        }
        if (OSStatus err = session.initialize()) {
            problems.add("Initialize at " + at + " fails (" + statusText(err) + ")");
            continue;
        }
        SampleScan scan;
        // Counts in whole blocks, so the last one may run past the target: a target of 4410 frames
        // takes nine blocks, 4608 frames.
        for (UInt32 done = 0; done < framesFor(0.1, rate); done += kBlock) {
            for (auto& channel : in)
                for (float& x : channel)
                    x = static_cast<float>(random.range(-0.5, 0.5));
            // A failed render ends only this rate's block loop; the scan report, the latency and
            // tail checks and uninitialize below still run.
            if (OSStatus err = session.render(inPtr.data(), outPtr.data(), kBlock)) {
                problems.add("render at " + at + " fails (" + statusText(err) + ")");
                break;
            }
            for (auto& channel : out)
                scan.add(channel.data(), kBlock);
        }
        if (!scan.faults().empty()) problems.add(at + ": " + scan.faults());
        const double latency = readLatency(session.au()), tail = readTail(session.au());
        // A NaN is not less than zero, so the sign test alone would let it through; isfinite
        // catches it along with the infinities.
        if (!std::isfinite(latency) || latency < 0 || !std::isfinite(tail) || tail < 0)
            problems.add(at + ": latency or tail is negative or not finite");
        session.uninitialize();
    }
    return problems.result(std::to_string(rates.size()) + " rates from 8000 to 192000 Hz");
}

// Fixes the channel count, which gives the check the context-only signature that addFormatChecks
// registers.
CheckResult sampleRatesMono(const CheckContext& ctx) {
    return sampleRates(ctx, 1);
}
CheckResult sampleRatesStereo(const CheckContext& ctx) {
    return sampleRates(ctx, 2);
}

// Formats an effect of the suite cannot take must be refused with -10868, at the
// format or at Initialize, and the unit must work with a good format afterwards.
CheckResult refusedFormats(const CheckContext& ctx) {
    struct Case {
        const char* what;
        double inRate;
        UInt32 inChannels;
        double outRate;
        UInt32 outChannels;
    };
    // Each row breaks one rule: the first two mismatch the channel counts, the third has matching
    // sides but too many channels, and the last differs only in rate. The number in the closing
    // text is written by hand and must follow the row count.
    constexpr Case kCases[] = {
        {"mono in, stereo out", 44100, 1, 44100, 2},
        {"stereo in, mono out", 44100, 2, 44100, 1},
        {"3 channels", 44100, 3, 44100, 3},
        {"44100 Hz in, 48000 Hz out", 44100, 2, 48000, 2},
    };
    Problems problems;
    for (const auto& c : kCases) {
        UnitSession session(ctx.plugin);
        OSStatus err = session.setFormats(c.inRate, c.inChannels, c.outRate, c.outChannels);
        // Initialize is tried only when the formats were taken, so err ends up with the answer of
        // whichever step refused, or noErr when neither did.
        if (err == noErr) err = session.initialize();
        if (err != kAudioUnitErr_FormatNotSupported)
            problems.add(std::string(c.what) + (err == noErr ? " is accepted" : " answers ") +
                         (err == noErr ? "" : statusText(err)));
        // A wrongly accepted format leaves the unit initialised, and it has to come down before
        // the good format is set.
        if (session.initialized()) session.uninitialize();
        if (OSStatus good = session.setFormats(44100, 2); good != noErr)
            problems.add(std::string("after ") + c.what + ", stereo is refused (" +
                         statusText(good) + ")");
        else if (OSStatus init = session.initialize(); init != noErr)
            problems.add(std::string("after ") + c.what + ", Initialize fails (" +
                         statusText(init) + ")");
    }
    return problems.result("4 unsupported formats answer -10868");
}

// Each frame limit: a render of exactly that many frames works, one more is refused.
CheckResult maximumFrames(const CheckContext& ctx) {
    // Both lists start at 1 and end at 4096, as the closing text says. Ending on 4096 also means
    // that, when the last pass succeeds, the later change to 256 lowers the limit of an
    // initialised unit.
    const std::vector<UInt32> limits = ctx.quick ? std::vector<UInt32>{1, 512, 4096}
                                                 : std::vector<UInt32>{1, 7, 64, 512, 1024, 4096};
    UnitSession session(ctx.plugin);
    if (OSStatus err = session.setFormats(44100, 2))
        return {false, "44100 Hz stereo is refused (" + statusText(err) + ")"};
    // One frame more than the largest limit, since the render that must be refused passes limit +
    // 1 and a unit that accepts it would touch frame 4097. A larger limit needs larger buffers.
    std::vector<float> left(4097), right(4097), outLeft(4097), outRight(4097);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    Problems problems;
    for (UInt32 limit : limits) {
        const std::string at = std::to_string(limit) + " frames";
        if (session.initialized()) session.uninitialize();
        if (OSStatus err = session.setMaxFrames(limit)) {
            problems.add("a limit of " + at + " is refused (" + statusText(err) + ")");
            continue;
        }
        if (OSStatus err = session.initialize()) {
            problems.add("Initialize with a limit of " + at + " fails (" + statusText(err) + ")");
            continue;
        }
        if (OSStatus err = session.render(in, out, limit))
            problems.add("a render of " + at + " fails (" + statusText(err) + ")");
        // noErr counts as a problem here too: only the too-many-frames status is the right answer.
        if (OSStatus err = session.render(in, out, limit + 1);
            err != kAudioUnitErr_TooManyFramesToProcess)
            problems.add("a render of one frame over " + at + " answers " + statusText(err));
    }
    // A new limit while initialized takes effect at once.
    if (OSStatus err = session.setMaxFrames(256))
        problems.add("a limit of 256 frames while initialized is refused (" + statusText(err) +
                     ")");
    else if (OSStatus render = session.render(in, out, 256))
        problems.add("a render of 256 frames after the change fails (" + statusText(render) + ")");
    return problems.result(std::to_string(limits.size()) + " limits from 1 to 4096 frames");
}

// The same unit rendered in blocks of several sizes up to the frame limit.
CheckResult blockSizes(const CheckContext& ctx) {
    constexpr UInt32 kSizes[] = {1, 7, 64, 512, 4096};
    // The limit equals the largest entry of kSizes. The rig lives through the whole loop, so each
    // size after the first starts with whatever the unit still holds from the one before.
    auto rig = std::make_unique<Rig>(ctx.plugin, 44100, 2, 4096);
    Random random(11);
    Problems problems;
    // Steps of 7 do not divide the total: the quick run of 4096 frames takes 586 renders, 4102
    // frames, and the full run of 16384 takes 2341 renders, 16387 frames.
    const UInt32 total = ctx.quick ? 4096 : 4 * 4096;
    for (UInt32 size : kSizes) {
        SampleScan scan;
        for (UInt32 done = 0; done < total; done += size) {
            rig->fillNoise(random, 0.5f, 0, size);
            if (OSStatus err = rig->render(size)) {
                problems.add("blocks of " + std::to_string(size) + " fail (" + statusText(err) +
                             ")");
                break;
            }
            rig->scanOutput(scan, size);
        }
        if (!scan.faults().empty())
            problems.add("blocks of " + std::to_string(size) + ": " + scan.faults());
    }
    return problems.result("blocks of 1, 7, 64, 512 and 4096 frames");
}

} // namespace

// Appends to the caller's list without clearing it, so other groups can add theirs before or
// after.
void addFormatChecks(std::vector<Check>& checks) {
    checks.push_back({"sample rates, mono", &sampleRatesMono});
    checks.push_back({"sample rates, stereo", &sampleRatesStereo});
    checks.push_back({"refused formats", &refusedFormats});
    checks.push_back({"maximum frames", &maximumFrames});
    checks.push_back({"block sizes", &blockSizes});
}

} // namespace quorvel
