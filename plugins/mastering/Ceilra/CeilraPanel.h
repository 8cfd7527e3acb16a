// The density and clean limiter's panel: the density stage on a dark red plate at the left (gain
// reduction meter, link and mode, THRESHOLD, its trim and release), the clean stage on a blue
// brushed plate at the right (PUSH, CEILING, the LED meter pair and the loudness read-out),
// DENSITY MIX and AUTO -14 LUFS in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/mastering/Ceilra/CeilraIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme ceilraTheme();

// The whole panel of a Ceilra unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildCeilraPanel(AudioUnit au);

namespace ceilra_art {

inline constexpr CGRect kVU{{30, 58}, {180, 112}};
inline constexpr CGRect kMeter{{742, 62}, {60, 212}};

// THRESHOLD's read-out: the drive shown as a negative level, "0.0 dB" at the bottom.
std::string thresholdText(float value);
// The loudness read-out: "%5.1f" while the unit runs and the loudness is at least -60 LUFS.
std::string lufsText(bool active, float lufs);

void drawStatic(ui::PanelController& pc);
void drawFace(ui::PanelController& pc);
void drawOverlay(ui::PanelController& pc);

} // namespace ceilra_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Ceilra, orv::ceilraTheme, orv::buildCeilraPanel)
