// The rack view: reaching the rack only while it lives, view counting, keys, layout without an
// editor and RESET SIZE.
#include "rack/RackView.h"
#include "RackFixture.h"

#include <AppKit/Event.h>
#include <AppKit/UserDefaults.h>

namespace racktest {
namespace {

using RackView = QUORVELRACK_ViewFactory_20261107203217_RackView;

// The tests end a view by resetting the pointer returned here and expect the rack's count to
// follow.
std::shared_ptr<RackView> openView(AudioUnit au) {
    auto view = std::make_shared<RackView>();
    view->initWithAU(au);
    return view;
}

plat::Event key(unsigned short code) {
    plat::Event e;
    e.type = plat::EventType::KeyDown;
    e.keyCode = code;
    return e;
}

TEST(RackView, ReachesTheRackOnlyWhileItLives) {
    auto host = std::make_unique<RackHost>();
    auto view = openView(host->au);
    ASSERT_EQ(view->rack(), host->rack);
    EXPECT_EQ(host->rack->viewCount.load(), 1);
    // Two views of one unit count separately: 1, then 2, then back to 1 once the second is
    // destroyed.
    auto second = openView(host->au);
    EXPECT_EQ(host->rack->viewCount.load(), 2);
    second.reset();
    EXPECT_EQ(host->rack->viewCount.load(), 1);

    // A rack disposed before its view: the view stops using the address.
    host.reset();
    // The view outlives the unit here, so rack() has to give null, not the pointer it returned
    // before.
    EXPECT_EQ(view->rack(), nullptr);
    // No expectation follows these three calls or the view's destruction; the test passes by
    // getting through them with no rack to reach.
    view->poll();
    view->syncModule();
    view->resetModuleSizes();
    view.reset();

    // A unit that is not a rack gives no rack object.
    RackHost other;
    ASSERT_TRUE(other.loadModule(0));
    // Slot 0 holds a module's own unit, so the view gets a live audio unit that is still no rack.
    auto foreign = openView(other.rack->units[0].load());
    EXPECT_EQ(foreign->rack(), nullptr);
}

TEST(RackView, CollectKeepsEveryUnitALiveViewShows) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    // Sets the count by hand, as no view is opened in this test; the last line puts it back to 0
    // before the host goes.
    host.rack->viewCount.store(2);
    ASSERT_TRUE(host.loadModule(0));
    AudioUnit shownByOther = host.rack->units[0].load();
    int other = 0;
    // Only the address of this int matters: it identifies the showing view, and viewShows gets the
    // same address again below to withdraw the claim.
    host.rack->viewShows(&other, shownByOther);
    // Taken with the first module alive, since the counter is shared by the process. If base is 1,
    // the second load makes it 2, and it stays 2 until the shown module is released.
    const int base = TestModule::live.load();
    ASSERT_TRUE(host.loadModule(0));
    host.rack->collect(host.rack->units[0].load());
    EXPECT_EQ(TestModule::live.load(), base + 1);
    host.rack->viewShows(&other, nullptr);
    host.rack->collect(nullptr);
    EXPECT_EQ(TestModule::live.load(), base);
    host.rack->viewCount.store(0);
}

// A host view that notes the keys its subviews pass on.
class KeyCatcher : public plat::View {
public:
    // Records the key and passes it no further, so the list holds exactly what reached this view.
    void keyDown(const plat::Event& e) override { keys.push_back(e.keyCode); }
    std::vector<unsigned short> keys;
};

TEST(RackView, KeysFlipToTheRearAndStepThroughTheSlots) {
    RackHost host;
    auto view = openView(host.au);
    auto catcher = std::make_shared<KeyCatcher>();
    catcher->addSubview(view);
    EXPECT_EQ(view->frame().size.width, 960);
    EXPECT_EQ(view->frame().size.height, 352);
    // Code 48 turns to the rear and grows the view from 352 to 710; code 53 turns back. Neither
    // may reach the catcher.
    view->keyDown(key(48));
    EXPECT_TRUE(view->rear());
    EXPECT_EQ(view->frame().size.height, 710);
    view->keyDown(key(53));
    EXPECT_FALSE(view->rear());
    EXPECT_EQ(view->frame().size.height, 352);
    EXPECT_TRUE(catcher->keys.empty());
    view->keyDown(key(53)); // passed on while the front is shown
    EXPECT_FALSE(view->rear());
    EXPECT_EQ(catcher->keys, std::vector<unsigned short>{53});

    struct Step {
        unsigned short code;
        int selected;
    };
    // Selection stops at both ends and doesn't wrap: 123 at slot 0 stays at 0, the second 124 at
    // slot 5 stays at 5, and 123 then gives 4.
    for (Step s : {Step{123, 0}, Step{124, 1}, Step{124, 2}, Step{124, 3}, Step{124, 4},
                   Step{124, 5}, Step{124, 5}, Step{123, 4}}) {
        view->keyDown(key(s.code));
        EXPECT_EQ(view->selected(), s.selected);
        EXPECT_EQ(host.get(orv::rack::kSelectedSlot), float(s.selected));
    }
}

TEST(RackView, ResetSizeRemovesOnlyThePanelKeysOfModulesInTheRack) {
    RackHost host;
    host.rack->load(2, effect(kUnregistered), "HEXVAN", nullptr); // missing still counts
    auto& defaults = plat::UserDefaults::standard();
    const char* removed[] = {"QUORVEL.hexvan.uiScale", "QUORVEL.hexvan.drawerOpen"};
    // Each of these misses a removable key in one part: the module, the setting, an extra suffix,
    // the module's spelling or the prefix.
    const char* kept[] = {"QUORVEL.thrusta.uiScale", "QUORVEL.hexvan.other",
                          "QUORVEL.hexvan.uiScale.x", "QUORVEL.hx.uiScale", "OTHER.hexvan.uiScale"};
    for (const char* k : removed)
        defaults.setDouble(k, 1.5);
    for (const char* k : kept)
        defaults.setDouble(k, 1.5);
    auto view = openView(host.au);
    view->resetModuleSizes();
    for (const char* k : removed)
        EXPECT_FALSE(defaults.hasKey(k)) << k;
    for (const char* k : kept) {
        EXPECT_TRUE(defaults.hasKey(k)) << k;
        // The standard defaults are shared, so the surviving keys are taken out by hand to leave
        // none behind.
        defaults.removeObject(k);
    }
}

} // namespace
} // namespace racktest
