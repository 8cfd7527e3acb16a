// The passive tube equalizer set's panel: one of three pages (Program EQ, Mid-Range EQ, Filter)
// chosen by PAGE, with OUTPUT, the VU meter and the POWER jewel always present, and ANALOG,
// AUTO GAIN and the meter face in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/equalizers/Valvora/ValvoraIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme valvoraTheme();

// The whole panel of a Valvora unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildValvoraPanel(AudioUnit au);

namespace valvora_art {

inline constexpr CGRect kVuRect{{626, 116}, {140, 100}};
inline constexpr CGRect kFilterVuRect{{347, 124}, {126, 90}}; // between the cut knobs

// The page shown: PAGE rounded and held to 0..2.
int page(const ui::PanelController& pc);

void drawStatic(ui::PanelController& pc);
void drawFace(ui::PanelController& pc);

} // namespace valvora_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Valvora, orv::valvoraTheme, orv::buildValvoraPanel)
