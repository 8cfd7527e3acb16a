// The punch bus compressor's panel: a VU meter at the left, the compressor and tone controls in
// the middle, OUTPUT, AUTO GAIN and ANALOG on a blue brushed section at the right, L/R LINK and
// MIX in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "framework/ui/Lamps.h"
#include "plugins/compressors/Thrusta/ThrustaIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string_view>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme thrustaTheme();

// The whole panel of a Thrusta unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildThrustaPanel(AudioUnit au);

namespace thrusta_art {

// Panel points of the meter and the gain-reduction lamp.
inline constexpr CGRect kVURect{{30, 54}, {264, 172}};
inline constexpr CGPoint kLampCenter{420, 86};
inline constexpr double kLampRadius = 4.2;
inline constexpr int kLampColour = 0xFF3A22;

// The static layer: chrome, the blue section, the section frames.
void drawStatic(ui::PanelController& pc);
// Every frame: header, VU meter and gain-reduction lamp.
void drawDynamic(ui::PanelController& pc);
// A section frame: a groove with a highlight under it and the title at the top.
void groupBox(CGRect r, std::string_view title);
using ui::reductionLampLevel;

} // namespace thrusta_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Thrusta, orv::thrustaTheme, orv::buildThrustaPanel)
