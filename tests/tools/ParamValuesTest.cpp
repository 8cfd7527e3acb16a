// quorvel's --set against the suite's own bundles: every bound and default `info` prints is taken
// as printed, and value texts select positions by one rule.
#include "ToolRunner.h"

#include <cctype>
#include <filesystem>
#include <optional>
#include <sstream>

namespace quorveltest {
namespace {

const std::string kEffectsDir = QUORVEL_TEST_EFFECTS_DIR;

class QuorvelParamValues : public ScratchDir {
protected:
    RunResult run(std::vector<std::string> args) const {
        args.push_back("--components");
        args.push_back(kEffectsDir);
        return runQuorvel(args);
    }
    // `state NAME --save` after the settings.
    RunResult save(const std::string& plugin, const std::vector<std::string>& settings) const {
        std::vector<std::string> args = {"state", plugin, "--save", path("state.aupreset")};
        for (const auto& s : settings) {
            args.push_back("--set");
            args.push_back(s);
        }
        return run(args);
    }
    // The parameters of the state saved last, as `state --load --json` prints them.
    nlohmann::json loaded(const std::string& plugin) const {
        const RunResult r = run({"state", plugin, "--load", path("state.aupreset"), "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? parseJson(r.out)["parameters"] : nlohmann::json::array();
    }
};

nlohmann::json byName(const nlohmann::json& params, const std::string& name) {
    for (const auto& p : params)
        if (p["name"] == name) return p;
    ADD_FAILURE() << "no parameter " << name;
    return nlohmann::json::object();
}

// The rows of the parameter table of `info`'s text: id, name, value, min, max, default and the
// unit, split at runs of two or more spaces (the unit may be missing).
std::vector<std::vector<std::string>> parameterRows(const std::string& info) {
    std::vector<std::vector<std::string>> rows;
    const auto table = info.find("  parameters:\n");
    if (table == std::string::npos) return rows;
    std::istringstream lines(info.substr(table));
    std::string line;
    std::getline(lines, line); // "parameters:"
    std::getline(lines, line); // the heading
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        size_t at = line.find_first_not_of(' ');
        while (at != std::string::npos && at < line.size()) {
            size_t end = line.find("  ", at);
            cells.push_back(line.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
        }
        if (!cells.empty() && cells[0].rfind("values:", 0) != 0) rows.push_back(cells);
    }
    return rows;
}

// The digits of a decimal's mantissa without its leading and trailing zeros.
size_t significantDigits(const std::string& number) {
    std::string digits;
    for (const char c : number.substr(0, number.find_first_of("eE")))
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    const auto last = digits.find_last_not_of('0');
    return last - first + 1;
}

TEST_F(QuorvelParamValues, EveryBoundAndDefaultInfoPrintsIsTakenAsPrinted) {
    size_t bundles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kEffectsDir)) {
        if (entry.path().extension() != ".component") continue;
        const std::string plugin = entry.path().stem().string();
        SCOPED_TRACE(plugin);
        ++bundles;
        const RunResult text = run({"info", plugin});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        const RunResult json = run({"info", plugin, "--json"});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const auto params = parseJson(json.out)["parameters"];
        const auto rows = parameterRows(text.out);
        ASSERT_EQ(rows.size(), params.size()) << text.out;
        // JSON prints a number as the shortest decimal that reads back to the same float, which
        // never needs more than nine digits (0.4, not 0.4000000059604645).
        for (const auto& p : params)
            for (const char* field : {"min", "max", "default"})
                EXPECT_LE(significantDigits(p[field].dump()), 9u)
                    << p["name"] << " " << field << " " << p[field].dump();
        for (const size_t column : {3, 4, 5}) { // min, max, default
            SCOPED_TRACE(column);
            std::vector<std::string> settings;
            for (size_t i = 0; i < rows.size(); ++i) {
                ASSERT_GE(rows[i].size(), 6u) << text.out;
                if (params[i]["meter"].get<bool>()) continue;
                settings.push_back(rows[i][1] + "=" + rows[i][column]);
            }
            // Twice, so that a lock switch set late in the list holds no value set before it.
            std::vector<std::string> twice = settings;
            twice.insert(twice.end(), settings.begin(), settings.end());
            const RunResult r = save(plugin, twice);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            if (column != 3) continue;
            // At their minimums no lock switch holds a parameter: each keeps the value set.
            const auto values = loaded(plugin);
            for (const auto& p : params) {
                if (p["meter"].get<bool>()) continue;
                EXPECT_EQ(byName(values, p["name"])["value"], p["min"]) << p["name"];
            }
        }
    }
    EXPECT_GE(bundles, 1u);
}

TEST_F(QuorvelParamValues, ValueTextsSelectPositionsByOneRule) {
    struct Case {
        const char* plugin;
        const char* setting;
        std::optional<double> value; // the value set; none when refused
        const char* message;         // a part of the refusal
    };
    const Case cases[] = {
        // Value strings in any case, with or without the unit info shows.
        {"thrusta", "KNEE=med", 1, ""},
        {"thrusta", "RATIO=4:1", 3, ""},
        {"platura", "DECAY=2.2 s", 2.2, ""},
        {"platura", "DECAY=2.2s", 2.2, ""},
        {"polisque", "LOW Q=4", 3, ""},
        {"hexvan", "LOW MID Q=2.0", 3, ""},
        // A number that reads as one value string and is no other position's number.
        {"polisque", "LOW FREQ=85", 12, ""},
        {"thrusta", "RELEASE=0.2", 2, ""},
        {"thrusta", "RATIO=1", 1, ""},
        // A number that names one position by its value string and another by its number.
        {"thrusta", "RATIO=4", std::nullopt, "\"4:1\" (position 3) or position 4 (\"6:1\")"},
        {"polisque", "LOW Q=4.0", std::nullopt, "\"4\" (position 3) or position 4 (\"5\")"},
        {"hexvan", "LOW MID Q=2", std::nullopt, "\"2.0\" (position 3) or position 2 (\"1.0\")"},
        {"shavlo", "OVERSAMPLING=2", std::nullopt, "\"2x\" (position 0) or position 2"},
        // Whole positions only.
        {"arcmu", "AUTO GAIN=0.5", std::nullopt, "whole positions from 0 to 1, not 0.5"},
        {"platura", "PRE-DELAY NOTE=3.5", std::nullopt, "whole positions"},
        {"shavlo", "CLIP GUARD=0.5", std::nullopt, "whole positions"},
        // Bounds are printed as info prints them.
        {"platura", "DECAY=0.3", std::nullopt, "DECAY takes values from 0.4 to 60, not 0.3"},
        {"thrusta", "KNEE=wide", std::nullopt, "\"Hard\", \"Med\", \"Soft\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + " " + c.setting);
        const RunResult r = save(c.plugin, {c.setting});
        if (!c.value) {
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string name = std::string(c.setting).substr(0, std::string(c.setting).find('='));
        EXPECT_EQ(byName(loaded(c.plugin), name)["value"].get<double>(), *c.value);
    }
}

} // namespace
} // namespace quorveltest
