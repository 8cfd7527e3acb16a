/*
 * Checks a command line word by word against the option table of a command and also lays out the
 * help text from that table. parseArgs stores option values as plain text in a ParsedArgs;
 * tempoFrom and rateFrom convert that text later through parseNumber and parseIntOption. An
 * out-of-range number therefore surfaces when the command asks for it, not during parsing. Both
 * stages report bad input by throwing UsageError.
 */
#include "Args.h"

#include "Errors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace quorvel {

// A flag is stored with an empty string, so it gives "" here and not nullopt. For a repeated
// option the first value wins.
std::optional<std::string> ParsedArgs::value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
}

std::vector<std::string> ParsedArgs::all(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
}

namespace {

const OptionSpec* findSpec(const std::vector<OptionSpec>& specs, const std::string& name) {
    for (const auto& spec : specs)
        if (spec.name == name) return &spec;
    return nullptr;
}

} // namespace

ParsedArgs parseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is too short to be an option and counts as positional. A word such as "-6"
        // must come after "--" to be taken as one.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Parsing goes on after a help request, so a bad option later on the line still throws.
        if (arg == "-h" || arg == "--help") {
            parsed.help = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) throw UsageError("unknown option " + arg);
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so "--components=a=b" has the value "a=b". The value is copied
        // out before the name is cut. "--tempo=" counts as having a value, an empty one.
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionSpec* spec = findSpec(specs, name);
        if (!spec) throw UsageError("unknown option --" + name);
        if (parsed.has(name) && !spec->repeatable)
            throw UsageError("--" + name + " is given more than once");
        if (!spec->takesValue) {
            if (inlineValue) throw UsageError("--" + name + " takes no value");
            parsed.add(name, "");
            continue;
        }
        if (inlineValue) {
            parsed.add(name, *inlineValue);
        } else {
            // The next word is taken whatever it looks like, even if it starts with "--". The
            // pre-increment keeps the loop from parsing it again.
            if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
            parsed.add(name, args[++i]);
        }
    }
    return parsed;
}

// A word too long for the width stays whole on a line of its own. Empty text still gives one line
// of indent, which describeOptions needs when it writes an option name over it.
std::string wrapWords(const std::string& text, size_t indent, size_t width) {
    std::string out, line(indent, ' ');
    bool lineEmpty = true;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        // Two separators in a row give an empty word, so runs of spaces collapse.
        if (word.empty()) continue;
        if (!lineEmpty && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.assign(indent, ' ');
            lineEmpty = true;
        }
        line += (lineEmpty ? "" : " ") + word;
        lineEmpty = false;
    }
    return out + line + "\n";
}

std::string describeOptions(const std::vector<OptionSpec>& specs) {
    std::string text;
    for (const auto& spec : specs) {
        if (spec.hidden) continue;
        std::string name = "  --" + spec.name;
        if (spec.takesValue) name += " " + spec.valueName;
        std::string help = wrapWords(spec.help, kHelpColumn, kHelpWidth);
        // The name replaces as many indent spaces as it has characters, so the help stays in its
        // column. "  --tempo BPM" has 13 characters and fits, as 13 + 2 <= 26; beyond 24
        // characters the name gets its own line.
        if (name.size() + 2 <= kHelpColumn)
            help.replace(0, name.size(), name);
        else
            help = name + "\n" + help;
        text += help;
    }
    return text;
}

OptionSpec componentsOption() {
    return {"components", true,  true,
            false,        "DIR", "look for bundles in DIR first (may be repeated)"};
}

OptionSpec tempoOption() {
    return {"tempo", true,
            false,   false,
            "BPM",   "offer the plug-in a host tempo of BPM, 1 to 999 (default: no host tempo)"};
}

std::optional<double> tempoFrom(const ParsedArgs& args) {
    const auto text = args.value("tempo");
    if (!text) return std::nullopt;
    double bpm = 0;
    // parseNumber has already refused NaN, which would pass both range comparisons.
    if (!parseNumber(*text, bpm) || bpm < 1 || bpm > 999)
        throw UsageError("--tempo needs a number of beats per minute from 1 to 999, not \"" +
                         *text + "\"");
    return bpm;
}

OptionSpec rateOption() {
    return {"rate", true,
            false,  false,
            "HZ",   "initialise the plug-in at HZ, stereo, before it reports (default 48000)"};
}

double rateFrom(const ParsedArgs& args) {
    const auto text = args.value("rate");
    return text ? static_cast<double>(parseIntOption("rate", *text, 1, 1000000)) : 48000.0;
}

long parseIntOption(const std::string& option, const std::string& text, long minValue,
                    long maxValue) {
    // strtol reports overflow through errno and does not reset it on success, so it is cleared
    // first. Empty text needs its own test: it leaves end at the terminator with value 0 and looks
    // like a success.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < minValue || value > maxValue)
        throw UsageError("--" + option + " needs a whole number from " + std::to_string(minValue) +
                         " to " + std::to_string(maxValue) + ", not \"" + text + "\"");
    return value;
}

bool parseNumber(const std::string& text, double& value) {
    // strtod would skip leading white space, so it is refused beforehand. After this test value is
    // overwritten even when the result is false.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && errno == 0 && std::isfinite(value);
}

} // namespace quorvel
