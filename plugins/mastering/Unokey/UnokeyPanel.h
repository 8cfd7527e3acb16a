// The one-knob mastering chain's panel on a light plate: the tone knobs, PUSH and the big VOLUME,
// the shape knobs and OUTPUT, a VU meter and the POWER lamp; FOCUS FREQ, the transient times and
// AUTO -14 LUFS in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/mastering/Unokey/UnokeyIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme unokeyTheme();

// The whole panel of a Unokey unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildUnokeyPanel(AudioUnit au);

namespace unokey_art {

inline constexpr CGRect kVU{{762, 128}, {160, 114}};

// FOCUS FREQ: "%.0f Hz" below 1 kHz, "%.2f kHz" from there.
std::string frequencyText(float hz);
// The transient times: "%.1f ms" below 10 ms, "%.0f ms" up to a second, then "1 s".
std::string millisecondsText(float ms);

void drawStatic(ui::PanelController& pc);
void drawFace(ui::PanelController& pc);
void drawOverlay(ui::PanelController& pc);

} // namespace unokey_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Unokey, orv::unokeyTheme, orv::buildUnokeyPanel)
