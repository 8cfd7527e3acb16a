// The small effect unit behind the panel tests, built on the framework's unit base; also the
// unit of the panel test bundle.
#pragma once

#include "PassThroughUnit.h"

#include "framework/au/AudioUnitBase.h"
#include "support/FourCC.h"

#include <AudioToolbox/AudioToolbox.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace orv::ui::paneltest {

using orvtest::fourCC;

enum Param : uint32_t {
    kGain,   // -24..24, continuous
    kMode,   // 0..6, stepped
    kSwitch, // 0..1
    kFreq,   // 20..20000
    kAuto,   // lock switch of OUTPUT
    kOutput, // -12..12, held at 0 while AUTO is on
    kLevel,  // meter -60..6
    kChoice, // 0..3
    kParamCount
};

inline std::vector<orv::ParamDef> panelTestParams() {
    std::vector<orv::ParamDef> p(kParamCount);
    p[kGain] = {"GAIN", -24, 24, 0};
    p[kMode] = {"MODE", 0, 6, 3, kAudioUnitParameterUnit_Indexed};
    p[kSwitch] = {"SWITCH", 0, 1, 0, kAudioUnitParameterUnit_Boolean};
    p[kFreq] = {"FREQ", 20, 20000, 1000, kAudioUnitParameterUnit_Hertz};
    p[kAuto] = {"AUTO", 0, 1, 0, kAudioUnitParameterUnit_Boolean};
    p[kOutput] = {"OUTPUT", -12, 12, 0, kAudioUnitParameterUnit_Decibels};
    p[kLevel] = {"LEVEL", -60, 6, -20, kAudioUnitParameterUnit_Decibels};
    p[kLevel].meter = true;
    p[kChoice] = {"CHOICE", 0, 3, 0, kAudioUnitParameterUnit_Indexed};
    return p;
}

class PanelTestUnit : public test::PassThroughUnit {
public:
    static constexpr AudioUnitPropertyID kSelfProperty = 64001;

    PanelTestUnit(AudioComponentInstance ci, const AudioComponentDescription& d)
        : PassThroughUnit(ci, d,
                          {.params = panelTestParams(),
                           .presets = {{"First", {}}, {"Second", {}}},
                           .layouts = {{1, 1}, {2, 2}},
                           .lock = {.locked = kOutput, .lock = kAuto}}) {}
    unsigned customPropertySize(unsigned id) const override {
        return id == kSelfProperty ? sizeof(PanelTestUnit*) : 0;
    }
    bool customProperty(unsigned id, void* out) override {
        if (id != kSelfProperty) return false;
        PanelTestUnit* self = this;
        std::memcpy(out, &self, sizeof self);
        return true;
    }
    // Meters are written by the render thread; tests poke them here.
    void setMeter(float v) { snapshot().setMeter(kLevel, v); }
};

} // namespace orv::ui::paneltest
