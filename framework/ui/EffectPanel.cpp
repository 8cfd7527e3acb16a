/*
 * Turns a plug-in's recipe into a panel controller: the shared chrome creates it, the recipe's
 * parts are moved in, and the locks are then set on its controls. The view class installs the
 * plug-in's theme and runs its builder, which can end in that same assembly step.
 */
#include "framework/ui/EffectPanel.h"

#include "framework/ui/RackChrome.h"

#include <cstdio>

namespace orv::ui {

std::unique_ptr<PanelController> buildPanel(AudioUnit au, PanelRecipe recipe) {
    std::unique_ptr<PanelController> pc = rack::makePanel(au, recipe.key, kEffectPanelHeight);
    pc->meters = std::move(recipe.meters);
    pc->staticHook = std::move(recipe.staticHook);
    pc->dynamicHook = std::move(recipe.dynamicHook);
    pc->pollHook = std::move(recipe.pollHook);
    pc->controls = std::move(recipe.controls);
    // Must follow the move of the controls, because a lock set on the earlier list would be lost
    // when that list is replaced.
    for (const ControlLock& lock : recipe.locks)
        lockControls(*pc, lock.param, lock.lockParam);
    return pc;
}

Control makeControl(int32_t type, uint32_t paramId, CGPoint center, double size, std::string label,
                    std::vector<std::string> valueLabels, float minValue, float maxValue,
                    float defaultValue) {
    Control c;
    c.type = type;
    c.paramId = paramId;
    c.center = center;
    c.size = size;
    c.label = std::move(label);
    c.valueLabels = std::move(valueLabels);
    c.minValue = minValue;
    c.maxValue = maxValue;
    c.defaultValue = defaultValue;
    return c;
}

void lockControls(PanelController& pc, uint32_t param, int lockParam) {
    // Goes through the whole list, as several controls may share a parameter; a second call for
    // the same parameter replaces the earlier lock.
    for (Control& c : pc.controls)
        if (c.paramId == param) c.lockParam = lockParam;
}

std::vector<std::string> scaleLabels(int from, int to, int step) {
    std::vector<std::string> labels;
    // A step of zero or less would never carry v past `to`. From 0 to 10 by 4 gives 0, 4 and 8.
    if (step <= 0) return labels;
    for (int v = from; v <= to; v += step)
        labels.push_back(std::to_string(v));
    return labels;
}

std::string formatDb(float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f dB", static_cast<double>(value));
    return buf;
}

void EffectPanelView::initWithAU(AudioUnit au) {
    // Set before the builder runs, so that anything it reads from theme() is already this
    // plug-in's.
    theme() = themeValues_();
    installController(builder_(au));
}

} // namespace orv::ui
