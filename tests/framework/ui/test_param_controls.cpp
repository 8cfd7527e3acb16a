// Controls completed from a parameter table.
#include "framework/ui/ParamControls.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orv;

TEST(ParamControl, RangeCaptionAndTaperEndsComeFromTheTable) {
    const std::vector<ParamDef> params{
        {.name = "TIME", .minValue = 1, .maxValue = 2000, .defaultValue = 375},
    };
    const struct {
        std::vector<float> taper, expected;
    } cases[] = {
        {{1, 100, 2000}, {1, 100, 2000}}, // agrees with the table
        {{5, 100, 1000}, {1, 100, 2000}}, // the ends follow the table
        {{}, {}},                         // no taper: left alone
    };
    for (const auto& c : cases) {
        const ui::Control control =
            ui::paramControl(params, ui::Control{.paramId = 0, .taper = c.taper});
        EXPECT_EQ(control.taper, c.expected);
        EXPECT_EQ(control.minValue, 1);
        EXPECT_EQ(control.maxValue, 2000);
        EXPECT_EQ(control.defaultValue, 375);
        EXPECT_EQ(control.label, "TIME");
    }
}
