// The FET peak limiter's panel: AUTO GAIN, the INPUT and OUTPUT knobs, ATTACK over RELEASE, the
// vertical RATIO row with its ALL lamp and the shield meter with the METER knob on a near-black
// brushed face; ANALOG and MIX in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/compressors/Pinchar/PincharIdentity.h"

#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme pincharTheme();

// The whole panel of a Pinchar unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildPincharPanel(AudioUnit au);

namespace pinchar_art {

inline constexpr CGRect kVURect{{642, 54}, {264, 172}};
inline constexpr CGPoint kAllLamp{575, 290};
inline constexpr double kAllLampRadius = 4.5;
inline constexpr int kAllLampColour = 0xFF3A22;

// ATTACK's read-out: the time constant in µs ("800 µs" at 1, "20 µs" at 7).
std::string formatAttack(float value);
// RELEASE's read-out: the 90 % time in ms below one second, else in seconds ("50 ms", "1.10 s").
std::string formatRelease(float value);

// The static layer: chrome with the subtitle and the drawer captions.
void drawStatic(ui::PanelController& pc);
// Every frame: header, VU meter and the ALL lamp.
void drawDynamic(ui::PanelController& pc);

} // namespace pinchar_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Pinchar, orv::pincharTheme, orv::buildPincharPanel)
