// The opto tube compressor's panel on a blue brushed face: AUTO GAIN at the left, GAIN, RATIO,
// THRESHOLD and the METER selector above ATTACK, RELEASE and the ATTACK/RELEASE selector, the
// shield meter with its TUBE lamp and the PARALLEL knob at the right, ANALOG in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/compressors/Lumivo/LumivoIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme lumivoTheme();

// The whole panel of a Lumivo unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildLumivoPanel(AudioUnit au);

namespace lumivo_art {

// Panel points of the meter and the TUBE lamp.
inline constexpr CGRect kVURect{{662, 54}, {254, 164}};
inline constexpr CGPoint kLampCenter{700, 262};
inline constexpr double kLampRadius = 6;
inline constexpr int kLampColour = 0xFF3A22;

// The static layer: chrome, subtitle, drawer caption and the sidechain legend.
void drawStatic(ui::PanelController& pc);
// Every frame: header, meter and TUBE lamp.
void drawDynamic(ui::PanelController& pc);
// TUBE lamp level for a gain-reduction reading in dB (0 or negative): 0.55 at rest, full from
// 5.4 dB of reduction on (the lamp holds it to 0..1).
double tubeLampLevel(float grDb);

} // namespace lumivo_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Lumivo, orv::lumivoTheme, orv::buildLumivoPanel)
