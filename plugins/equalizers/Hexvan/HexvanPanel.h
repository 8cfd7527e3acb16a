// The six-band character equalizer's panel: the band columns of one set (HPF, LOW, LOW MID,
// HIGH MID, HIGH and AIR on a gold plate) with MODE and EDIT above them, the dynamics plate with
// the gain-reduction meter and COMP, the OUTPUT column, and ANALOG, the mid-band Q selectors and
// MIX in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/equalizers/Hexvan/HexvanIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme hexvanTheme();

// The whole panel of a Hexvan unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildHexvanPanel(AudioUnit au);

namespace hexvan_art {

// Column centres of HPF, LOW, LOW MID, HIGH MID, HIGH and AIR.
inline constexpr double COLE[6] = {74, 160, 246, 332, 418, 504};
inline constexpr CGRect kAir{{461, 82}, {86, 230}};  // the gold AIR plate
inline constexpr CGRect kDyn{{560, 56}, {290, 256}}; // the dynamics plate
inline constexpr CGRect kMeterRect{{586, 66}, {238, 150}};

// True while the band controls edit the side set: MODE "M/S" and EDIT "Side".
bool editSide(const ui::PanelController& pc);

void drawStatic(ui::PanelController& pc);
void drawDynamic(ui::PanelController& pc);

} // namespace hexvan_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Hexvan, orv::hexvanTheme, orv::buildHexvanPanel)
