// The three-band mastering equalizer's panel: five columns (LOW SHELF, LOW, MID, HIGH,
// HIGH SHELF), the output section with AUTO GAIN, and RANGE in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/equalizers/Polisque/PolisqueIdentity.h"

#include <AudioToolbox/AudioToolbox.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme polisqueTheme();

// The whole panel of a Polisque unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildPolisquePanel(AudioUnit au);

namespace polisque_art {

// 24 tick labels for a frequency table: empty but at the listed steps, which show the value
// ("%g", or "%gk" of the value in kHz from 1000 Hz on).
std::vector<std::string> sparse(const float (&table)[24], std::initializer_list<int> steps);
// A GAIN knob's read-out: its value scaled to the dB RANGE gives it ("%+.1f dB").
std::string gainReadout(float value, float range);
// A frequency knob's read-out: the table's value at the step ("%g Hz", or "%g kHz").
std::string frequencyReadout(const float (&table)[24], float value);

void drawStatic(ui::PanelController& pc);
void drawFace(ui::PanelController& pc);

} // namespace polisque_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Polisque, orv::polisqueTheme, orv::buildPolisquePanel)
