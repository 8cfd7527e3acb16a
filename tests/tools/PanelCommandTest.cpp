// quorvel panel and quorvel show against a test bundle with a panel: the picture's size for
// zoom, drawer and pixel density, the activity lamp and meter after rendering, settings and
// presets applied before drawing, the user's stored panel settings left alone, and bad input.
#include "ToolProcess.h"

#include <AppKit/Bitmap.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using quorveltest::RunResult;

class QuorvelPanel : public ::testing::Test {
protected:
    void SetUp() override { dir = quorveltest::freshTestFolder("panel-"); }

    // Runs quorvel with HOME in the test's folder and the panel bundle's folder; without
    // `display` the child has no X display.
    RunResult quorvel(std::vector<std::string> args, bool display = false) const {
        args.push_back("--components");
        args.push_back(QUORVEL_TEST_PANEL_DIR);
        quorveltest::ChildSetup setup;
        setup.home = (dir / "home").string();
        setup.errPath = (dir / "stderr").string();
        // A panel's update check must not reach the network from a test.
        setup.set = {{"ORV_UPDATE_URL", "http://127.0.0.1:9/version.json"}};
        if (!display) setup.unset = {"DISPLAY"};
        return quorveltest::waitChild(quorveltest::startChild(args, setup), setup);
    }

    plat::Bitmap picture(const std::vector<std::string>& options) const {
        std::vector<std::string> args = {"panel", "testpanel", png()};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult r = quorvel(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        auto bitmap = plat::Bitmap::readPNG(png());
        EXPECT_TRUE(bitmap.has_value());
        return bitmap ? std::move(*bitmap) : plat::Bitmap(0, 0);
    }
    std::string png() const { return (dir / "panel.png").string(); }
    std::string prefs() const {
        return quorveltest::slurp((dir / "home/Library/Preferences/quorvel.plist").string());
    }

    fs::path dir;
};

// Brightness of a pixel, 0..3.
double brightness(const plat::Bitmap& b, int x, int y) {
    const plat::Color c = b.pixelAt(x, y);
    return c.red + c.green + c.blue;
}

TEST_F(QuorvelPanel, PictureSizeFollowsZoomDrawerAndScale) {
    struct Case {
        std::vector<std::string> options;
        int width, height;
    };
    const Case cases[] = {
        {{"--render", "0"}, 960, 330},
        {{"--render", "0", "--drawer"}, 960, 462},
        {{"--render", "0", "--zoom", "1.5", "--drawer", "--scale", "2"}, 2880, 1386},
        {{"--render", "0", "--zoom", "0.75"}, 720, 248}, // 247.5 rounds away from zero
    };
    for (const Case& c : cases) {
        const plat::Bitmap b = picture(c.options);
        EXPECT_EQ(b.pixelWidth(), c.width);
        EXPECT_EQ(b.pixelHeight(), c.height);
    }
}

TEST_F(QuorvelPanel, RenderingLightsThePowerLampAndMovesTheMeter) {
    const plat::Bitmap idle = picture({"--render", "0"});
    const plat::Bitmap busy = picture({"--render", "1"});
    EXPECT_GT(brightness(busy, 120, 190), brightness(idle, 120, 190) + 0.5);
    // The PEAK bar reaches past its first tenth only with audio.
    EXPECT_NEAR(busy.pixelAt(730, 190).green, 0xE0 / 255.0, 0.02);
    EXPECT_LT(idle.pixelAt(730, 190).green, 0.6);
}

TEST_F(QuorvelPanel, SettingsAreAppliedBeforeDrawing) {
    // The programme peaks a few dB below full scale: at +24 dB the PEAK bar is pinned at its
    // right end, at -24 dB it stops about half way.
    const plat::Bitmap loud = picture({"--set", "GAIN=24"});
    const plat::Bitmap quiet = picture({"--set", "GAIN=-24"});
    EXPECT_NEAR(loud.pixelAt(855, 190).green, 0xE0 / 255.0, 0.02);
    EXPECT_LT(quiet.pixelAt(855, 190).green, 0.6);

    EXPECT_EQ(quorvel({"panel", "testpanel", png(), "--preset", "Boost 6 dB"}).exitCode, 0);
    const RunResult missing = quorvel({"panel", "testpanel", png(), "--preset", "Nope"});
    EXPECT_EQ(missing.exitCode, 2);
}

// A 16-bit PCM WAV file of `frames` frames, every channel sample(frame).
template <class Sample>
void writeWav(const fs::path& path, int rate, int channels, int frames, Sample sample) {
    std::ofstream f(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(frames) * uint32_t(channels) * 2;
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * 2));
    u16(uint16_t(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(bytes);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            u16(uint16_t(int16_t(std::lround(32767 * sample(i)))));
}

// --input renders a file, looped, in place of the generated programme.
TEST_F(QuorvelPanel, InputFileIsRenderedInPlaceOfTheProgramme) {
    const auto silent = [](int) { return 0.0; };
    // -30 dBFS peak: the PEAK bar stops half way, short of where the programme takes it.
    const auto tone = [](int i) {
        return std::pow(10.0, -1.5) * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0);
    };
    writeWav(dir / "silence.wav", 44100, 1, 4410, silent);
    writeWav(dir / "tone.wav", 44100, 2, 4410, tone);
    writeWav(dir / "three.wav", 44100, 3, 4410, silent);

    const plat::Bitmap idle = picture({"--render", "0"});
    const plat::Bitmap programme = picture({"--render", "1"});
    const plat::Bitmap quiet = picture({"--input", (dir / "silence.wav").string()});
    const plat::Bitmap half = picture({"--input", (dir / "tone.wav").string()});
    EXPECT_GT(brightness(quiet, 120, 190), brightness(idle, 120, 190) + 0.5) << "rendered";
    EXPECT_LT(quiet.pixelAt(730, 190).green, 0.6);
    EXPECT_NEAR(half.pixelAt(730, 190).green, 0xE0 / 255.0, 0.02);
    EXPECT_LT(half.pixelAt(800, 190).green, 0.6);
    EXPECT_NEAR(programme.pixelAt(800, 190).green, 0xE0 / 255.0, 0.02);

    for (const char* bad : {"three.wav", "missing.wav"}) {
        const RunResult r = quorvel(
            {"panel", "testpanel", (dir / "out.png").string(), "--input", (dir / bad).string()});
        EXPECT_EQ(r.exitCode, 2) << bad << "\n" << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
}

#ifdef QUORVEL_TEST_RACK_DIR
TEST_F(QuorvelPanel, RearTurnsTheRackRound) {
    for (const bool rear : {false, true}) {
        std::vector<std::string> args = {
            "panel", "quorvelrack", png(), "--render", "0", "--components", QUORVEL_TEST_RACK_DIR};
        if (rear) args.push_back("--rear");
        const RunResult r = quorvel(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto bitmap = plat::Bitmap::readPNG(png());
        ASSERT_TRUE(bitmap.has_value());
        // The empty rack's front, and its rear below the same top bar.
        EXPECT_EQ(bitmap->pixelWidth(), 960) << rear;
        EXPECT_EQ(bitmap->pixelHeight(), rear ? 710 : 352) << rear;
    }
}

TEST_F(QuorvelPanel, TheRackSaysItHasNoZoomOrDrawer) {
    const RunResult r = quorvel({"panel", "quorvelrack", png(), "--render", "0", "--zoom", "2",
                                 "--drawer", "--components", QUORVEL_TEST_RACK_DIR});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("has no zoom or drawer setting"), std::string::npos) << r.err;
    const auto bitmap = plat::Bitmap::readPNG(png());
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->pixelWidth(), 960);
}
#endif

TEST_F(QuorvelPanel, LeavesTheStoredPanelSettingsAsTheyWere) {
    picture({"--render", "0", "--zoom", "1.5", "--drawer"});
    EXPECT_EQ(prefs().find("QUORVEL.testpnl.uiScale"), std::string::npos) << prefs();
    EXPECT_EQ(prefs().find("QUORVEL.testpnl.drawerOpen"), std::string::npos) << prefs();

    // Settings the user stored under the panel's own key (not the plug-in's name) neither show
    // in the picture nor are lost.
    const std::string stored = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>QUORVEL.testpnl.drawerOpen</key>
	<true/>
	<key>QUORVEL.testpnl.uiScale</key>
	<real>2</real>
</dict>
</plist>
)";
    fs::create_directories(dir / "home/Library/Preferences");
    std::ofstream(dir / "home/Library/Preferences/quorvel.plist") << stored;
    const plat::Bitmap b = picture({"--render", "0"});
    EXPECT_EQ(b.pixelWidth(), 960);
    EXPECT_EQ(b.pixelHeight(), 330);
    EXPECT_NE(prefs().find("<key>QUORVEL.testpnl.drawerOpen</key>\n\t<true/>"), std::string::npos)
        << prefs();
    EXPECT_NE(prefs().find("<key>QUORVEL.testpnl.uiScale</key>\n\t<real>2"), std::string::npos)
        << prefs();
}

TEST_F(QuorvelPanel, BadInputExitsWithUsageStatusAndWritesNothing) {
    const std::vector<std::vector<std::string>> bad = {
        {"panel", "testpanel"},
        {"panel", "testpanel", png(), "--zoom", "3"},
        {"panel", "testpanel", png(), "--scale", "0"},
        {"panel", "testpanel", png(), "--render", "-1"},
        {"panel", "nosuchplugin", png()},
        {"panel", "testpanel", png(), "--set", "NOPE=1"},
        {"panel", "testpanel", (dir / "missing/dir/out.png").string()},
        {"show"},
        {"show", "testpanel", (dir / "missing.wav").string()},
    };
    for (const auto& args : bad) {
        const RunResult r = quorvel(args);
        EXPECT_EQ(r.exitCode, 2) << args.back() << "\n" << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(fs::exists(png()));
}

TEST_F(QuorvelPanel, ShowNeedsADisplay) {
    const RunResult r = quorvel({"show", "testpanel"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("X display"), std::string::npos) << r.err;
}

TEST_F(QuorvelPanel, ShowRunsThePanelInAWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const RunResult r = quorvel({"show", "testpanel", "--quit-after", "1"}, true);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

} // namespace
