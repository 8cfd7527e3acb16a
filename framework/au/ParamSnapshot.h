// Reading a unit's live parameter values into its plain parameter record once per render call,
// and writing its meter parameters back after the block.
#pragma once

#include "framework/au/Types.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace orv {

// An indexed (stepped) parameter's position: value + 0.5, truncated toward zero.
inline int paramIndex(float value) {
    return static_cast<int>(value + 0.5f);
}

// A parameter's default as an engine's record reads it: the value, or an indexed one's position.
template <std::size_t Count> float paramDefault(const ParamTable<Count>& table, unsigned id) {
    return table[id].defaultValue;
}
template <std::size_t Count> int paramDefaultIndex(const ParamTable<Count>& table, unsigned id) {
    return paramIndex(table[id].defaultValue);
}

// A view of a unit's parameter table and live values (AudioUnitBase::snapshot()) for
// filling its parameter record and storing its meters. No lock, no allocation: render-thread safe.
class ParamSnapshot {
public:
    ParamSnapshot(const std::vector<ParamDef>& defs, std::vector<std::atomic<float>>& values)
        : defs(defs), values(values) {}

    // The value as stored (the base keeps it inside its range).
    float value(unsigned id) const { return values[id].load(std::memory_order_relaxed); }
    // The position of an indexed parameter.
    int index(unsigned id) const { return paramIndex(value(id)); }
    // A meter reading, clamped to the meter's range and stored plainly.
    void setMeter(unsigned id, float reading) {
        const ParamDef& def = defs[id];
        values[id].store(std::clamp(reading, def.minValue, def.maxValue),
                         std::memory_order_relaxed);
    }

private:
    const std::vector<ParamDef>& defs;
    std::vector<std::atomic<float>>& values;
};

} // namespace orv
