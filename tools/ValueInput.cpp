/*
 * Turns the text typed for a parameter into the float to set. readValue tries the text as a value
 * string first, exactly and then without regard to case, and only then as a number, which it
 * weighs as a position against the value string that begins with it. unitLabel supplies the unit
 * that may follow the value, and a text that gives no value ends in an InputError.
 */
#include "ValueInput.h"

#include "Args.h"
#include "Errors.h"
#include "FloatText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace quorvel {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

namespace {

// `text` without `unit` at its end (and the spaces before it), when it ends so.
std::optional<std::string> withoutUnit(const std::string& text, const std::string& unit) {
    // Text that is nothing but the unit is not cut. With the unit "s", "2.2 s" becomes "2.2".
    if (unit.empty() || text.size() <= unit.size()) return std::nullopt;
    if (!equalIgnoringCase(text.substr(text.size() - unit.size()), unit)) return std::nullopt;
    std::string rest = text.substr(0, text.size() - unit.size());
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
        rest.pop_back();
    return rest;
}

// The number a value string begins with when the rest is a unit or a ratio ("85 Hz", "4:1",
// "2x", "+3", "1.0"); none for "1/64", "Off" or "Inf:1".
std::optional<double> leadingNumber(const std::string& s) {
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '+' ||
                       s[0] == '-' || s[0] == '.'))
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(v)) return std::nullopt;
    const unsigned char next = static_cast<unsigned char>(*end);
    // strtod stops at the first character it cannot use, and that one decides: "4:1" stops at the
    // colon and gives 4, "1/64" stops at the slash and gives none.
    if (next == '\0' || std::isspace(next) || next == ':' || std::isalpha(next)) return v;
    return std::nullopt;
}

bool takesPositions(const ParamInfo& p) {
    return p.valueStrings || p.unit == kAudioUnitParameterUnit_Indexed ||
           p.unit == kAudioUnitParameterUnit_Boolean;
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

} // namespace

float readValue(const ParamInfo& p, const std::string& text) {
    std::vector<std::string> forms{text};
    // The typed text stays first, so a value string that itself ends in the unit is matched before
    // the shortened form.
    if (auto bare = withoutUnit(text, unitLabel(p))) forms.push_back(*bare);

    const std::vector<std::string> none;
    const auto& strings = p.valueStrings ? *p.valueStrings : none;
    const auto position = [&](size_t i) { return p.minValue + static_cast<float>(i); };
    // The exact pass runs first so that value strings differing only in case can still be told
    // apart.
    for (size_t i = 0; i < strings.size(); ++i)
        if (strings[i] == text) return position(i);
    for (const auto& form : forms)
        for (size_t i = 0; i < strings.size(); ++i)
            if (equalIgnoringCase(strings[i], form)) return position(i);

    double number = 0;
    if (std::none_of(forms.begin(), forms.end(),
                     [&](const std::string& form) { return parseNumber(form, number); })) {
        std::string hint;
        for (const auto& s : strings)
            hint += (hint.empty() ? "" : ", ") + quoted(s);
        if (!hint.empty()) hint = " (one of " + hint + ", or a number)";
        throw InputError(quoted(text) + " is not a value of " + p.name + hint);
    }

    // The value string that reads as this number, if one does.
    std::optional<size_t> named;
    for (size_t i = 0; i < strings.size() && !named; ++i)
        if (leadingNumber(strings[i]) == number) named = i;

    const float value = static_cast<float>(number);
    // Compared as floats: a typed 0.1 equals a lower bound stored as 0.1f, while as a double it
    // would fall just below it and be refused.
    const bool inRange = value >= p.minValue && value <= p.maxValue;
    const bool whole = std::nearbyint(value - p.minValue) == value - p.minValue;
    // The value string wins when the number cannot be a position or when both readings agree. With
    // positions 0 to 4, 85 is out of range, so "85 Hz" at index 2 gives 2.
    if (named && (!inRange || !whole || position(*named) == value)) return position(*named);
    if (!inRange)
        throw InputError(p.name + " takes values from " + floatText(p.minValue) + " to " +
                         floatText(p.maxValue) + ", not " + text);
    if (!takesPositions(p)) return value;
    if (!whole)
        throw InputError(p.name + " takes whole positions from " + floatText(p.minValue) + " to " +
                         floatText(p.maxValue) + ", not " + text);
    if (named) {
        // The value is whole and not below minValue here, so the difference is an index; the table
        // may be shorter than the range, which the next test covers.
        const auto index = static_cast<size_t>(value - p.minValue);
        const std::string other =
            index < strings.size() ? " (" + quoted(strings[index]) + ")" : std::string();
        throw InputError(p.name + "=" + text + " could mean " + quoted(strings[*named]) +
                         " (position " + floatText(position(*named)) + ") or position " +
                         floatText(value) + other + "; give the value string instead");
    }
    return value;
}

} // namespace quorvel
