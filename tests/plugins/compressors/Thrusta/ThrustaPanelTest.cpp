// Thrusta's panel on a Thrusta unit opened through the component registry: the control layout
// read back from the controller, the meter and lamp drawing, the rendered picture, the drawer,
// and mouse work on the knobs in a headless window.
#include "plugins/compressors/Thrusta/ThrustaPanel.h"
#include "plugins/compressors/Thrusta/Thrusta.h"
#include "plugins/compressors/Thrusta/ThrustaTestSignals.h"

#include "framework/au/Dispatch.h"
#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/Theme.h"
#include "framework/ui/VUMeter.h"
#include "support/FourCC.h"
#include "support/PanelHostFixture.h"
#include "support/ParameterEventLog.h"
#include "support/SineSource.h"
#include "support/UiTestSupport.h"

#include <AppKit/Canvas.h>
#include <AppKit/DrawingRecorder.h>
#include <AppKit/Event.h>
#include <AppKit/HeadlessWindow.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using orv::Thrusta;
using namespace orv::thrusta;
using orv::ui::Control;
using orv::ui::PanelController;
using orv::ui::test::describe;
using orv::ui::test::Event;
using orv::ui::test::EventLog;
using orv::ui::test::record;
namespace art = orv::thrusta_art;
using orvtest::SineSource;

namespace {

using View = ORV_Thrusta_VIEW;

using orvtest::fourCC;

AudioComponent thrustaComponent() {
    static AudioComponent component = [] {
        const orv::EffectIdentity& id = orv::thrusta::kIdentity;
        AudioComponentDescription d{kAudioUnitType_Effect, fourCC(id.subtype), fourCC("Qvrl"), 0,
                                    0};
        CFStringRef name =
            CFStringCreateWithCString(nullptr, id.displayName, kCFStringEncodingUTF8);
        AudioComponent c =
            AudioComponentRegister(&d, name, id.version, &orv::Dispatch<Thrusta>::factory);
        CFRelease(name);
        return c;
    }();
    return component;
}

// A private HOME (zoom and drawer settings), no network for the update check, a virtual clock
// and one Thrusta unit behind the Audio Unit API.
class ThrustaPanelTest : public orv::ui::test::PanelHostFixture {
protected:
    void SetUp() override {
        initialized_ = false;
        PanelHostFixture::SetUp();
        ASSERT_EQ(AudioComponentInstanceNew(thrustaComponent(), &au), noErr);
    }

    std::shared_ptr<View> makeView() {
        auto v = std::make_shared<View>();
        v->initWithAU(au);
        return v;
    }

    // Renders `seconds` of the sine through the unit in 512-frame blocks.
    void render(SineSource& sine, double seconds) {
        if (!initialized_) {
            AURenderCallbackStruct cb{&SineSource::pull, &sine};
            ASSERT_EQ(AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback,
                                           kAudioUnitScope_Input, 0, &cb, sizeof cb),
                      noErr);
            ASSERT_EQ(AudioUnitInitialize(au), noErr);
            initialized_ = true;
        }
        constexpr UInt32 kFrames = 512;
        std::vector<float> left(kFrames), right(kFrames);
        const long blocks = std::lround(seconds * sine.rate / kFrames);
        for (long b = 0; b < blocks; ++b)
            ASSERT_NO_FATAL_FAILURE(renderBlock(kFrames, left.data(), right.data()));
    }

    // Lets time pass, so that the next press is a new click.
    void pause() { clock->advance(1); }

private:
    bool initialized_ = false;
};

void expectSameDrawing(const std::vector<plat::DrawOp>& got,
                       const std::vector<plat::DrawOp>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("drawing operation " + std::to_string(i));
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].bounds, want[i].bounds);
        EXPECT_EQ(got[i].color, want[i].color);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].point, want[i].point);
        EXPECT_EQ(got[i].path.lineWidth, want[i].path.lineWidth);
        ASSERT_EQ(got[i].stops.size(), want[i].stops.size());
        for (std::size_t s = 0; s < got[i].stops.size(); ++s)
            EXPECT_EQ(got[i].stops[s].color, want[i].stops[s].color);
    }
}

// What the dynamic layer must show for a VU reading and a gain-reduction reading: the header,
// the meter in the panel's style, the lamp at 1/8 of the reduction in dB, within 0..1.
std::vector<plat::DrawOp> expectedDynamic(const PanelController& pc, float vu, double lampLevel) {
    return record([&] {
        orv::ui::rack::drawHeaderDynamic(pc);
        orv::ui::VUStyle style;
        style.casing = 4;
        style.face = 3;
        style.grScale = false;
        style.title = "THRUSTA";
        style.titleFont = "Futura-Bold";
        style.titleSize = 15;
        style.titleKern = 3;
        style.caption = "VU";
        style.boxed = false;
        style.needle = -1;
        style.needleBase = -1;
        orv::ui::drawVU(CGRectMake(30, 54, 264, 172), vu, style);
        orv::ui::drawLed({420, 86}, lampLevel, 0xFF3A22, {}, 4.2);
    });
}

// --- Layout -------------------------------------------------------------------------------------

// What the panel table gives a control of its own; the rest comes from the parameter table.
struct ControlRow {
    int32_t type;
    uint32_t param;
    CGPoint center;
    double size;
    const char* caption;                  // null: the parameter's name
    std::vector<std::string> valueLabels; // the panel's position names or scale legends
    std::optional<float> doubleClick;     // the panel's own double-click value
    double sweep, labelSize, labelOffset;
    int capColor, knobColor2;
    bool inDrawer;
    // The read-out for a sample value; empty: the control has none.
    float sample;
    const char* readOut;
};

// Every control agrees with its parameter: the same range, the parameter's default unless the
// panel has its own, a stepped control one position name per position, and the lock of the
// unit's lock pair on the locked parameter's control.
void expectControlMatchesItsParameter(const Control& c, const ControlRow& r) {
    const orv::ParamDef& def = kParams[c.paramId];
    EXPECT_EQ(c.minValue, def.minValue);
    EXPECT_EQ(c.maxValue, def.maxValue);
    EXPECT_EQ(c.defaultValue, r.doubleClick.value_or(def.defaultValue));
    EXPECT_EQ(c.label, r.caption ? r.caption : def.name);
    if (orv::ui::isStepped(c) && c.type != orv::ui::kButton) {
        EXPECT_EQ(c.valueLabels.size(), def.valueStrings.size());
        EXPECT_EQ(c.valueLabels.size(), static_cast<std::size_t>(def.maxValue - def.minValue + 1));
    } else if (!c.valueLabels.empty()) {
        // Scale legends run over the whole range.
        EXPECT_EQ(std::stof(c.valueLabels.front()), def.minValue);
        EXPECT_EQ(std::stof(c.valueLabels.back()), def.maxValue);
    }
    EXPECT_EQ(c.lockParam, c.paramId == static_cast<uint32_t>(kLock.locked) ? kLock.lock : -1);
}

TEST_F(ThrustaPanelTest, ControlsMetersAndThemeAreThoseOfThePanelTables) {
    auto view = makeView();
    PanelController& pc = *view->controller();

    // clang-format off
    const std::vector<ControlRow> rows = {
        // kind, parameter, centre, size, own caption, own labels or legends, own double-click,
        // sweep, labelSize, labelOffset, capColor, knobColor2, inDrawer, read-out
        {0, kThreshold, {372, 134}, 36, nullptr, {"-40", "-32", "-24", "-16", "-8", "0"}, {},
         0, 10, 0, 0xFF3B2A, -1, false, 0, "0.0 dB"},
        {1, kAttack, {470, 130}, 19, "ATTACK ms", {".03", ".1", ".3", "1", "3", "10", "30"}, {},
         125, 9, 0, -1, -1, false, 0, ""},
        {1, kRatio, {558, 130}, 19, nullptr, {"1.5", "2", "3", "4", "6", "10", "\u221E"}, {},
         125, 9, 0, -1, -1, false, 0, ""},
        {1, kRelease, {646, 130}, 19, "RELEASE s", {".05", ".1", ".2", ".5", "1", "2"}, {},
         120, 9, 0, -1, -1, false, 0, ""},
        {5, kKnee, {392, 268}, 0.95, nullptr, {"HARD", "MED", "SOFT"}, {},
         0, 0, 0, -1, -1, false, 0, ""},
        {5, kThrust, {528, 268}, 0.95, nullptr, {"NORM", "MED", "LOUD"}, {},
         0, 0, 0, -1, -1, false, 0, ""},
        {5, kType, {648, 268}, 0.95, nullptr, {"NEW", "OLD"}, {},
         0, 0, 0, -1, -1, false, 0, ""},
        {1, kMeter, {162, 282}, 14, nullptr, {"GR", "+4", "+10"}, {},
         50, 8.5, 27, -1, -1, false, 0, ""},
        {0, kOutput, {830, 168}, 46, nullptr, {"-24", "-16", "-8", "0", "8", "16", "24"}, {},
         0, 12, 0, -1, 0xC8281E, false, 0, "+0.0 dB"},
        // A double-click turns AUTO GAIN off, though the parameter's default is on.
        {3, kAutoGain, {778, 268}, 0.85, nullptr, {}, 0.0f,
         0, 0, 0, -1, -1, false, 0, ""},
        {0, kAnalog, {886, 264}, 15, nullptr, {}, {},
         0, 8.5, 0, -1, -1, false, 42.6f, "43 %"},
        {0, kLink, {430, 388}, 24, nullptr, {}, {},
         0, 9, 0, -1, -1, true, 42.6f, "43 %"},
        {0, kMix, {630, 388}, 24, nullptr, {}, {},
         0, 9, 0, -1, -1, true, 42.6f, "43 %"},
    };
    // clang-format on
    ASSERT_EQ(pc.controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& r = rows[i];
        const Control& c = pc.controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + kParams[r.param].name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.center, r.center);
        EXPECT_DOUBLE_EQ(c.size, r.size);
        EXPECT_EQ(c.valueLabels, r.valueLabels);
        expectControlMatchesItsParameter(c, r);
        EXPECT_DOUBLE_EQ(c.sweep, r.sweep);
        EXPECT_DOUBLE_EQ(c.labelSize, r.labelSize);
        EXPECT_DOUBLE_EQ(c.labelOffset, r.labelOffset);
        EXPECT_EQ(c.capColor, r.capColor);
        EXPECT_EQ(c.knobColor2, r.knobColor2);
        EXPECT_EQ(c.knobColor, -1);
        EXPECT_EQ(c.knobStyle, -1);
        EXPECT_DOUBLE_EQ(c.spacing, 1);
        EXPECT_FALSE(c.bipolar);
        EXPECT_TRUE(c.taper.empty());
        EXPECT_FALSE(c.visible);
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        EXPECT_EQ(static_cast<bool>(c.formatter), *r.readOut != '\0');
        if (c.formatter) {
            EXPECT_EQ(c.formatter(r.sample), r.readOut);
        }
    }
    // The threshold read-out never shows a plus sign, the output read-out always does.
    EXPECT_EQ(pc.controls[0].formatter(-16), "-16.0 dB");
    EXPECT_EQ(pc.controls[8].formatter(-2.36f), "-2.4 dB");
    EXPECT_EQ(pc.controls[8].formatter(3), "+3.0 dB");

    // Every meter of the table, resting at its default.
    const std::vector<std::pair<uint32_t, float>> meters = {
        {kVu, kParams[kVu].defaultValue},
        {kGainReduction, kParams[kGainReduction].defaultValue},
        {kAutoMakeup, kParams[kAutoMakeup].defaultValue}};
    EXPECT_EQ(pc.meters, meters);
    EXPECT_EQ(pc.panelKey, "thrusta");
    EXPECT_EQ(pc.size, (CGSize{960, 330}));
    EXPECT_DOUBLE_EQ(pc.drawerHeight, 132);
    EXPECT_TRUE(pc.staticHook);
    EXPECT_TRUE(pc.dynamicHook);
    EXPECT_FALSE(pc.overlayHook);
    EXPECT_FALSE(pc.pollHook);
    EXPECT_EQ(pc.hotSpots.size(), 5u);
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 960, 330));

    // The first poll has brought the unit's values.
    EXPECT_EQ(pc.controls[0].value, -16);
    EXPECT_EQ(pc.controls[9].value, 1) << "AUTO GAIN is on by default";

    const orv::ui::Theme& t = orv::ui::theme();
    EXPECT_EQ(t.silk, 0xEDEFF2);
    EXPECT_EQ(t.accent, 0x6FB6FF);
    EXPECT_EQ(t.led, 0xFF5A2A);
    EXPECT_EQ(t.pointer, 0xF4F1EA);
    EXPECT_EQ(t.buttonTop, 0x3A3C41);
    EXPECT_EQ(t.buttonBottom, 0x141518);
    EXPECT_EQ(t.cellLabel, 0xE8EAEE);
    EXPECT_EQ(t.knobStyle, 5);
    EXPECT_EQ(t.fontName, "AvenirNext-Medium");
    EXPECT_EQ(t.boldFontName, "AvenirNext-DemiBold");
    EXPECT_EQ(t.tick, 0xD8DCE0);
    EXPECT_EQ(t.minorTicks, 4);
    EXPECT_EQ(t.buttonStyle, 1);
    EXPECT_EQ(t.arcColor, -1);
    EXPECT_TRUE(t.ledGlow);
}

// --- Meter and lamp ----------------------------------------------------------------------------

TEST(ThrustaReductionLamp, LevelIsAnEighthOfTheReductionWithinTheLampRange) {
    const struct {
        float gr;
        double level;
    } cases[] = {
        {0, 0},
        {-2, 0.25},
        {-4, 0.5},
        {-8, 1},
        {-20, 1}, // the meter reaches -40 dB: the level stays at the lamp's full brightness
        {-40, 1},
        {0.5f, 0}, // no negative brightness
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::infinity(), 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(art::reductionLampLevel(c.gr), c.level) << "reduction " << c.gr;
}

TEST_F(ThrustaPanelTest, DynamicLayerShowsTheVUReadingAndTheReductionLamp) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    const struct {
        float vu, gr;
        double lamp;
    } cases[] = {{-20, 0, 0}, {0, -4, 0.5}, {-6.5f, -8, 1}, {3, -30, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("VU " + std::to_string(c.vu) + " reduction " + std::to_string(c.gr));
        pc.meters = {{13, c.vu}, {14, c.gr}, {15, 0}};
        expectSameDrawing(record([&] { pc.dynamicHook(pc); }), expectedDynamic(pc, c.vu, c.lamp));
    }
}

// The needle follows the unit's VU parameter in every METER position: at GR it rests at 0 dB
// and dips with reduction; at +4 and +10 it reads 0 dB for a sine at -18 and -8 dBFS RMS.
TEST_F(ThrustaPanelTest, MeterModesDriveTheNeedleFromTheUnitsReadings) {
    const struct {
        const char* what;
        float meter, threshold;
        double rmsDb;
        double vuLow, vuHigh; // expected needle reading
        bool lampLit;
    } cases[] = {
        {"GR at rest", 0, 0, -18, -0.3, 0.3, false},
        {"GR dipping", 0, -40, -6, -20, -10, true},
        {"+4", 1, 0, -18, -0.5, 0.5, false},
        {"+10", 2, 0, -8, -0.5, 0.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        setParameter(Thrusta::kMeter, c.meter);
        setParameter(Thrusta::kThreshold, c.threshold);
        setParameter(Thrusta::kAutoGain, 0);
        setParameter(Thrusta::kAnalog, 0);
        SineSource sine{thrustatest::dbToAmp(c.rmsDb) * std::sqrt(2.0), 1000, 44100};
        render(sine, 1.5);
        auto view = makeView();
        PanelController& pc = *view->controller();

        const float vu = parameter(Thrusta::kVu);
        const float gr = parameter(Thrusta::kGainReduction);
        EXPECT_GE(vu, c.vuLow);
        EXPECT_LE(vu, c.vuHigh);
        EXPECT_EQ(art::reductionLampLevel(gr) == 1, c.lampLit) << "reduction " << gr;
        expectSameDrawing(record([&] { pc.dynamicHook(pc); }),
                          expectedDynamic(pc, vu, art::reductionLampLevel(gr)));
    }
}

// --- Mouse ----------------------------------------------------------------------------------

// One gesture on one parameter: begin, at least one value, end, nothing else.
void expectOneGesture(const std::vector<Event>& events, uint32_t param) {
    SCOPED_TRACE("heard: " + describe(events));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().type, kAudioUnitEvent_BeginParameterChangeGesture);
    EXPECT_EQ(events.back().type, kAudioUnitEvent_EndParameterChangeGesture);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].param, param) << "event " << i;
        if (i > 0 && i + 1 < events.size()) {
            EXPECT_EQ(events[i].type, kAudioUnitEvent_ParameterValueChange) << "event " << i;
        }
    }
}

// 180 points of travel cover THRESHOLD's whole range (-40..0), 1600 with Shift; the default
// -16 sits at 0.6 of the travel.
TEST_F(ThrustaPanelTest, DragOnThresholdMovesTheParameterInsideOneGesture) {
    const struct {
        double up;
        unsigned modifiers;
        float expected;
    } cases[] = {
        {36, 0, -16 + 40 * 36 / 180.0f},
        {160, plat::kEventModifierFlagShift, -16 + 40 * 160 / 1600.0f},
        {-200, 0, -40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("drag up " + std::to_string(c.up) + (c.modifiers ? " with Shift" : ""));
        TearDown();
        SetUp();
        auto view = makeView();
        plat::HeadlessWindow window(view, 1);
        EventLog log(au);

        const CGPoint knob{372, 134};
        window.mouseDown(knob, c.modifiers);
        for (int step = 1; step <= 4; ++step) {
            window.mouseDragged({knob.x + step, knob.y - c.up * step / 4}, c.modifiers);
            EXPECT_EQ(log.events.back().type == kAudioUnitEvent_EndParameterChangeGesture, false)
                << "the gesture stays open while the button is held";
        }
        window.mouseUp({knob.x + 4, knob.y - c.up}, c.modifiers);

        expectOneGesture(log.events, Thrusta::kThreshold);
        EXPECT_NEAR(parameter(Thrusta::kThreshold), c.expected, 1e-4);
        EXPECT_NEAR(view->controller()->controls[0].value, c.expected, 1e-4);
    }
}

TEST_F(ThrustaPanelTest, OutputIsLockedWhileAutoGainIsOn) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    plat::HeadlessWindow window(view, 1);
    EventLog log(au);
    const CGPoint output{830, 168};
    const Control& outputKnob = pc.controls[8];

    // AUTO GAIN is on by default: OUTPUT is shaded and ignores presses, drags and the wheel.
    EXPECT_TRUE(pc.isLocked(outputKnob));
    window.mouseDown(output);
    window.mouseDragged({output.x, output.y - 60});
    window.mouseUp({output.x, output.y - 60});
    window.scrollWheel(output, 3);
    EXPECT_TRUE(log.events.empty()) << describe(log.events);
    EXPECT_EQ(parameter(Thrusta::kOutput), 0);
    const auto shade = [&] {
        int n = 0;
        for (const plat::DrawOp& op : record([&] { pc.draw(); }))
            if (op.kind == plat::DrawOp::Kind::Fill && op.color == plat::Color::black(0.5) &&
                op.bounds == CGRectMake(830 - 49, 168 - 49, 98, 98))
                ++n;
        return n;
    };
    EXPECT_EQ(shade(), 1);

    // A click on AUTO GAIN switches it off in one gesture and frees OUTPUT.
    pause();
    window.click({778, 268});
    expectOneGesture(log.events, Thrusta::kAutoGain);
    EXPECT_EQ(parameter(Thrusta::kAutoGain), 0);
    EXPECT_FALSE(pc.isLocked(outputKnob));
    EXPECT_EQ(shade(), 0);

    log.events.clear();
    pause();
    window.mouseDown(output);
    window.mouseDragged({output.x, output.y - 45});
    window.mouseUp({output.x, output.y - 45});
    expectOneGesture(log.events, Thrusta::kOutput);
    EXPECT_NEAR(parameter(Thrusta::kOutput), 48 * 45 / 180.0, 1e-4);
}

// L/R LINK and MIX live in the drawer: unreachable while it is closed; with it open they take
// the mouse and their captions are printed under them on the drawer plate.
TEST_F(ThrustaPanelTest, DrawerControlsAndCaptionsOnlyWithTheDrawerOpen) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    const auto captions = [&] {
        std::vector<std::pair<std::string, CGPoint>> found;
        for (const plat::DrawOp& op : record([&] { pc.staticHook(pc); }))
            if (op.kind == plat::DrawOp::Kind::Text &&
                (op.text.rfind("stereo link", 0) == 0 || op.text.rfind("parallel blend", 0) == 0))
                found.push_back({op.text,
                                 {op.point.x + op.size.width / 2 - op.kern / 2,
                                  op.point.y + op.size.height / 2}});
        return found;
    };

    ASSERT_FALSE(pc.drawerOpen);
    EXPECT_EQ(pc.hit({430, 388}), -1);
    EXPECT_EQ(pc.hit({630, 388}), -1);
    EXPECT_TRUE(captions().empty());

    pc.toggleDrawer();
    EXPECT_EQ(view->frame().size, (CGSize{960, 462}));
    EXPECT_EQ(pc.hit({430, 388}), 11);
    EXPECT_EQ(pc.hit({630, 400}), 12);
    const auto shown = captions();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "stereo link: 0 % independent \u2026 100 % linked");
    EXPECT_NEAR(shown[0].second.x, 430, 1e-6);
    EXPECT_NEAR(shown[0].second.y, 330 + 118, 1e-6);
    EXPECT_EQ(shown[1].first, "parallel blend with the dry signal");
    EXPECT_NEAR(shown[1].second.x, 630, 1e-6);
}

// --- Rendered picture ---------------------------------------------------------------------------

struct Rgb {
    double r, g, b;
};

Rgb channels(int c) {
    return {double((c >> 16) & 0xFF), double((c >> 8) & 0xFF), double(c & 0xFF)};
}

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A brushed plate at p without its fine lines: the top/mid/bottom gradient from the top edge to
// the bottom edge under the white sheen (alpha 0, 0.06, 0, 0.035, 0 times the strength at 0,
// 0.3, 0.5, 0.78 and 1 of the width).
Rgb plateColour(int top, int mid, int bottom, double strength, CGRect rect, CGPoint p) {
    const double t = (p.y - rect.origin.y) / rect.size.height;
    const Rgb base = t < 0.5 ? mix(channels(top), channels(mid), t / 0.5)
                             : mix(channels(mid), channels(bottom), (t - 0.5) / 0.5);
    const double x = (p.x - rect.origin.x) / rect.size.width;
    const double stops[][2] = {{0, 0}, {0.3, 0.06}, {0.5, 0}, {0.78, 0.035}, {1, 0}};
    double alpha = 0;
    for (int i = 0; i < 4; ++i)
        if (x >= stops[i][0] && x <= stops[i + 1][0])
            alpha = stops[i][1] + (stops[i + 1][1] - stops[i][1]) * (x - stops[i][0]) /
                                      (stops[i + 1][0] - stops[i][0]);
    return mix(base, {255, 255, 255}, alpha * strength);
}

// The lamp's centre: its colour mixed 60 % toward white when fully lit, 78 % toward black when
// dark.
Rgb lampCentre(bool lit) {
    const Rgb k = channels(0xFF3A22);
    return lit ? mix(k, {255, 255, 255}, 0.6) : mix(k, {0, 0, 0}, 0.78);
}

struct Probe {
    const char* what;
    CGPoint p;
    Rgb expected;
    double below, above; // allowed deviation of each channel downward and upward
};

void expectProbes(const plat::Bitmap& bitmap, const std::vector<Probe>& probes) {
    for (const Probe& probe : probes) {
        const uint32_t argb =
            bitmap.argbAt(static_cast<int>(probe.p.x), static_cast<int>(probe.p.y));
        const double got[] = {double((argb >> 16) & 0xFF), double((argb >> 8) & 0xFF),
                              double(argb & 0xFF)};
        const double want[] = {probe.expected.r, probe.expected.g, probe.expected.b};
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_GE(got[ch], want[ch] - probe.below) << probe.what << ", channel " << ch;
            EXPECT_LE(got[ch], want[ch] + probe.above) << probe.what << ", channel " << ch;
        }
    }
}

TEST_F(ThrustaPanelTest, RenderedPanelHasItsColoursAtProbePoints) {
    auto view = makeView();
    plat::HeadlessWindow window(view, 1);
    const CGRect face = CGRectMake(13, 49, 934, 268);
    const CGRect blue = CGRectMake(712, 49, 235, 268);
    // The fine brushed lines lighten a pixel row by up to about 15 and darken it by a few.
    const double lines = 16;

    view->controller()->meters[1].second = 0; // no reduction: the lamp is dark
    const plat::Bitmap dark = window.render();
    view->controller()->meters[1].second = -12;
    const plat::Bitmap lit = window.render();
    const char* tmp = std::getenv("ORV_TEST_TMP");
    if (tmp) lit.writePNG((std::filesystem::path(tmp) / "thrusta-panel.png").string());
    ASSERT_EQ(lit.pixelWidth(), 960);
    ASSERT_EQ(lit.pixelHeight(), 330);

    expectProbes(dark, {
                           {"header strip",
                            {250, 10},
                            mix(channels(0x222326), channels(0x121315), 10.5 / 36),
                            3,
                            3},
                           {"face plate",
                            {304, 300},
                            plateColour(0x35373B, 0x2B2D30, 0x232528, 0.9, face, {304, 300}),
                            4,
                            lines},
                           {"blue section",
                            {930, 120},
                            plateColour(0x2A62B8, 0x1F4E97, 0x173C78, 0.8, blue, {930, 120}),
                            4,
                            lines},
                           {"blue section, low",
                            {740, 300},
                            plateColour(0x2A62B8, 0x1F4E97, 0x173C78, 0.8, blue, {740, 300}),
                            4,
                            lines},
                           {"dark reduction lamp", {420, 86}, lampCentre(false), 10, 10},
                       });
    expectProbes(lit, {{"lit reduction lamp", {420, 86}, lampCentre(true), 30, 10}});

    // The shade strip darkens the section's left edge.
    const auto green = [&](CGPoint p) { return (dark.argbAt(int(p.x), int(p.y)) >> 8) & 0xFF; };
    EXPECT_LT(green({712, 150}) + 20, green({740, 150}));
}

} // namespace
