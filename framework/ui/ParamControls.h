// Panel tables read from the effect's parameter table: a control's range, caption, position
// names and double-click value, the panel's meters with their rest values and its locks come
// from the ParamDef entries, so a panel types only what is its own.
#pragma once

#include "framework/au/Types.h"
#include "framework/ui/Control.h"
#include "framework/ui/EffectPanel.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orv::ui {

// What a panel table gives a control in place of its parameter's value.
struct ControlOwn {
    std::optional<float> defaultValue; // double-click value differing from the parameter default
};

// The control `c` of a panel table (kind, parameter, centre, size and its own look, written
// with designated initialisers) completed from its parameter's entry in `params`: the range
// always; the caption when `c` has none; the position names of stepped kinds other than push
// buttons when `c` has none; the default unless `own` gives one. A taper's first and last
// values are set to the range's ends, so the control always travels the parameter's range.
Control paramControl(std::span<const ParamDef> params, Control c, ControlOwn own = {});

// Knob scale legends over the parameter's whole range in steps of `step` (scaleLabels).
std::vector<std::string> scaleLabels(const ParamDef& def, int step);

// Every meter parameter of the table with its rest value, its default.
std::vector<std::pair<uint32_t, float>> meterRests(std::span<const ParamDef> params);

// The panel lock of the unit's lock pair; none when the pair is unset.
std::vector<ControlLock> controlLocks(LockPair pair);

} // namespace orv::ui
