/*
 * Checks which addresses the shared workspace accepts and how the real opener starts a program.
 * The fixture installs a recording opener in the process-wide workspace, so accepted addresses are
 * collected instead of launched. The second test bypasses the workspace and points the real opener
 * at a small script that writes its argument count and first argument to a file, which the test
 * then polls.
 */
#include <AppKit/Workspace.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "TempHome.h"

namespace {

struct WorkspaceTest : ::testing::Test {
    std::shared_ptr<plat::RecordingURLOpener> recorder =
        std::make_shared<plat::RecordingURLOpener>();
    void SetUp() override { plat::Workspace::shared().setOpener(recorder); }
    // The workspace outlives the test, so the recorder is taken out again before another test uses
    // it.
    void TearDown() override { plat::Workspace::shared().setOpener(nullptr); }
};

TEST_F(WorkspaceTest, OpensAbsoluteAddressesAndRefusesTheRest) {
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.invalid/quorvel_sound_plugins/", true},
        {"file:///home/user/Library/Audio/Presets/QUORVEL%20REVUZ/", true},
        {"/home/user/Library/Audio/Presets", true},
        {"", false},
        {"--help", false},
        {"-x https://a", false},
        {"relative/folder", false},
        {"https://a/\nb", false},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(plat::Workspace::shared().openURL(c.url), c.accepted) << c.url;
        if (c.accepted) expected.push_back(c.url);
    }
    // Comparing the whole list also catches a refused address that still reached the opener.
    EXPECT_EQ(recorder->opened(), expected);
}

// The real opener hands the address to the program as one argument, with no shell between.
TEST(XdgURLOpener, PassesTheAddressVerbatimWithoutAShell) {
    orvtest::TempHome home;
    std::string out = home / "argv.txt";
    std::string marker = home / "injected";
    std::string program = home / "fake-xdg-open";
    orvtest::writeText(program, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + out + "'\n");
    ::chmod(program.c_str(), 0755);

    // A shell would run `touch` at the `;` or inside `$(...)`, and either would create the marker
    // file.
    std::string url = "https://example.invalid/?a=1;touch " + marker + "&b=$(touch " + marker + ")";
    plat::XdgURLOpener opener(program);
    ASSERT_TRUE(opener.open(url));
    // The script may still be running when open returns, so this waits up to 5 seconds (500 times
    // 10 ms).
    for (int i = 0; i < 500 && orvtest::readText(out).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(orvtest::readText(out), "1|" + url);
    EXPECT_FALSE(std::filesystem::exists(marker));

    plat::XdgURLOpener missing(home / "no-such-program");
    EXPECT_FALSE(missing.open("https://example.invalid/"));
}

} // namespace
