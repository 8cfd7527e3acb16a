// The RMS compressor-limiter's panel: a near-black brushed face between wooden cheeks with silver
// trims, THRESHOLD, COMPRESSION and OUTPUT GAIN in a row with the BELOW / ABOVE lamps, OVEREASY,
// the METER row, AUTO GAIN and MIX below, a shield meter at the upper right; ANALOG in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/compressors/Rmsly/RmslyIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme rmslyTheme();

// The whole panel of an Rmsly unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildRmslyPanel(AudioUnit au);

namespace rmsly_art {

inline constexpr CGRect kVURect{{632, 60}, {264, 162}};
inline constexpr CGPoint kBelowLamp{140, 96};
inline constexpr CGPoint kAboveLamp{210, 96};
inline constexpr int kBelowColour = 0xFFC21F;
inline constexpr int kAboveColour = 0xFF3A22;
inline constexpr double kLampRadius = 5;
inline constexpr uint32_t kLeftCheekSeed = 0x1234567;
inline constexpr uint32_t kRightCheekSeed = 0x7654321;

// COMPRESSION's read-out: "∞ : 1" from the limiting setting on, else "%.1f : 1".
std::string formatCompression(float value);

// The static layer: chrome, trims, cheeks and legends.
void drawStatic(ui::PanelController& pc);
// Every frame: header, meter (gain-reduction scale in METER's GAIN position) and the lamps.
void drawDynamic(ui::PanelController& pc);
// A metallic trim strip filling r.
void silverTrim(CGRect r);
// A wooden side cheek filling r, its grain drawn from the seed (the same seed, the same grain).
void woodCheek(CGRect r, uint32_t seed);

} // namespace rmsly_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Rmsly, orv::rmslyTheme, orv::buildRmslyPanel)
