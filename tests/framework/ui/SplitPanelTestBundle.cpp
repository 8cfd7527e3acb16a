// The panel test bundle built the way the effects are: compiled once with ORV_BUNDLE_UNIT for the
// component's shared object (the unit, and the view factory's name for the Cocoa UI property)
// and once with ORV_BUNDLE_VIEW for the view bundle inside it (the view and its factory).
#include "PanelTestUnit.h"

#include "framework/au/Factory.h"
#include "framework/au/ViewFactory.h"

#if defined(ORV_BUNDLE_UNIT)

ORV_AU_FACTORY(SplitPanelTestBundle, orv::ui::paneltest::PanelTestUnit)
ORV_AU_VIEW_FACTORY_CLASS("PANELSPLIT_ViewFactory_20260101000000")

#elif defined(ORV_BUNDLE_VIEW)

#include "framework/ui/PanelView.h"
#include "framework/ui/ViewFactory.h"

class PANELSPLIT_ViewFactory_20260101000000_View : public orv::ui::PanelView {
public:
    void initWithAU(AudioUnit au) override {
        installController(
            std::make_unique<orv::ui::PanelController>(au, CGSize{960, 330}, "panelsplit"));
    }
};

ORV_UI_VIEW_FACTORY(PANELSPLIT_ViewFactory_20260101000000,
                    PANELSPLIT_ViewFactory_20260101000000_View)

#endif
