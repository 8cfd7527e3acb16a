// The tape machine panel's transport artwork: the transport window of the selected machine with
// its backlight, reels or cassette, tape path, guides, head block, stock-label display and PLAY
// lamp, and the captioned bracket the panel draws over its groups. Everything is drawn in panel
// points (y down). The panel passes cached layers for the parts that do not move while the reels
// turn; without them everything is drawn afresh.
#pragma once

#include "framework/ui/CachedLayer.h"

#include <AppKit/Geometry.h>

#include <array>
#include <cmath>
#include <string_view>

namespace orv::reelvo_art {

// The transport window and the VU meter.
inline constexpr CGRect kWin{{26, 54}, {384, 200}};
inline constexpr CGRect kVU{{432, 56}, {192, 124}};

// The colours of one reel style.
struct ReelLook {
    int flange[4]; // flange gradient at 0, 0.45, 0.7 and 1
    int holes;     // 0: a flange with three windows
    int packLight; // tape-pack gradient start
    int packDark;  // tape-pack gradient end
    int tape;      // the tape along the tape path
    bool largeHub; // false: small hub with three drive keys
};

// Studio, master.
inline constexpr std::array<ReelLook, 2> kReels = {{
    {{0xF2F3F5, 0xB9BCC2, 0xE4E6EA, 0x9A9EA5}, 0, 0x5A3A22, 0x2E1C10, 0x6B4426, false},
    {{0x6A6F78, 0x2B2E33, 0x55595F, 0x1C1E21}, 1, 0x4C4744, 0x121010, 0x6A625B, true},
}};

// Per machine (studio, master, cassette): the tape stock, the backlight colour and strength.
inline constexpr std::array<std::string_view, 3> kStock = {"UT-1562", "BL-43T", "MX-C90"};
inline constexpr std::array<int, 3> kBacklight = {0xFFA640, 0x4FB4FF, 0xC86BFF};
inline constexpr std::array<double, 3> kBacklightStrength = {0.34, 0.28, 0.24};

// Tape-pack radius of a reel holding `fraction` of the tape: 24 points empty, 62 full.
inline double reelPackRadius(double fraction) {
    return std::sqrt(576 + 3268 * fraction);
}
// The same inside the cassette: 12 points empty, 31 full.
inline double cassettePackRadius(double fraction) {
    return std::sqrt(144 + 817 * fraction);
}

// Cached pictures of one reel's parts that do not turn: its winding lines, the flange's sheen
// and its hub and rims.
struct ReelLayers {
    ui::CachedLayer windings, sheen, hub;
};

// Cached pictures of the transport window: what lies under the moving parts, what lies over
// them, and the two reels' parts (supply, take-up).
struct TransportLayers {
    ui::CachedLayer back, front;
    std::array<ReelLayers, 2> reels;
};

// Where the PLAY lamp sits: under the display on the reel machines, left of it on the cassette.
CGPoint playLampCentre(int machine);

// One studio reel: flange radius R, pack radius P, rotation in degrees.
void drawReel(CGPoint c, double R, double P, double angle, const ReelLook& look,
              ReelLayers* layers = nullptr);
// One master reel (black, spun face).
void drawMasterReel(CGPoint c, double R, double P, double angle, ReelLayers* layers = nullptr);
// One chrome guide roller.
void drawGuide(CGPoint c, double r);
// The cassette, inside the window's clip.
void drawCassette(double angleA, double angleB, double pack);
// The whole transport window; machine 0, 1 or 2.
void drawWindow(double angleA, double angleB, double pack, int machine,
                TransportLayers* layers = nullptr);
// A captioned bracket in the panel's ink.
void bracket(double x0, double x1, double y, std::string_view caption);

} // namespace orv::reelvo_art
