// The tube air enhancer's panel: three tubes in their bay, one per band, glowing with the band's
// DRIVE and captioned with its frequency; the SATURATION meter at the left with MIX under it, the
// three DRIVE knobs under the tubes, AUTO GAIN and the POWER lamp at the right; the band
// frequencies and the input and output levels in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/colour/Glimra/GlimraIdentity.h"

#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme glimraTheme();

// The whole panel of a Glimra unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildGlimraPanel(AudioUnit au);

namespace glimra_art {

// The meter's rectangle.
inline constexpr CGRect kVUWin{{26, 56}, {192, 124}};
// Band lines: lit once the band's DRIVE (0..10) passes 0.01, else unlit.
inline constexpr int kBandLit = 0xE2B04A;
inline constexpr int kBandUnlit = 0xBFC9B4;

// A tube's glow for a DRIVE value 0..10: 0.08 + 0.92 drive / 10.
float tubeGlow(float drive);

// The line under band b's tube: its name, two blanks and its frequency ("MID  10 kHz"), the FREQ
// value rounded and held to 0..3; lit or unlit by its DRIVE.
struct BandLine {
    std::string text;
    int colour;
};
BandLine bandLine(int band, float drive, float freq);

// The static layer: chrome, title, rule, tube bay and the DRIVE bracket.
void drawStatic(ui::PanelController& pc);
// Every frame: header, tubes with their band lines, the SATURATION meter and the POWER lamp.
void drawFace(ui::PanelController& pc);
// One tube of kind 0 in its cell, glowing at `glow` (0..1).
void drawTubeGlass(CGRect cell, int kind, float glow);

} // namespace glimra_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Glimra, orv::glimraTheme, orv::buildGlimraPanel)
