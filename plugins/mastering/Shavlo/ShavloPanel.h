// The soft clipper's panel: a clip meter at the left, DRIVE, OUTPUT and SOFTEN in the middle, the
// LED meter pair, the clip read-out and the lamps at the right, OVERSAMPLING and CLIP GUARD in the
// drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/mastering/Shavlo/ShavloIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme shavloTheme();

// The whole panel of a Shavlo unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildShavloPanel(AudioUnit au);

namespace shavlo_art {

inline constexpr CGRect kVU{{34, 70}, {214, 140}};
inline constexpr CGRect kMeter{{672, 62}, {60, 212}};

// The clip lamp's level for a CLIP reading: full at 3 dB of clipping, dark without.
double clipLampLevel(float clipDb);

void drawStatic(ui::PanelController& pc);
void drawFace(ui::PanelController& pc);

} // namespace shavlo_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Shavlo, orv::shavloTheme, orv::buildShavloPanel)
