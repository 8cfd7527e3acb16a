// A plug-in bundle put together the way every plug-in of the suite is: its unit behind the
// exported factory, its view class and the view factory that the Cocoa UI property names.
#include "PanelTestUnit.h"

#include "framework/au/Factory.h"
#include "framework/ui/PanelView.h"
#include "framework/ui/ViewFactory.h"

ORV_AU_FACTORY(PanelTestBundle, orv::ui::paneltest::PanelTestUnit)

class PANELTEST_ViewFactory_20260101000000_View : public orv::ui::PanelView {
public:
    void initWithAU(AudioUnit au) override {
        installController(
            std::make_unique<orv::ui::PanelController>(au, CGSize{960, 330}, "paneltestbundle"));
    }
};

ORV_UI_VIEW_FACTORY(PANELTEST_ViewFactory_20260101000000, PANELTEST_ViewFactory_20260101000000_View)
