// The Testpanel test bundle: the known-gain unit with a panel made like the suite's panels
// (chrome, a GAIN knob, a POWER lamp showing activity and a PEAK bar), for the panel commands.
#include "TestGainUnit.h"

#include "framework/au/Factory.h"
#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/PanelView.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/Theme.h"
#include "framework/ui/UpdateCheck.h"
#include "framework/ui/ViewFactory.h"

#include <algorithm>

ORV_AU_FACTORY(Testpanel, orvtest::TestGainUnit<orvtest::Fault::None>)
ORV_UI_UPDATE_PRODUCT("TESTPANEL", "1.0.0")

namespace {

using namespace orv::ui;

const rack::Look kLook = {
    0x8C8C88, 0x7A7A76, 0x686864, 0.9, {0x3A3A3C, 0x202022, 0x151517, 0x101012, 0x08080A},
    0x6E6E6A, 0x5E5E5A, 0x4E4E4A, 0.8, 0x151515,
    0x303030, 0.25,     0.5};

} // namespace

class TESTPANEL_ViewFactory_20261201000000_View : public PanelView {
public:
    void initWithAU(AudioUnit au) override {
        theme().knobStyle = 5;
        // Its settings key differs from its name, as some effects' keys do.
        auto pc = rack::makePanel(au, "testpnl", 330);
        Control gain;
        gain.type = kKnob;
        gain.paramId = orvtest::kGain;
        gain.center = {480, 190};
        gain.size = 40;
        gain.label = "GAIN";
        gain.minValue = -24;
        gain.maxValue = 24;
        gain.formatter = formatSignedDb;
        pc->controls.push_back(gain);
        pc->meters = {{orvtest::kPeak, -120.0f}};
        pc->staticHook = [](PanelController& p) {
            rack::drawChrome(p, kLook, "TEST PANEL", {{480, "TRIM"}}, 330);
        };
        pc->dynamicHook = [](PanelController& p) {
            rack::drawHeaderDynamic(p);
            drawLed({120, 190}, p.active ? 1 : 0, 0xFF3020, "POWER", 8);
            // PEAK from -60 to 0 dB as a bar left to right.
            const double level = std::clamp((p.meters[0].second + 60.0) / 60.0, 0.0, 1.0);
            if (auto* canvas = cg())
                canvas->fillRect(CGRectMake(700, 180, 160 * level, 20), rgb(0x40E040, 1));
        };
        installController(std::move(pc));
    }
};

ORV_UI_VIEW_FACTORY(TESTPANEL_ViewFactory_20261201000000, TESTPANEL_ViewFactory_20261201000000_View)
