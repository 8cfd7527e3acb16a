// The variable-mu dynamics processor's panel: two shield-cased meters in windows at the left
// (gain reduction) and the right (output), a screwed-down centre plate with RECOVERY, OUTPUT and
// RATIO above THRESHOLD, ATTACK and ANALOG, AUTO GAIN under the left meter, the TUBE lamp under
// the right one; PEAK CREST, SOFT KNEE, REL PEAK, STEREO SENS, SC LOW CUT and MIX in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "framework/ui/VUMeter.h"
#include "plugins/compressors/Arcmu/ArcmuIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme arcmuTheme();

// The whole panel of an Arcmu unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildArcmuPanel(AudioUnit au);

namespace arcmu_art {

// Panel points of the meter windows and the centre plate.
inline constexpr CGRect kLeftWin{{28, 62}, {246, 160}};
inline constexpr CGRect kRightWin{{686, 62}, {246, 160}};
inline constexpr CGRect kCenter{{286, 74}, {388, 238}};
// AUTO GAIN and the TUBE lamp sit on this line, under the meters' centres.
inline constexpr double kUnderMetersY = 258;

// The static layer: chrome, title, centre plate and its screws.
void drawStatic(ui::PanelController& pc);
// Every frame: header, both meters, the TUBE lamp.
void drawDynamic(ui::PanelController& pc);
// The meters' look: shield casing, amber face, the gain-reduction or VU scale.
ui::VUStyle meterStyle(bool grScale, std::string caption);
// The TUBE lamp's level for ANALOG `analogPercent` and GAIN REDUCTION `grDb` (0 or negative):
// dark at ANALOG 0, brighter with more ANALOG and deeper reduction.
double tubeLampLevel(float analogPercent, float grDb);
// THRESHOLD's read-out, "%.1f dBFS".
std::string formatDbfs(float value);

} // namespace arcmu_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Arcmu, orv::arcmuTheme, orv::buildArcmuPanel)
