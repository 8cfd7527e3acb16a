// quorvel sheet: the sheet's size for pictures of several sizes in rows, each picture placed
// under its label band, and bad input.
#include "ToolProcess.h"

#include <AppKit/Bitmap.h>
#include <AppKit/Canvas.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using quorveltest::RunResult;

struct Picture {
    int width, height;
    std::uint32_t rgb;
};

class QuorvelSheet : public ::testing::Test {
protected:
    void SetUp() override { dir = quorveltest::freshTestFolder("sheet-"); }

    RunResult quorvel(const std::vector<std::string>& args) const {
        quorveltest::ChildSetup setup;
        setup.home = (dir / "home").string();
        setup.errPath = (dir / "stderr").string();
        return quorveltest::waitChild(quorveltest::startChild(args, setup), setup);
    }

    // Writes a picture of one colour and returns its "LABEL=FILE" argument.
    std::string write(const Picture& p, int index) const {
        plat::Bitmap bitmap(p.width, p.height);
        plat::Canvas(bitmap.surface())
            .fillRect({{0, 0}, {double(p.width), double(p.height)}}, plat::Color::fromRGB(p.rgb));
        const std::string path = (dir / "p").string() + std::to_string(index) + ".png";
        EXPECT_TRUE(bitmap.writePNG(path));
        return "picture " + std::to_string(index) + "=" + path;
    }

    std::string sheet() const { return (dir / "sheet.png").string(); }

    fs::path dir;
};

TEST_F(QuorvelSheet, PicturesAreLaidOutInRowsUnderTheirLabels) {
    // Pictures 16 pixels apart and from the edges, each under a 24-pixel label band; a row is
    // as tall as its tallest picture, the sheet as wide as its widest row.
    struct Case {
        std::vector<Picture> pictures;
        std::string columns;
        int width, height;
        std::vector<std::pair<int, int>> topLefts; // each picture's, on the sheet
    };
    const Case cases[] = {
        {{{40, 30, 0xFF0000}}, "", 72, 86, {{16, 40}}},
        // Rows of two: 16+30+16+50+16 wide; 16 + (24+20+16) + (24+40+16) high.
        {{{30, 20, 0xFF0000}, {50, 10, 0x00FF00}, {20, 40, 0x0000FF}},
         "2",
         128,
         156,
         {{16, 40}, {62, 40}, {16, 100}}},
        // The default of four to a row: the fifth picture starts a second, wider row.
        {{{10, 10, 0xFF0000},
          {10, 10, 0x00FF00},
          {10, 10, 0x0000FF},
          {10, 10, 0xFFFF00},
          {100, 12, 0x00FFFF}},
         "",
         132,
         118,
         {{16, 40}, {42, 40}, {68, 40}, {94, 40}, {16, 90}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"sheet", sheet()};
        for (size_t i = 0; i < c.pictures.size(); ++i)
            args.push_back(write(c.pictures[i], static_cast<int>(i)));
        if (!c.columns.empty()) args.insert(args.end(), {"--columns", c.columns});
        const RunResult r = quorvel(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto out = plat::Bitmap::readPNG(sheet());
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->pixelWidth(), c.width) << c.pictures.size();
        EXPECT_EQ(out->pixelHeight(), c.height) << c.pictures.size();
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            const auto [x, y] = c.topLefts[i];
            const Picture& p = c.pictures[i];
            const std::uint32_t want = 0xFF000000u | p.rgb;
            EXPECT_EQ(out->argbAt(x, y), want) << "picture " << i;
            EXPECT_EQ(out->argbAt(x + p.width - 1, y + p.height - 1), want) << "picture " << i;
            EXPECT_NE(out->argbAt(x - 1, y), want) << "picture " << i;
            EXPECT_NE(out->argbAt(x, y - 1), want) << "picture " << i;
        }
    }
}

TEST_F(QuorvelSheet, BadInputExitsWithUsageStatusAndWritesNothing) {
    const std::string good = write({10, 10, 0xFF0000}, 0);
    const std::string notPng = (dir / "not.png").string();
    {
        std::FILE* f = std::fopen(notPng.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    const std::vector<std::vector<std::string>> bad = {
        {"sheet", sheet()},
        {"sheet", sheet(), (dir / "p0.png").string()}, // no label
        {"sheet", sheet(), "label="},
        {"sheet", sheet(), "label=" + (dir / "missing.png").string()},
        {"sheet", sheet(), "label=" + notPng},
        {"sheet", sheet(), good, "--columns", "0"},
        {"sheet", (dir / "missing/dir/sheet.png").string(), good},
    };
    for (const auto& args : bad) {
        const RunResult r = quorvel(args);
        EXPECT_EQ(r.exitCode, 2) << args.back() << "\n" << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(fs::exists(sheet()));
}

} // namespace
