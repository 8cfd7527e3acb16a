/*
 * Builds the controller of a rack-style panel 960 wide: it sets the drawer up, then fills the
 * table of hot spots whose handlers step through presets, open the preset menu, toggle the drawer
 * and open the download page.
 */
#include "framework/ui/RackChrome.h"

#include "framework/ui/UpdateCheck.h"

#include <AppKit/Workspace.h>

namespace orv::ui::rack {

std::unique_ptr<PanelController> makePanel(AudioUnit au, const char* panelKey, double height) {
    auto pc = std::make_unique<PanelController>(au, CGSize{960, height}, panelKey);
    pc->drawerHeight = kDrawerHeight;
    pc->loadDrawerState();
    // selectPreset receives the raw neighbour index: from 0, kPrev passes -1.
    pc->hotSpots = {
        {kPrev,
         [](PanelController& p, CGPoint) { p.selectPreset(p.currentPresetIndex() - 1); },
         {}},
        {kNext,
         [](PanelController& p, CGPoint) { p.selectPreset(p.currentPresetIndex() + 1); },
         {}},
        {kPreset, [](PanelController& p, CGPoint) { p.popupPresetMenu(kPreset); }, {}},
        {kDrawerBtn, [](PanelController& p, CGPoint) { p.toggleDrawer(); }, {}},
        {kUpdate,
         [](PanelController&, CGPoint) {
             // pageURL() only ever answers an https address.
             if (update::available()) plat::Workspace::shared().openURL(update::pageURL());
         },
         {}},
    };
    return pc;
}

} // namespace orv::ui::rack
