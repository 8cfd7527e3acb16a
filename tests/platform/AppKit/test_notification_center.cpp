/*
 * Checks that a post runs the matching handlers before it returns, filtered by name and optional
 * sender, and that removal takes effect at once. Observers are identified only by address, so
 * local variables serve as observers and senders.
 */
#include <AppKit/NotificationCenter.h>

#include <gtest/gtest.h>

namespace {

TEST(NotificationCenter, DeliversByNameAndSenderAndStopsAfterRemoval) {
    plat::NotificationCenter center;
    int viewA = 0, viewB = 0;
    std::vector<std::string> seen;
    const char* frame = plat::kViewFrameDidChangeNotification;
    center.addObserver(&seen, frame, &viewA,
                       [&](const plat::Notification&) { seen.push_back("A"); });
    center.addObserver(&seen, frame, nullptr, [&](const plat::Notification& n) {
        seen.push_back(n.object == &viewB ? "any:B" : "any:A");
    });
    // Registered under a name that is not posted; its handler running would show up in the list.
    center.addObserver(&seen, "other", nullptr,
                       [&](const plat::Notification&) { seen.push_back("other"); });

    center.post(frame, &viewA);
    center.post(frame, &viewB);
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "any:A", "any:B"}));

    seen.clear();
    // Removes only the registration with this exact sender; the any-sender one of the same
    // observer stays.
    center.removeObserver(&seen, frame, &viewA);
    center.post(frame, &viewA);
    EXPECT_EQ(seen, (std::vector<std::string>{"any:A"}));
    // With no name given, everything left for this observer goes, including "other".
    center.removeObserver(&seen);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalled) {
    plat::NotificationCenter center;
    int first = 0, second = 0, calls = 0;
    center.addObserver(&first, "n", nullptr, [&](const plat::Notification&) {
        ++calls;
        // The first handler runs before the second, so the center must check that a registration
        // still exists just before calling it, not work blindly through a list taken at the start.
        center.removeObserver(&second);
    });
    center.addObserver(&second, "n", nullptr, [&](const plat::Notification&) { ++calls; });
    center.post("n", nullptr);
    EXPECT_EQ(calls, 1);
}

} // namespace
