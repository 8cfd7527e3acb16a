// The presets bar, the drawer and the zoom of a panel made by makePanel: preset stepping through
// the header hot spots, the preset menu, and the drawer and zoom under their user-defaults keys.
#include "RackTestSupport.h"

#include <AppKit/Bitmap.h>

#include <optional>

namespace orv::ui::racktest {
namespace {

using rack::makePanel;

// Presses the header hot spots of a panel and checks the effect where it lands: in the unit's
// present preset, the user defaults, the recorded menus or the opened pages. openUnit<N> supplies
// a unit with N factory presets, and press sends a click on a hot spot through the controller.
// Preset changes are read back from both the unit and the panel, while drawer and zoom are checked
// by opening further panels under the same or another key.
class PanelPresetsTest : public RackFixture {};

TEST_F(PanelPresetsTest, MakePanelInstallsTheFiveHeaderHotSpotsAndTheDrawer) {
    AudioUnit au = openUnit<5>();
    auto pc = makePanel(au, "thrusta", 330);
    EXPECT_EQ(pc->size.width, 960);
    EXPECT_EQ(pc->size.height, 330);
    EXPECT_EQ(pc->panelKey, "thrusta");
    EXPECT_EQ(pc->drawerHeight, 132);
    EXPECT_FALSE(pc->drawerOpen);
    // The position in the list matters as well as the rectangle: each hot spot is compared by
    // index.
    const CGRect order[] = {rack::kPrev, rack::kNext, rack::kPreset, rack::kDrawerBtn,
                            rack::kUpdate};
    ASSERT_EQ(pc->hotSpots.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(CGRectEqualToRect(pc->hotSpots[i].rect, order[i])) << i;
        EXPECT_FALSE(pc->hotSpots[i].enabled) << i;
    }
}

// Previous and next wrap around the list; a present preset that is none of the factory ones
// counts as index -1.
TEST_F(PanelPresetsTest, PreviousAndNextStepThroughTheFactoryPresets) {
    struct Case {
        const char* what;
        int presets;
        std::optional<int> present; // nothing: a user preset
        bool next;
        int32_t expected; // present preset number afterwards
    };
    // A step is the current index plus or minus one, wrapped by the count. From a user preset,
    // previous gives -1 - 1 = -2, which wraps to 3 of 5; next gives -1 + 1 = 0. With a single
    // preset every step lands on 0.
    const Case cases[] = {
        {"next from the last wraps to the first", 5, 4, true, 0},
        {"previous from the first wraps to the last", 5, 0, false, 4},
        {"next from the middle", 5, 2, true, 3},
        {"next from a user preset", 5, std::nullopt, true, 0},
        {"previous from a user preset is selectPreset(-2)", 5, std::nullopt, false, 3},
        {"single preset, next", 1, std::nullopt, true, 0},
        {"single preset, previous", 1, std::nullopt, false, 0},
        {"single preset, next from itself", 1, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preset count is a template argument, so a count known only at run time has to pick
        // between two instantiations.
        AudioUnit au = c.presets == 5 ? openUnit<5>() : openUnit<1>();
        auto pc = makePanel(au, "thrusta", 330);
        if (c.present) {
            pc->selectPreset(*c.present);
        } else {
            setUserPreset(au, "Mine");
        }
        // The starting index is confirmed first, so a wrong start cannot pass for a wrong step.
        ASSERT_EQ(pc->currentPresetIndex(), c.present.value_or(-1));
        press(*pc, c.next ? rack::kNext : rack::kPrev);
        EXPECT_EQ(presentNumber(au), c.expected);
        EXPECT_EQ(pc->currentPresetIndex(), c.expected);
    }
}

TEST_F(PanelPresetsTest, SelectingAPresetAppliesItAndPollsAtOnce) {
    AudioUnit au = openUnit<5>();
    auto pc = makePanel(au, "thrusta", 330);
    Control gain;
    gain.paramId = 0;
    gain.maxValue = 10;
    pc->controls.push_back(gain);
    // 3 + 35 = 38, and 38 leaves 3 when divided by 5.
    pc->selectPreset(3 + 5 * 7); // any multiple of the count away
    EXPECT_EQ(presentNumber(au), 3);
    // The test never calls poll itself, so the new cached value shows that selectPreset did.
    EXPECT_EQ(pc->controls[0].value, 3); // preset 3 sets GAIN to 3
    // -1 - 15 = -16. The C++ remainder of -16 by 5 is -1, so a negative result has to be raised by
    // the count to reach 4.
    pc->selectPreset(-1 - 5 * 3);
    EXPECT_EQ(presentNumber(au), 4);
}

TEST_F(PanelPresetsTest, WithoutFactoryPresetsTheBarDoesNothing) {
    AudioUnit au = openUnit<0>();
    auto pc = makePanel(au, "thrusta", 330);
    EXPECT_TRUE(pc->factoryPresets().empty());
    EXPECT_EQ(pc->currentPresetIndex(), -1);
    // With no presets there is no count to wrap by, as a remainder by zero is undefined. Both
    // buttons must leave the present number at -1.
    press(*pc, rack::kNext);
    press(*pc, rack::kPrev);
    EXPECT_EQ(presentNumber(au), -1);

    // The menu opens empty.
    auto view = std::make_shared<plat::View>(CGRectMake(0, 0, 960, 330));
    // The controller holds the view weakly, so the local shared pointer has to live until the menu
    // has been opened.
    pc->view = view;
    press(*pc, rack::kPreset);
    ASSERT_EQ(presenter->menus().size(), 1u);
    EXPECT_EQ(presenter->menus()[0].menu.numberOfItems(), 0);
}

TEST_F(PanelPresetsTest, ThePresetMenuListsThePresetsAndSelectsTheChoice) {
    AudioUnit au = openUnit<5>();
    auto pc = makePanel(au, "thrusta", 330);
    pc->selectPreset(1);

    // Without a view there is nothing to show the menu in.
    press(*pc, rack::kPreset);
    EXPECT_TRUE(presenter->menus().empty());

    // 1440 x 495 is the 960 x 330 panel at 1.5, matching the scale set below.
    auto view = std::make_shared<plat::View>(CGRectMake(0, 0, 1440, 495));
    pc->view = view;
    pc->scale = 1.5;
    int announcements = 0;
    // The lambda captures nothing, so it converts to the plain function pointer the listener call
    // takes. The counter travels as user data instead.
    auto listener = [](void* count, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                       AudioUnitElement) { ++*static_cast<int*>(count); };
    // Added only after selectPreset(1), so that selection is not counted.
    AudioUnitAddPropertyListener(au, kAudioUnitProperty_PresentPreset, listener, &announcements);

    // The choice is set up before the press because the menu is shown and answered within it.
    presenter->chooseMenuItem({"Preset 1"}); // the present one: nothing is sent
    press(*pc, rack::kPreset);
    EXPECT_EQ(announcements, 0);

    presenter->chooseMenuItem({"Preset 3"});
    press(*pc, rack::kPreset);
    EXPECT_EQ(presentNumber(au), 3);
    EXPECT_EQ(announcements, 1);

    // Two menus, because the press without a view recorded none. Preset 1 was still present when
    // the second one opened, as its choice of preset 3 took effect afterwards.
    ASSERT_EQ(presenter->menus().size(), 2u);
    const auto& shown = presenter->menus()[1];
    ASSERT_EQ(shown.menu.numberOfItems(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shown.menu.items[i]->title, kPresetNames[i]);
    // The present preset was checked and put under the pointer.
    EXPECT_EQ(shown.positionedIndex, 1);
    EXPECT_EQ(presenter->menus()[0].menu.items[1]->state, plat::ControlState::On);
    // Popped up over the zoomed preset box.
    EXPECT_GE(shown.location.x, rack::kPreset.origin.x * 1.5);
    EXPECT_LE(shown.location.x, CGRectGetMaxX(rack::kPreset) * 1.5);
    EXPECT_GE(shown.location.y, rack::kPreset.origin.y * 1.5);
    EXPECT_LE(shown.location.y, CGRectGetMaxY(rack::kPreset) * 1.5);

    // The counter is a local variable, so the listener must be gone before it is. Removal takes
    // the same function and user data as the registration.
    AudioUnitRemovePropertyListenerWithUserData(au, kAudioUnitProperty_PresentPreset, listener,
                                                &announcements);
}

TEST_F(PanelPresetsTest, TheDrawerStateIsStoredPerPanelKeyAndReRendersTheStaticLayer) {
    AudioUnit au = openUnit<1>();
    auto pc = makePanel(au, "thrusta", 330);
    int resized = 0;
    pc->resizeHook = [&] { ++resized; };
    const std::string key = "QUORVEL.thrusta.drawerOpen";
    EXPECT_EQ(pc->key("drawerOpen"), key);

    for (bool expected : {true, false}) {
        // A dummy cache is put in for each round, so finding it null afterwards proves that this
        // press dropped it.
        pc->staticCache = std::make_unique<plat::Bitmap>(4, 4);
        press(*pc, rack::kDrawerBtn);
        EXPECT_EQ(pc->drawerOpen, expected);
        // Presence is checked separately, since a key that is not there could pass for a stored
        // false.
        ASSERT_TRUE(plat::UserDefaults::standard().hasKey(key));
        EXPECT_EQ(plat::UserDefaults::standard().boolForKey(key), expected);
        EXPECT_EQ(pc->staticCache, nullptr);
    }
    EXPECT_EQ(resized, 2);

    // A new panel of the same plug-in opens the drawer as it was left; another plug-in's does
    // not share it.
    plat::UserDefaults::standard().setBool(key, true);
    EXPECT_TRUE(makePanel(au, "thrusta", 330)->drawerOpen);
    EXPECT_FALSE(makePanel(au, "gluebar", 330)->drawerOpen);
}

TEST_F(PanelPresetsTest, TheZoomIsStoredPerPanelKeyAndReadBackWithinItsRange) {
    AudioUnit au = openUnit<1>();
    auto pc = makePanel(au, "thrusta", 330);
    pc->scale = 1.25;
    pc->saveScale();
    EXPECT_EQ(plat::UserDefaults::standard().doubleForKey("QUORVEL.thrusta.uiScale"), 1.25);

    struct Case {
        double stored;
        double opens;
    };
    // Stored values are read when a panel is made, so each case needs a new one. 0.3 and 2.5 lie
    // outside the range and open at 1.0.
    for (const Case& c :
         {Case{0.3, 1.0}, Case{2.5, 1.0}, Case{0.4, 0.4}, Case{2.0, 2.0}, Case{0.6, 0.6}}) {
        plat::UserDefaults::standard().setDouble("QUORVEL.thrusta.uiScale", c.stored);
        EXPECT_EQ(makePanel(au, "thrusta", 330)->scale, c.opens) << c.stored;
    }
}

TEST_F(PanelPresetsTest, TheUpdateBadgeOpensTheDownloadPageOnlyWithAnUpdate) {
    AudioUnit au = openUnit<1>();
    auto pc = makePanel(au, "thrusta", 330);
    auto& defaults = plat::UserDefaults::standard();

    press(*pc, rack::kUpdate); // no update stored
    EXPECT_TRUE(browser->opened().empty());

    defaults.setString(update::kLatestKey, "1.0.4");
    // A stored address that is not https is not opened; the built-in page takes its place. That
    // accounts for the first of the two entries expected below, the https address for the second.
    defaults.setString(update::kURLKey, "http://get.example/quorvel");
    press(*pc, rack::kUpdate);
    defaults.setString(update::kURLKey, "https://get.example/quorvel");
    press(*pc, rack::kUpdate);
    EXPECT_EQ(browser->opened(),
              (std::vector<std::string>{update::kPageURL, "https://get.example/quorvel"}));
}

} // namespace
} // namespace orv::ui::racktest
