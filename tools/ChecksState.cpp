// Validation checks of saved state and presets: a round trip into fresh instances and
// through an XML file, every factory preset, and states that are malformed.
#include "CFUtil.h"
#include "CheckSupport.h"
#include "Errors.h"
#include "UnitState.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace quorvel {

namespace {


// The bits of every listed parameter that is not a meter.
std::vector<uint32_t> parameterBits(UnitSession& session, const std::vector<ParamInfo>& params) {
    // Skipping meters can make the result shorter than params, so two results compare only when
    // both come from the same list; callers read the list once and reuse it.
    std::vector<uint32_t> bits;
    for (const auto& p : params) {
        if (p.meter()) continue;
        const float v = session.parameter(p.id);
        uint32_t b = 0;
        // Copies the raw bits because comparing floats would call 0.0 and -0.0 equal and a NaN
        // unequal to itself.
        std::memcpy(&b, &v, sizeof b);
        bits.push_back(b);
    }
    return bits;
}

// Renders the same noise and returns the output, for comparing two instances.
std::vector<float> renderNoise(Rig& rig, UInt32 blocks, OSStatus& err) {
    // Seeded anew on each call, so two rigs given the same block count receive the same noise.
    Random random(31);
    std::vector<float> out;
    err = noErr;
    for (UInt32 b = 0; b < blocks && err == noErr; ++b) {
        rig.fillNoise(random, 0.5f, 0, kCheckBlock);
        // The loop stops after a failing block, but that block's output is still appended; callers
        // must check err before using the samples. The order is block by block with one channel
        // after another, so 40 stereo blocks give 80 runs of kCheckBlock samples.
        err = rig.render(kCheckBlock);
        for (UInt32 c = 0; c < rig.channels(); ++c)
            out.insert(out.end(), rig.output(c), rig.output(c) + kCheckBlock);
    }
    return out;
}

// Writes XML to a temporary file and reads it back.
CFPtr<CFPropertyListRef> throughFile(CFPropertyListRef state, std::string& error) {
    const std::vector<UInt8> xml = stateToXML(state);
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvel-state-XXXXXX";
    // mkstemp overwrites the six X characters in place, so path must be a modifiable string and
    // afterwards names the real file for reading and unlinking.
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        error = "cannot make a temporary file";
        return nullptr;
    }
    const bool written = write(fd, xml.data(), xml.size()) == static_cast<ssize_t>(xml.size());
    close(fd);
    std::vector<UInt8> back;
    const bool read = written && readFileBytes(path, back);
    unlink(path.c_str());
    if (!read) {
        error = "cannot write and read a temporary file";
        return nullptr;
    }
    return stateFromBytes(back, error);
}

// Gives one instance random settings, saves them and restores the saved state into two others,
// then compares parameters, rendered audio and a second save.
CheckResult stateRoundTrip(const CheckContext& ctx) {
    Problems problems;
    UnitSession original(ctx.plugin);
    const auto params = readParameters(original.au());
    Random random(99);
    for (const auto& p : params)
        if (p.writable()) original.setParameter(p.id, randomValue(p, random));
    // Read back rather than taken from the values just set, so rounding or clamping by the unit is
    // already part of what the restored instances must match.
    const auto wanted = parameterBits(original, params);
    OSStatus err = noErr;
    auto state = copyClassInfo(original.au(), err);
    if (!state) return {false, "the state cannot be read (" + statusText(err) + ")"};
    std::string error;
    auto fromFile = throughFile(state.get(), error);
    if (!fromFile) return {false, "the XML file round trip fails: " + error};

    // Two fresh instances: one restored directly, one from the file.
    auto direct = std::make_unique<Rig>(ctx.plugin, kCheckRate, 2, kCheckBlock);
    auto filed = std::make_unique<Rig>(ctx.plugin, kCheckRate, 2, kCheckBlock);
    const CFPropertyListRef states[] = {state.get(), fromFile.get()};
    Rig* rigs[] = {direct.get(), filed.get()};
    const char* how[] = {"restored", "restored from XML"};
    for (int i = 0; i < 2; ++i) {
        if (OSStatus e = restoreClassInfo(rigs[i]->session().au(), states[i])) {
            problems.add(std::string(how[i]) + ": the state is refused (" + statusText(e) + ")");
            continue;
        }
        if (parameterBits(rigs[i]->session(), params) != wanted)
            problems.add(std::string(how[i]) + ": parameters differ from the saved ones");
    }
    // Instances with different parameters can be expected to render differently, so the comparison
    // of audio starts only from matching ones.
    if (!problems.empty()) return problems.result("");

    OSStatus e1 = noErr, e2 = noErr;
    const auto a = renderNoise(*direct, 40, e1);
    const auto b = renderNoise(*filed, 40, e2);
    // Must come before memcmp: a failed render ends its vector early, and the comparison uses the
    // length of a for both. Without errors both hold 40 blocks of each channel.
    if (e1 || e2) return {false, "render fails (" + statusText(e1 ? e1 : e2) + ")"};
    if (std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0)
        problems.add("the two restored instances render differently");

    // Saving the restored state again gives the same state.
    auto again = copyClassInfo(filed->session().au(), err);
    // The second save comes from the instance restored through XML, after it has rendered, so
    // neither the file nor the processing may alter what is saved. The null test comes first
    // because CFEqual cannot take null.
    if (!again || !CFEqual(again.get(), state.get()))
        problems.add("the restored instance saves a different state");
    return problems.result(std::to_string(wanted.size()) + " parameters restored bit for bit");
}

CheckResult factoryPresets(const CheckContext& ctx) {
    auto rig = std::make_unique<Rig>(ctx.plugin, kCheckRate, 2, kCheckBlock);
    AudioUnit au = rig->session().au();
    const auto presets = readFactoryPresets(au);
    if (presets.empty()) return {true, "no factory presets"};
    const auto params = readParameters(au);
    Problems problems;
    Random random(4);
    for (const auto& preset : presets) {
        const std::string who =
            "preset " + std::to_string(preset.number) + " \"" + preset.name + "\"";
        if (OSStatus err = selectPreset(au, preset)) {
            problems.add(who + " is refused (" + statusText(err) + ")");
            continue;
        }
        const PresetInfo present = readPresentPreset(au);
        if (present.number != preset.number || present.name != preset.name)
            problems.add(who + " is not reported as present");
        for (const auto& p : params) {
            const float v = rig->session().parameter(p.id);
            // Written as a negated in-range test so that a NaN, which fails both comparisons, is
            // reported too.
            if (!p.meter() && !(v >= p.minValue && v <= p.maxValue))
                problems.add(who + " leaves " + p.name + " outside its range");
        }
        SampleScan scan;
        for (int b = 0; b < 4; ++b) {
            rig->fillNoise(random, 0.5f, 0, kCheckBlock);
            if (OSStatus err = rig->render(kCheckBlock)) {
                problems.add(who + ": render fails (" + statusText(err) + ")");
                break;
            }
            rig->scanOutput(scan, kCheckBlock);
        }
        if (!scan.faults().empty()) problems.add(who + ": " + scan.faults());
    }
    return problems.result(std::to_string(presets.size()) + " presets applied");
}

// A mutable copy of a state dictionary with one key replaced (null removes it).
CFPtr<CFMutableDictionaryRef> withKey(CFPropertyListRef state, const char* key, CFTypeRef value) {
    // The cast is unchecked, so state must be a dictionary; malformedStates checks the type before
    // its first call. The copy is shallow: its values are shared with the original, and replacing
    // one entry leaves the original dictionary as it was.
    auto copy =
        adopt(CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(state)));
    auto k = makeCFString(key);
    if (value)
        CFDictionarySetValue(copy.get(), k.get(), value);
    else
        CFDictionaryRemoveValue(copy.get(), k.get());
    return copy;
}

CFPtr<CFNumberRef> number32(SInt32 v) {
    return adopt(CFNumberCreate(nullptr, kCFNumberSInt32Type, &v));
}

CheckResult malformedStates(const CheckContext& ctx) {
    auto rig = std::make_unique<Rig>(ctx.plugin, kCheckRate, 2, kCheckBlock);
    AudioUnit au = rig->session().au();
    const auto params = readParameters(au);
    OSStatus err = noErr;
    auto good = copyClassInfo(au, err);
    if (!good) return {false, "the state cannot be read (" + statusText(err) + ")"};
    if (CFGetTypeID(good.get()) != CFDictionaryGetTypeID())
        return {false, "the state is not a dictionary"};
    const auto before = parameterBits(rig->session(), params);
    Problems problems;

    // States that belong to no unit: refused, and the parameters stay as they were.
    AudioComponentDescription desc = ctx.plugin.desc;
    // Flips the lowest bit in each of the four bytes, so the result differs from the unit's own
    // subtype whatever that is; 0x61616161 becomes 0x60606060.
    auto otherSubtype = number32(static_cast<SInt32>(desc.componentSubType ^ 0x01010101));
    auto version1 = number32(1);
    auto empty = adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                 &kCFTypeDictionaryValueCallBacks));
    auto noManufacturer = withKey(good.get(), "manufacturer", nullptr);
    auto wrongSubtype = withKey(good.get(), "subtype", otherSubtype.get());
    auto wrongVersion = withKey(good.get(), "version", version1.get());
    struct Refused {
        const char* what;
        CFPropertyListRef state;
    };
    const Refused refused[] = {
        {"a string", CFSTR("not a state")},
        {"an empty dictionary", empty.get()},
        {"a state without manufacturer", noManufacturer.get()},
        {"a state of another subtype", wrongSubtype.get()},
        {"a state of version 1", wrongVersion.get()},
        {"a null state", nullptr},
    };
    for (const auto& r : refused) {
        if (restoreClassInfo(au, r.state) == noErr)
            problems.add(std::string(r.what) + " is accepted");
        if (parameterBits(rig->session(), params) != before)
            problems.add(std::string(r.what) + " changes parameters");
    }
    const UInt32 tooSmall = 4;
    CFPropertyListRef goodRef = good.get();
    // The value passed is the address of a reference, eight bytes on a 64-bit system, so a size of
    // 4 is too small and any error counts as a refusal.
    if (AudioUnitSetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &goodRef,
                             tooSmall) == noErr)
        problems.add("a class info of 4 bytes is accepted");

    // Damaged parameter data: any answer, but no crash and every value in range.
    Random random(13);
    // Lengths of 11 and 301 leave a remainder when divided by eight, the step used for scrambling
    // below, and four bytes of 0xFF read as a float are a NaN.
    std::vector<std::vector<UInt8>> blobs = {
        {}, {0x4F}, std::vector<UInt8>(11, 0xFF), std::vector<UInt8>(301, 0xFF)};
    for (int i = 0; i < 6; ++i) {
        std::vector<UInt8> noise(4 + random.below(400));
        for (auto& byte : noise)
            byte = static_cast<UInt8>(random.next());
        blobs.push_back(std::move(noise));
    }
    // The saved blob with its values replaced by noise, ids kept.
    auto goodData = static_cast<CFDataRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(good.get()), makeCFString("data").get()));
    // The entry may be missing or of another type, and CFGetTypeID needs a non-null reference, so
    // the pointer is tested first. The data belongs to good and is only borrowed.
    if (goodData && CFGetTypeID(goodData) == CFDataGetTypeID()) {
        std::vector<UInt8> scrambled(CFDataGetBytePtr(goodData),
                                     CFDataGetBytePtr(goodData) + CFDataGetLength(goodData));
        // Overwrites four bytes of every eight from offset 8, leaving the first eight bytes alone.
        // In a blob of 24 bytes, 8 to 11 and 16 to 19 change; the loop condition keeps the last
        // write inside a shorter tail.
        for (size_t i = 8; i + 4 <= scrambled.size(); i += 8)
            for (size_t k = 0; k < 4; ++k)
                scrambled[i + k] = static_cast<UInt8>(random.next());
        blobs.push_back(scrambled);
    }
    auto stringData = withKey(good.get(), "data", CFSTR("not data"));
    restoreClassInfo(au, stringData.get());
    // The blobs go into the same unit one after another and the values are read once at the end,
    // so a reported parameter does not tell which blob caused it.
    for (const auto& blob : blobs) {
        auto data = adopt(CFDataCreate(nullptr, blob.data(), static_cast<CFIndex>(blob.size())));
        auto damaged = withKey(good.get(), "data", data.get());
        restoreClassInfo(au, damaged.get());
    }
    for (const auto& p : params) {
        const float v = rig->session().parameter(p.id);
        if (!std::isfinite(v) || (!p.meter() && (v < p.minValue || v > p.maxValue)))
            problems.add("damaged data leaves " + p.name + " at " + numberText(v));
    }
    SampleScan scan;
    rig->fillNoise(random, 0.5f, 0, kCheckBlock);
    if (OSStatus e = rig->render(kCheckBlock))
        problems.add("render afterwards fails (" + statusText(e) + ")");
    rig->scanOutput(scan, kCheckBlock);
    if (!scan.faults().empty()) problems.add("after damaged states: " + scan.faults());
    // The extra one in the first count is the 4-byte class info, giving 7. In the second it is the
    // string in place of data: 4 fixed blobs, 6 of noise and the scrambled one make 11, and the
    // string makes 12.
    return problems.result(std::to_string(std::size(refused) + 1) + " malformed states refused, " +
                           std::to_string(blobs.size() + 1) + " damaged ones survived");
}

} // namespace

void addStateChecks(std::vector<Check>& checks) {
    checks.push_back({"state round trip", &stateRoundTrip});
    checks.push_back({"factory presets", &factoryPresets});
    checks.push_back({"malformed states", &malformedStates});
}

} // namespace quorvel
