// The variable-mu limiter's panel: a shield-cased meter at the left with AUTO GAIN and the POWER
// lamp under it, the METERING and AGC selectors with their two-tone legend, INPUT GAIN, THRESHOLD,
// OUTPUT and DRY/WET, the TIME CONSTANT and AGC FILTER selectors at the right; ANALOG in the
// drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "framework/ui/VUMeter.h"
#include "plugins/compressors/Gildmu/GildmuIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string_view>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme gildmuTheme();

// The whole panel of a Gildmu unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildGildmuPanel(AudioUnit au);

namespace gildmu_art {

// Panel points of the meter and the POWER lamp.
inline constexpr CGRect kVURect{{34, 64}, {258, 176}};
inline constexpr CGPoint kPowerLamp{236, 280};
inline constexpr double kPowerLevel = 0.85; // always lit
// The script title's red, also the knobs' cap colour.
inline constexpr int kRed = 0xE8392C;

// The static layer: chrome, titles and the legend between the selectors.
void drawStatic(ui::PanelController& pc);
// Every frame: header, the meter and the POWER lamp.
void drawDynamic(ui::PanelController& pc);
// Two strings as one line centred on `point`: the first in the panel's grey, the second in red.
void twoTone(std::string_view first, std::string_view second, CGPoint point);
// The meter's look for a METERING position: gain-reduction scale and caption at 0, VU otherwise.
ui::VUStyle meterStyle(int meter);

} // namespace gildmu_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Gildmu, orv::gildmuTheme, orv::buildGildmuPanel)
