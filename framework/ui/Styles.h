// Names of the toolkit's looks: knob bodies (Theme::knobStyle, Control::knobStyle), illuminated
// buttons (Theme::buttonStyle), and meter casings and faces (VUStyle::casing, VUStyle::face).
#pragma once

namespace orv::ui {

enum KnobStyle : int {
    kKnobRibbed = 0,      // radial body with grip ribs, dark cap
    kKnobChrome = 1,      // chrome body, pointer over the rim
    kKnobFlat = 2,        // flat-shaded body, small cap
    kKnobRibbedRing = 3,  // ribbed body with a light ring
    kKnobKnurled = 4,     // knurled edge
    kKnobSpunCap = 5,     // dark body under a spun-metal cap
    kKnobLightCap = 6,    // light body with a coloured cap
    kKnobFluted = 7,      // fluted outline
    kKnobChickenHead = 8, // pointer-shaped body
    kKnobGlowRing = 9,    // glowing ring in place of the scale
    kKnobArcBand = 10,    // value band around the body
    kKnobSkirtRing = 11,  // skirt with a ring
};

enum ButtonStyle : int {
    kButtonKeycapDot = 0,      // keycap with a lamp dot
    kButtonLampRing = 1,       // lamp ring around the cap
    kButtonLitFace = 2,        // the whole face lights
    kButtonKeycapLamp = 3,     // keycap with a lamp strip
    kButtonWideSlide = 4,      // wide slide switch
    kButtonSmallSlide = 5,     // small slide switch
    kButtonLightBezelRing = 6, // light bezel with a lamp ring
};

enum MeterCasing : int {
    kCasingDark = 0,
    kCasingChrome = 1,
    kCasingDarkSmallCorners = 2,
    kCasingGlowingPlate = 3,
    kCasingShield = 4,
};

enum MeterFace : int {
    kFaceCream = 0,
    kFaceWhite = 1,
    kFacePaleGreen = 2,
    kFaceAmber = 3, // lit warm
    kFaceBlue = 4,  // lit blue
    kFaceBlack = 5,
    kFaceRed = 6,
    kFaceNavy = 7,
};

} // namespace orv::ui
