// A panel's control table read back from its controller, row by row against what the panel sets
// itself and, for the rest, against the parameter each control is bound to.
#pragma once

#include "framework/au/Types.h"
#include "framework/ui/Control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvtest {

// What the panel gives a control of its own; range and default come from its parameter.
struct ControlRow {
    int32_t type;
    uint32_t param;
    CGPoint center;
    double size;
    std::optional<std::string> caption; // none: the parameter's name
    std::vector<std::string> valueLabels;
    std::optional<float> doubleClick; // the panel's own double-click value
    int capColor;
    double sweep, labelSize, labelOffset;
    bool inDrawer;
    float sample; // a value and its read-out; an empty read-out: the control has none
    const char* readOut;
};

// The controls, in order, match the rows: kind, parameter, place, size, caption, labels, range,
// double-click value, a stepped control's one label per position, the further fields, the lock of
// the unit's lock pair on the locked parameter's control alone, and the read-out.
inline void expectControls(const std::vector<orv::ui::Control>& controls,
                           std::span<const orv::ParamDef> params,
                           const std::vector<ControlRow>& rows, orv::LockPair lock) {
    ASSERT_EQ(controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& r = rows[i];
        const orv::ui::Control& c = controls[i];
        const orv::ParamDef& def = params[r.param];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + def.name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.center, r.center);
        EXPECT_DOUBLE_EQ(c.size, r.size);
        EXPECT_EQ(c.label, r.caption.value_or(def.name));
        EXPECT_EQ(c.valueLabels, r.valueLabels);
        EXPECT_EQ(c.minValue, def.minValue);
        EXPECT_EQ(c.maxValue, def.maxValue);
        EXPECT_EQ(c.defaultValue, r.doubleClick.value_or(def.defaultValue));
        if (orv::ui::isStepped(c) && c.type != orv::ui::kButton) {
            EXPECT_EQ(c.valueLabels.size(), def.valueStrings.size());
        }
        EXPECT_EQ(c.capColor, r.capColor);
        EXPECT_DOUBLE_EQ(c.sweep, r.sweep);
        EXPECT_DOUBLE_EQ(c.labelSize, r.labelSize);
        EXPECT_DOUBLE_EQ(c.labelOffset, r.labelOffset);
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        EXPECT_EQ(c.lockParam, static_cast<int32_t>(r.param) == lock.locked ? lock.lock : -1);
        EXPECT_EQ(static_cast<bool>(c.formatter), *r.readOut != '\0');
        if (c.formatter) {
            EXPECT_EQ(c.formatter(r.sample), r.readOut);
        }
    }
}

} // namespace orvtest
