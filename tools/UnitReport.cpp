/*
 * Takes a snapshot of an open unit into a plain UnitReport and turns that snapshot into JSON or
 * into aligned text. Reading needs the live unit, and latency and tail are meant to be read after
 * initialisation, which initialisedReport arranges through startSession. The output functions work
 * from the snapshot alone and ask the unit nothing. JSON keeps raw numbers for programs, while the
 * text form replaces them with labels, value strings and dotted versions.
 */
#include "UnitReportJson.h"

#include "FloatText.h"
#include "FourCC.h"

#include <array>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace quorvel {

// The rate is stored as the caller gives it, not asked of the unit. It must be the rate the unit
// was initialised at, because the latency in samples is later computed from it.
UnitReport readReport(const Plugin& plugin, AudioUnit au, double sampleRate) {
    UnitReport r;
    r.plugin = plugin;
    r.sampleRate = sampleRate;
    r.latencySeconds = readLatency(au);
    r.tailSeconds = readTail(au);
    r.channelLayouts = readChannelLayouts(au);
    r.presentPreset = readPresentPreset(au);
    r.factoryPresets = readFactoryPresets(au);
    r.parameters = readParameters(au);
    return r;
}

UnitReport initialisedReport(UnitSession& session, double sampleRate,
                             const std::function<void()>& beforeInitialize) {
    // Nothing is rendered for a report; the limit is there because startSession sets one before
    // initialising.
    constexpr UInt32 kMaxFrames = 512;
    startSession(session, sampleRate, 2, kMaxFrames, beforeInitialize);
    return readReport(session.plugin(), session.au(), sampleRate);
}

namespace {

Json presetJson(const PresetInfo& p) {
    return Json{{"number", p.number}, {"name", p.name}};
}

// Six significant digits without trailing zeros: 512 frames at 48000 Hz print as 0.0106667, and
// the rate itself as 48000.
std::string number(double v) {
    std::ostringstream s;
    s << std::setprecision(6) << v;
    return s.str();
}

// Text already as wide as the column comes back whole, so a long entry is not cut.
std::string padded(std::string s, size_t width) {
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

// A negative count is shown as "any", so the pairs -1, -1 and -1, -2 read the same here;
// reportJson keeps the numbers and so the difference.
std::string layoutText(const AUChannelInfo& l) {
    auto count = [](SInt16 n) { return n < 0 ? std::string("any") : std::to_string(n); };
    return count(l.inChannels) + " in, " + count(l.outChannels) + " out";
}

} // namespace

// The upper 16 bits form the first part and one byte each the other two, all in decimal:
// 0x00020A01 gives 2.10.1.
std::string versionText(UInt32 version) {
    return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + "." +
           std::to_string(version & 0xFF);
}

std::string valueText(const ParamInfo& p, float value) {
    // Rounding an infinity or a NaN to an integer has no defined result, so such values skip the
    // lookup and are printed as numbers.
    if (p.valueStrings && std::isfinite(value)) {
        // The strings count from the minimum: with a minimum of 1, a value of 3 gives index 2, the
        // third string. An index outside the list falls through to the number.
        const long index = std::lround(value - p.minValue);
        if (index >= 0 && static_cast<size_t>(index) < p.valueStrings->size())
            return (*p.valueStrings)[static_cast<size_t>(index)];
    }
    return floatText(value);
}

Json reportJson(const UnitReport& r) {
    Json layouts = Json::array();
    for (const auto& l : r.channelLayouts)
        layouts.push_back(Json::array({l.inChannels, l.outChannels}));
    Json presets = Json::array();
    for (const auto& p : r.factoryPresets)
        presets.push_back(presetJson(p));
    Json params = Json::array();
    for (const auto& p : r.parameters) {
        Json j;
        j["id"] = p.id;
        j["name"] = p.name;
        // A float widened directly to double would show its rounding error, 0.1 printing as
        // 0.10000000149011612; the conversion gives the short form instead.
        j["min"] = floatAsShortDouble(p.minValue);
        j["max"] = floatAsShortDouble(p.maxValue);
        j["default"] = floatAsShortDouble(p.defaultValue);
        j["value"] = floatAsShortDouble(p.value);
        j["unit"] = p.unit;
        // An absent unit name or string list becomes null rather than a missing key, so every
        // parameter object has the same keys.
        j["unitName"] = p.unitName ? Json(*p.unitName) : Json(nullptr);
        j["valueStrings"] = p.valueStrings ? Json(*p.valueStrings) : Json(nullptr);
        j["meter"] = p.meter();
        j["flags"] = p.flags;
        params.push_back(std::move(j));
    }
    // The ordered JSON type keeps keys as inserted, so this is the order a reader sees. The sample
    // count is rounded, not truncated, since seconds times rate can fall just below a whole
    // number.
    return Json{{"name", r.plugin.name},
                {"type", fourCCString(r.plugin.desc.componentType)},
                {"subtype", fourCCString(r.plugin.desc.componentSubType)},
                {"manufacturer", fourCCString(r.plugin.desc.componentManufacturer)},
                {"version", r.plugin.version},
                {"sampleRate", r.sampleRate},
                {"latencySeconds", r.latencySeconds},
                {"latencySamples", std::llround(r.latencySeconds * r.sampleRate)},
                {"tailSeconds", r.tailSeconds},
                {"channelLayouts", layouts},
                {"presentPreset", presetJson(r.presentPreset)},
                {"factoryPresets", presets},
                {"parameters", params}};
}

std::string parameterValuesJson(const std::vector<ParamInfo>& parameters) {
    // Starting from an explicit object makes an empty parameter list print as {} rather than null.
    // Names are the keys, so of two parameters with one name the later value stands.
    Json values = Json::object();
    for (const auto& p : parameters)
        values[p.name] = floatAsShortDouble(p.value);
    return values.dump(2) + "\n";
}

void printReport(std::ostream& out, const UnitReport& r) {
    const Plugin& p = r.plugin;
    out << p.name << "\n"
        << "  type " << fourCCString(p.desc.componentType) << ", subtype "
        << fourCCString(p.desc.componentSubType) << ", manufacturer "
        << fourCCString(p.desc.componentManufacturer) << ", version " << versionText(p.version)
        << "\n";
    if (!p.bundlePath.empty()) out << "  bundle " << p.bundlePath << "\n";
    out << "  latency " << number(r.latencySeconds) << " s ("
        << std::llround(r.latencySeconds * r.sampleRate) << " samples at " << number(r.sampleRate)
        << " Hz), tail " << number(r.tailSeconds) << " s\n";
    out << "  channel layouts:";
    for (size_t i = 0; i < r.channelLayouts.size(); ++i)
        out << (i ? "; " : " ") << layoutText(r.channelLayouts[i]);
    out << (r.channelLayouts.empty() ? " none\n" : "\n");
    out << "  present preset: " << r.presentPreset.number << " \"" << r.presentPreset.name
        << "\"\n";
    out << "  factory presets:" << (r.factoryPresets.empty() ? " none" : "") << "\n";
    for (const auto& preset : r.factoryPresets)
        out << "    " << padded(std::to_string(preset.number), 4) << preset.name << "\n";
    out << "  parameters:" << (r.parameters.empty() ? " none" : "") << "\n";
    // Stops before the table, so a unit without parameters gets no lone heading.
    if (r.parameters.empty()) return;

    // Columns as wide as their longest entry; the unit column comes last.
    const std::array<std::string, 7> heading = {"id",  "name",    "value", "min",
                                                "max", "default", "unit"};
    std::vector<std::array<std::string, 7>> rows;
    for (const auto& param : r.parameters) {
        std::string unit = unitLabel(param);
        // A meter in hertz might read "Hz, meter"; one without a unit label reads just "meter".
        if (param.meter()) unit += unit.empty() ? "meter" : ", meter";
        rows.push_back({std::to_string(param.id), param.name, valueText(param, param.value),
                        valueText(param, param.minValue), valueText(param, param.maxValue),
                        valueText(param, param.defaultValue), unit});
    }
    std::array<size_t, 7> width{};
    for (size_t c = 0; c < width.size(); ++c) {
        // The heading sets the least width, and the rows can only widen it.
        width[c] = heading[c].size();
        for (const auto& row : rows)
            width[c] = std::max(width[c], row[c].size());
    }
    auto printRow = [&](const std::array<std::string, 7>& row) {
        out << "    ";
        // The last column is left out of the loop and printed unpadded, so lines do not end in
        // filler spaces. The others get two spaces of gap.
        for (size_t c = 0; c + 1 < row.size(); ++c)
            out << padded(row[c], width[c] + 2);
        out << row.back() << "\n";
    };
    printRow(heading);
    for (size_t i = 0; i < rows.size(); ++i) {
        printRow(rows[i]);
        // Rows were built in parameter order, so row i belongs to parameter i.
        const auto& strings = r.parameters[i].valueStrings;
        if (!strings) continue;
        // Indented by the width of the id column and its gap, which puts the list under the name.
        out << "    " << std::string(width[0] + 2, ' ') << "values:";
        for (size_t k = 0; k < strings->size(); ++k)
            out << (k ? ", " : " ") << (*strings)[k];
        out << "\n";
    }
}

} // namespace quorvel
