// Stand-ins for the suite's effects, registered in this process under their real subtypes and
// product names, carrying the factory presets, parameter names and value strings the chain
// presets use. GLIMRA's AUTO GAIN here has no value strings, and REELVO can be made to refuse to
// open.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "framework/au/Dispatch.h"
#include "rack/ChainPresets.h"

#include <atomic>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace racktest {

// A preset lists its values in the order of params. REELVO's {6, 1, 0} means REC LEVEL 6, SPEED
// index 1, which is "15 ips", and AUTO GAIN index 0, "Off".
struct NamedDef {
    std::vector<orv::ParamDef> params;
    std::vector<orv::PresetDef> presets;
};

inline orv::ParamDef number(const char* name, float lo, float hi, float def = 0) {
    return {.name = name, .minValue = lo, .maxValue = hi, .defaultValue = def};
}
// The parameter's value is an index into the strings, so three strings give the range 0 to 2.
// Braced initialisers are evaluated in order, so the size is read before the vector is moved away;
// valueStrings has to stay after maxValue.
inline orv::ParamDef strings(const char* name, std::vector<const char*> values, float def = 0) {
    return {.name = name,
            .minValue = 0,
            .maxValue = float(values.size() - 1),
            .defaultValue = def,
            .unit = kAudioUnitParameterUnit_Indexed,
            .valueStrings = std::move(values)};
}
inline orv::ParamDef autoGain(float def) {
    return strings("AUTO GAIN", {"Off", "On"}, def);
}

inline const std::map<std::string, NamedDef>& namedDefs() {
    // Built on first use and constant afterwards. Defaults and preset values differ on purpose in
    // places, so a test can tell which one a module ended up with: REC LEVEL is 4.7 by default and
    // 6 in its preset.
    static const std::map<std::string, NamedDef> defs = {
        {"REELVO",
         {{number("REC LEVEL", 0, 10, 4.7f), strings("SPEED", {"7.5 ips", "15 ips", "30 ips"}, 2),
           autoGain(0)},
          {{"Bass Thump", {6, 1, 0}}}}},
        {"CELLUME",
         {{number("PEAK REDUCTION", 0, 100, 40), autoGain(1), strings("DUP", {"A", "B", "A"})},
          {{"Bass Leveler", {55, 0}}, {"Smooth Vocal", {45, 0}}}}},
        {"POLISQUE",
         {{number("LOW SHELF", -12, 12), strings("HIGH Q", {"1", "2", "3", "4", "5"}, 1),
           autoGain(0)},
          {{"Master Polish", {1, 1, 0}}}}},
        {"ARCMU", {{number("THRESHOLD", -40, 0, -24), autoGain(1)}, {{"Clean Master", {-20, 1}}}}},
        {"CEILRA",
         {{number("PUSH", 0, 15), number("CEILING", -3, 0, -0.1f)},
          {{"Clean Master", {4, -0.1f}}}}},
        {"HEXVAN", {{autoGain(1)}, {{"Vocal Presence", {0}}}}},
        {"PINCHAR", {{autoGain(1)}, {{"Vocal Grab", {0}}}}},
        {"GLIMRA", {{number("AUTO GAIN", 0, 1)}, {{"Vocal Presence", {1}}}}},
        {"ECHOVAN", {{number("MIX", 0, 100, 35), autoGain(0)}, {{"Vocal Throw", {30, 1}}}}},
        {"PLATURA", {{number("MIX", 0, 100, 30), autoGain(0)}, {{"Vocal Plate", {25, 1}}}}},
    };
    return defs;
}

// Gives an empty string for a subtype with no row, which the at() in describe turns into an
// exception.
inline std::string productOf(OSType subtype) {
    for (const orv::rack::ModuleId& row : orv::rack::moduleIds())
        if (row.subtype == subtype) return row.name;
    return {};
}

class NamedModule : public orv::AudioUnitBase {
public:
    // The count goes up only once the base is built. If describe throws, neither this body nor the
    // destructor runs, so live stays balanced.
    NamedModule(AudioComponentInstance ci, const AudioComponentDescription& d)
        : AudioUnitBase(ci, d, describe(d)) {
        ++live;
    }
    ~NamedModule() override { --live; }
    void prepare(double, unsigned, unsigned) override {}
    void reset() override {}
    void process(const float* const* in, float* const* out, unsigned chans,
                 unsigned frames) override {
        // Input and output may be the same buffer, in which case there is nothing to copy and
        // memcpy must not be called on overlapping memory.
        for (unsigned c = 0; c < chans; ++c)
            if (out[c] != in[c]) std::memcpy(out[c], in[c], frames * sizeof(float));
    }

    // Shared by all instances in the process, so tests read it to see how many modules are open at
    // that moment.
    static inline std::atomic<int> live{0};
    static inline std::atomic<bool> refuseReelvo{false};

private:
    // Static because it runs to produce an argument for the base constructor, before the object
    // exists.
    static orv::UnitDescription describe(const AudioComponentDescription& d) {
        const std::string name = productOf(d.componentSubType);
        // The flag is read at each construction, so it affects just the modules opened while it is
        // set.
        if (name == "REELVO" && refuseReelvo.load()) throw std::runtime_error("refused");
        const NamedDef& def = namedDefs().at(name);
        return {.params = def.params, .presets = def.presets, .layouts = {{1, 1}, {2, 2}}};
    }
};

inline void registerNamedModules() {
    // The test fixture calls this before each test, but the registry keeps its entries for the
    // whole process, so the work is done once.
    static const bool done = [] {
        for (const auto& [name, def] : namedDefs()) {
            // Each key of namedDefs must be a name findModuleId knows, because its result is
            // dereferenced without a check.
            const AudioComponentDescription d{kAudioUnitType_Effect,
                                              orv::rack::findModuleId(name.c_str())->subtype,
                                              0x5176726c, 0, 0};
            const std::string full = "QUORVEL REVUZ: " + name;
            CFStringRef n = CFStringCreateWithCString(nullptr, full.c_str(), kCFStringEncodingUTF8);
            AudioComponentRegister(&d, n, 1, &orv::Dispatch<NamedModule>::factory);
            CFRelease(n);
        }
        return true;
    }();
    (void)done;
}

} // namespace racktest
