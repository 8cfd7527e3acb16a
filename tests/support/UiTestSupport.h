// Shared test support for the drawing primitives: a recording canvas made current for each
// test, a clean theme, and small geometry readers for recorded operations.
#pragma once

#include "framework/ui/Theme.h"
#include "framework/ui/VUMeter.h"

#include <AppKit/Graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace orv::ui::test {

// "<prefix><i>", the label of entry i in the label lists the tests draw.
inline std::string indexedLabel(const char* prefix, int i) {
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

// n labels "<prefix>0" ... "<prefix><n-1>".
inline std::vector<std::string> indexedLabels(const char* prefix, int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back(indexedLabel(prefix, i));
    return v;
}

inline void resetDrawingSettings() {
    theme() = Theme{};
    ledBorderColor() = -1;
    buttonImageHook() = nullptr;
    knobImageHook() = nullptr;
}

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override { resetDrawingSettings(); }
    void TearDown() override { resetDrawingSettings(); }

    std::vector<plat::DrawOp> ops(plat::DrawOp::Kind k) const { return rec.opsOfKind(k); }
    std::vector<plat::DrawOp> texts(const std::string& s) const {
        std::vector<plat::DrawOp> out;
        for (const plat::DrawOp& op : rec.opsOfKind(plat::DrawOp::Kind::Text))
            if (op.text == s) out.push_back(op);
        return out;
    }

    plat::DrawingRecorder rec;
    plat::Canvas canvas = plat::Canvas::recording(rec);
    plat::CurrentCanvasScope scope{canvas};
};

// The operations `paint` draws with a recording canvas current.
template <class Paint> std::vector<plat::DrawOp> record(Paint paint) {
    plat::DrawingRecorder recorder;
    plat::Canvas canvas = plat::Canvas::recording(recorder);
    {
        plat::CurrentCanvasScope scope(canvas);
        paint();
    }
    return recorder.ops();
}

inline CGPoint firstPoint(const plat::BezierPath& p) {
    return p.elements().front().points[0];
}

// The end point of the last drawing element.
inline CGPoint lastPoint(const plat::BezierPath& p) {
    for (auto it = p.elements().rbegin(); it != p.elements().rend(); ++it) {
        if (it->type == plat::BezierPath::ElementType::CurveTo) return it->points[2];
        if (it->type != plat::BezierPath::ElementType::Close) return it->points[0];
    }
    return {};
}

inline double distance(CGPoint a, CGPoint b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Direction of a → b in degrees, clockwise from twelve o'clock on a y-down panel.
inline double bearing(CGPoint a, CGPoint b) {
    return std::atan2(b.x - a.x, a.y - b.y) * 180.0 / std::numbers::pi;
}

inline CGPoint polarDeg(CGPoint c, double d, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {c.x + d * std::sin(a), c.y - d * std::cos(a)};
}

// The point a recorded text was centred on (its kerned box, less the trailing kern's half).
inline CGPoint textCentre(const plat::DrawOp& op) {
    return {op.point.x + op.size.width / 2 - op.kern / 2, op.point.y + op.size.height / 2};
}

inline void expectColour(const plat::Color& c, int rgb, double alpha, double tol = 1e-6) {
    EXPECT_NEAR(c.red, ((rgb >> 16) & 0xFF) / 255.0, tol);
    EXPECT_NEAR(c.green, ((rgb >> 8) & 0xFF) / 255.0, tol);
    EXPECT_NEAR(c.blue, (rgb & 0xFF) / 255.0, tol);
    EXPECT_NEAR(c.alpha, alpha, tol);
}

inline void expectNear(CGPoint a, CGPoint b, double tol = 1e-6) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// The text operations of a recording, in order.
inline std::vector<plat::DrawOp> textOps(const std::vector<plat::DrawOp>& ops) {
    std::vector<plat::DrawOp> found;
    for (const plat::DrawOp& op : ops)
        if (op.kind == plat::DrawOp::Kind::Text) found.push_back(op);
    return found;
}

// The first operation that draws exactly `text`; null when none does.
inline const plat::DrawOp* findText(const std::vector<plat::DrawOp>& ops, const std::string& text) {
    for (const plat::DrawOp& op : ops)
        if (op.text == text) return &op;
    return nullptr;
}

// The shield-cased meter of the compressor panels, field by field: casing 4, `face`, the title in
// "Futura-Bold" at 15 with kern 3, the gain-reduction scale and caption or the VU ones, no box,
// the built-in needle.
inline VUStyle shieldMeter(const char* title, int face, bool grScale) {
    VUStyle style;
    style.casing = 4;
    style.face = face;
    style.grScale = grScale;
    style.title = title;
    style.titleFont = "Futura-Bold";
    style.titleSize = 15;
    style.titleKern = 3;
    style.caption = grScale ? "GAIN REDUCTION" : "VU";
    style.boxed = false;
    style.needle = -1;
    style.needleBase = -1;
    return style;
}

// Two recordings draw the same: operation by operation the same kind, bounds, colour, text and
// gradient stop colours.
inline void expectSameDrawing(const std::vector<plat::DrawOp>& got,
                              const std::vector<plat::DrawOp>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("drawing operation " + std::to_string(i));
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].bounds, want[i].bounds);
        EXPECT_EQ(got[i].color, want[i].color);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].fontName, want[i].fontName);
        ASSERT_EQ(got[i].stops.size(), want[i].stops.size());
        for (std::size_t s = 0; s < got[i].stops.size(); ++s)
            EXPECT_EQ(got[i].stops[s].color, want[i].stops[s].color);
    }
}

} // namespace orv::ui::test
