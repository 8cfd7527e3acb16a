// The optical leveling amplifier's panel: GAIN and PEAK REDUCTION framing a central VU meter on a
// light silver plate, AUTO GAIN at the far left, the METER selector under the meter, the
// COMPRESS / LIMIT toggle and the CELL lamp at the far right; HF EMPHASIS, ANALOG and MIX in the
// drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/compressors/Cellume/CellumeIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme cellumeTheme();

// The whole panel of a Cellume unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildCellumePanel(AudioUnit au);

namespace cellume_art {

// Panel points of the meter and the CELL lamp.
inline constexpr CGRect kVURect{{428, 54}, {264, 172}};
inline constexpr CGPoint kLampCenter{878, 258};
inline constexpr double kLampRadius = 5.5;
inline constexpr int kLampColour = 0xFF3A22;

// The static layer: chrome with the drawer captions and the "MODE" legend.
void drawStatic(ui::PanelController& pc);
// Every frame: header, VU meter and CELL lamp.
void drawDynamic(ui::PanelController& pc);

} // namespace cellume_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Cellume, orv::cellumeTheme, orv::buildCellumePanel)
