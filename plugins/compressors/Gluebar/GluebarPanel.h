// The stereo bus compressor's panel: RATIO and AUTO GAIN at the left, a large THRESHOLD knob, the
// meter in the centre, a large MAKEUP knob, ATTACK and RELEASE at the right; SC HPF, ANALOG and MIX
// in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "framework/ui/VUMeter.h"
#include "plugins/compressors/Gluebar/GluebarIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme gluebarTheme();

// The whole panel of a Gluebar unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildGluebarPanel(AudioUnit au);

namespace gluebar_art {

// Panel points of the meter.
inline constexpr CGRect kVURect{{428, 54}, {264, 172}};

// The static layer: the chrome with its subtitle and drawer captions.
void drawStatic(ui::PanelController& pc);
// Every frame: header and the meter.
void drawDynamic(ui::PanelController& pc);
// The meter's look for a METER position: the gain-reduction scale and caption at 0, the VU ones
// otherwise.
ui::VUStyle meterStyle(int meter);

} // namespace gluebar_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Gluebar, orv::gluebarTheme, orv::buildGluebarPanel)
