/*
 * Fills in panel controls, scale legends, meters and locks from the parameter table, so that
 * ranges and names are kept in one place. Parameter ids serve as indexes into that table, so its
 * order must match them.
 */
#include "framework/ui/ParamControls.h"

namespace orv::ui {

Control paramControl(std::span<const ParamDef> params, Control c, ControlOwn own) {
    // The id is not checked here: it must be below params.size().
    const ParamDef& def = params[c.paramId];
    c.minValue = def.minValue;
    c.maxValue = def.maxValue;
    c.defaultValue = own.defaultValue.value_or(def.defaultValue);
    // A taper travels the whole range: its ends are the range's, whatever the panel wrote.
    if (c.taper.size() >= 2) {
        c.taper.front() = def.minValue;
        c.taper.back() = def.maxValue;
    }
    if (c.label.empty()) c.label = def.name;
    // Runs after the caption and range are set; labels written by the panel are kept.
    if (c.valueLabels.empty() && isStepped(c) && c.type != kButton)
        c.valueLabels.assign(def.valueStrings.begin(), def.valueStrings.end());
    return c;
}

std::vector<std::string> scaleLabels(const ParamDef& def, int step) {
    return scaleLabels(static_cast<int>(def.minValue), static_cast<int>(def.maxValue), step);
}

std::vector<std::pair<uint32_t, float>> meterRests(std::span<const ParamDef> params) {
    std::vector<std::pair<uint32_t, float>> meters;
    for (std::size_t id = 0; id < params.size(); ++id)
        if (params[id].meter)
            meters.emplace_back(static_cast<uint32_t>(id), params[id].defaultValue);
    return meters;
}

std::vector<ControlLock> controlLocks(LockPair pair) {
    // A negative id on either side means that there is no lock.
    if (pair.locked < 0 || pair.lock < 0) return {};
    return {{static_cast<uint32_t>(pair.locked), pair.lock}};
}

} // namespace orv::ui
