// A bitmap scene for pixel probes: a flipped canvas of w × h points at k pixels per point, built
// on the bitmap's y-up base the way the panel's cached layer is, and a way to read it back
// through a PNG file.
#pragma once

#include <AppKit/Graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvtest {

inline std::filesystem::path drawingOutputDir() {
    const char* base = std::getenv("ORV_TEST_TMP");
    std::filesystem::path dir = base && *base
                                    ? std::filesystem::path(base)
                                    : std::filesystem::temp_directory_path() / "orv-drawing";
    std::filesystem::create_directories(dir);
    return dir;
}

class FlippedScene {
public:
    FlippedScene(double width, double height, double scale = 1)
        : scale_(scale), bitmap_(int(std::ceil(width * scale)), int(std::ceil(height * scale))),
          canvas_(bitmap_.makeCanvas()) {
        canvas_.translate(0, bitmap_.pixelHeight());
        canvas_.scale(scale, -scale);
        canvas_.setBackingScale(scale);
    }

    plat::Canvas& canvas() { return canvas_; }
    plat::Bitmap& bitmap() { return bitmap_; }
    double scale() const { return scale_; }

    // Writes the scene as <name>.png and reads it back.
    plat::Bitmap png(const std::string& name) const {
        const std::string path = (drawingOutputDir() / (name + ".png")).string();
        EXPECT_TRUE(bitmap_.writePNG(path));
        auto read = plat::Bitmap::readPNG(path);
        EXPECT_TRUE(read.has_value()) << path;
        return read ? std::move(*read) : plat::Bitmap(0, 0);
    }

private:
    double scale_;
    plat::Bitmap bitmap_;
    plat::Canvas canvas_;
};

} // namespace orvtest
