// What every effect panel of the suite is made of, so that a plug-in's panel source holds only
// its own tables and artwork: the view class that installs the plug-in's theme and builds its
// controller, the panel recipe (key, meters, hooks, controls, lock pairs) that a builder turns
// into a controller on the shared chrome, and small helpers for control tables.
//
// A plug-in's panel, in outline (controls through ui::paramControl, ParamControls.h):
//
//   std::unique_ptr<PanelController> buildFooPanel(AudioUnit au) {
//       std::vector<Control> controls = {
//           paramControl(foo::kParams, {.type = kKnob, .paramId = foo::kGain,
//                                       .center = {372, 134}, .size = 36,
//                                       .formatter = formatSignedDb}),
//           ...};
//       return buildPanel(au, {.key = foo::kIdentity.panelKey,
//                              .meters = meterRests(foo::kParams), .staticHook = drawStatic,
//                              .dynamicHook = drawDynamic, .controls = std::move(controls),
//                              .locks = controlLocks(foo::kLock)});
//   }
//   ORV_EFFECT_PANEL_VIEW(Foo, fooTheme, buildFooPanel)   // in FooPanel.h
//
// and the bundle source is one ORV_EFFECT_BUNDLE line (EffectBundle.h).
#pragma once

#include "framework/ui/Control.h"
#include "framework/ui/PanelController.h"
#include "framework/ui/PanelView.h"
#include "framework/ui/Theme.h"

#include <AudioToolbox/AudioToolbox.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv::ui {

// Height of every effect panel without its drawer.
inline constexpr double kEffectPanelHeight = 330;

// A control that is drawn locked and ignores the mouse while another parameter is on.
struct ControlLock {
    uint32_t param; // every control bound to this parameter ...
    int lockParam;  // ... is disabled while this one is at least 0.5
};

// Everything a plug-in adds to the shared panel frame.
struct PanelRecipe {
    const char* key = "";                           // settings key of the panel ("thrusta")
    std::vector<std::pair<uint32_t, float>> meters; // meter parameters with their rest values
    std::function<void(PanelController&)> staticHook;
    std::function<void(PanelController&)> dynamicHook;
    std::vector<Control> controls; // drawing and hit-testing order
    std::vector<ControlLock> locks;
    std::function<bool(PanelController&)> pollHook{}; // end of each poll; true asks for a redraw
};

// A 960-point panel of the effect height on the unit (rack::makePanel) with the recipe's
// meters, hooks and controls; the locks are given after all controls exist.
std::unique_ptr<PanelController> buildPanel(AudioUnit au, PanelRecipe recipe);

// A control with the columns every panel's control table gives (kind, parameter, centre, size,
// caption, value labels, range and default); every other field keeps its default.
Control makeControl(int32_t type, uint32_t paramId, CGPoint center, double size, std::string label,
                    std::vector<std::string> valueLabels, float minValue, float maxValue,
                    float defaultValue);

// Gives every control bound to `param` the lock parameter.
void lockControls(PanelController& pc, uint32_t param, int lockParam);

// Knob scale legends: the integers from `from` to `to` in steps of `step`, printed with "%d".
std::vector<std::string> scaleLabels(int from, int to, int step);

// The read-out "%.1f dB": one decimal, no plus sign ("-16.0 dB").
std::string formatDb(float value);

// The view class of an effect panel: initWithAU installs the plug-in's theme, then builds the
// panel with the plug-in's builder and finishes the view with it.
class EffectPanelView : public PanelView {
public:
    using ThemeValues = Theme (*)();
    using Builder = std::unique_ptr<PanelController> (*)(AudioUnit au);

    EffectPanelView(ThemeValues themeValues, Builder builder)
        : themeValues_(themeValues), builder_(builder) {}

    void initWithAU(AudioUnit au) final;

private:
    ThemeValues themeValues_;
    Builder builder_;
};

} // namespace orv::ui

// The panel's view class, named by the effect's identity (<Name>Identity.h):
//   ORV_EFFECT_PANEL_VIEW(Thrusta, orv::thrustaTheme, orv::buildThrustaPanel)
#define ORV_EFFECT_PANEL_VIEW(Name, themeValues, builder)                                          \
    class ORV_##Name##_VIEW : public ::orv::ui::EffectPanelView {                                  \
    public:                                                                                        \
        ORV_##Name##_VIEW() : EffectPanelView(themeValues, builder) {}                             \
    };
