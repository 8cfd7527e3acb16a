// quorvel sheet: lays PNG pictures out in rows on one labelled contact sheet.
#include "Args.h"
#include "Commands.h"
#include "Errors.h"
#include "PendingFile.h"
#include "PngOutput.h"

#include <AppKit/Bitmap.h>
#include <AppKit/Canvas.h>
#include <AppKit/Font.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvel {

namespace {

constexpr int kMargin = 16;    // around the sheet and between pictures
constexpr int kLabelBand = 24; // above each picture, for its label
constexpr double kLabelSize = 13;
constexpr long kDefaultColumns = 4;

struct Entry {
    std::string label;
    plat::Bitmap picture;
};

// "LABEL=FILE": the label ends at the first "=", so the file name may hold one.
Entry readEntry(const std::string& arg) {
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq + 1 == arg.size())
        throw UsageError("expects LABEL=PICTURE.png, not \"" + arg + "\"");
    const std::string path = arg.substr(eq + 1);
    auto picture = plat::Bitmap::readPNG(path);
    if (!picture) throw InputError("cannot read " + path + " as a PNG picture");
    return {arg.substr(0, eq), std::move(*picture)};
}

// Rows of `columns` pictures in the order given, each picture at its own pixel size under its
// label band; a row is as tall as its tallest picture. The sheet is as wide as its widest row.
plat::Bitmap layOut(const std::vector<Entry>& entries, size_t columns) {
    struct Row {
        size_t first, count;
        int height;
    };
    std::vector<Row> rows;
    int width = 0, height = kMargin;
    for (size_t first = 0; first < entries.size(); first += columns) {
        Row row{first, std::min(columns, entries.size() - first), 0};
        int rowWidth = kMargin;
        for (size_t i = first; i < first + row.count; ++i) {
            rowWidth += entries[i].picture.pixelWidth() + kMargin;
            row.height = std::max(row.height, entries[i].picture.pixelHeight());
        }
        width = std::max(width, rowWidth);
        height += kLabelBand + row.height + kMargin;
        rows.push_back(row);
    }

    plat::Bitmap sheet(width, height);
    if (!sheet.isValid()) throw InputError("the pictures make a sheet too large to draw");
    plat::Canvas canvas(sheet.surface());
    canvas.fillRect({{0, 0}, {double(width), double(height)}}, plat::Color::fromRGB(0x1B1C1F));
    const plat::Font font = plat::Font::systemFont(kLabelSize, plat::FontWeight::Bold);
    int y = kMargin;
    for (const Row& row : rows) {
        int x = kMargin;
        for (size_t i = row.first; i < row.first + row.count; ++i) {
            const plat::Bitmap& picture = entries[i].picture;
            const double w = picture.pixelWidth(), h = picture.pixelHeight();
            canvas.saveGState();
            canvas.clipToRect({{double(x), double(y)}, {w, double(kLabelBand)}});
            const plat::AttributedString label(entries[i].label, font,
                                               plat::Color::fromRGB(0xD8D9DC));
            canvas.drawText(label, {double(x), y + (kLabelBand - label.size().height) / 2});
            canvas.restoreGState();
            canvas.drawBitmap(picture, {{double(x), double(y + kLabelBand)}, {w, h}});
            x += picture.pixelWidth() + kMargin;
        }
        y += kLabelBand + row.height + kMargin;
    }
    return sheet;
}

int runSheet(const ParsedArgs& args) {
    if (args.positionals.size() < 2) throw UsageError("expects OUT.png and LABEL=PICTURE.png...");
    const auto columns = static_cast<size_t>(parseIntOption(
        "columns", args.value("columns").value_or(std::to_string(kDefaultColumns)), 1, 100));
    std::vector<Entry> entries;
    for (size_t i = 1; i < args.positionals.size(); ++i)
        entries.push_back(readEntry(args.positionals[i]));
    PendingFile out(args.positionals.front());
    writePng(layOut(entries, columns), out);
    return kExitOk;
}

} // namespace

Command sheetCommand() {
    const Command entry = sheetCommandEntry(); // the name and summary the command list shows
    return {entry.name,
            entry.summary,
            "sheet OUT.png LABEL=PICTURE.png... [--columns N]",
            "Draws the pictures, each at its own size under its LABEL, in rows of N in the order\n"
            "given, 16 pixels apart and from the edges, with a 24-pixel label band above each;\n"
            "a row is as tall as its tallest picture. Writes the sheet to OUT.png.\n",
            {{"columns", true, false, false, "N",
              "pictures per row, 1 to 100 (default " + std::to_string(kDefaultColumns) + ")"}},
            &runSheet};
}

} // namespace quorvel
