// Command-line parsing: options of a subcommand ("--name value", "--name=value",
// flags), positional arguments and "--" to end the options.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct OptionSpec {
    std::string name; // without the leading "--"
    bool takesValue = false;
    bool repeatable = false;
    bool hidden = false; // internal: left out of the help
    std::string valueName{};
    std::string help{};
};

class ParsedArgs {
public:
    bool help = false;
    std::vector<std::string> positionals;

    bool has(const std::string& name) const { return values_.count(name) != 0; }
    // The value of an option given once; empty when absent.
    std::optional<std::string> value(const std::string& name) const;
    // Every value of a repeatable option, in command-line order.
    std::vector<std::string> all(const std::string& name) const;

    void add(const std::string& name, std::string value) {
        values_[name].push_back(std::move(value));
    }

private:
    std::map<std::string, std::vector<std::string>> values_;
};

// Throws UsageError for an unknown option, a missing value or an option given twice
// that is not repeatable. "-h" and "--help" set `help`.
ParsedArgs parseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

// Help text is wrapped at this width; option help starts at the column.
constexpr size_t kHelpWidth = 80;
constexpr size_t kHelpColumn = 26;

// The words of `text` (spaces and line breaks both part them) in lines of at most `width`
// columns, each indented by `indent` spaces and ended by a line break.
std::string wrapWords(const std::string& text, size_t indent, size_t width);

// The option lines of a command's help.
std::string describeOptions(const std::vector<OptionSpec>& specs);

// "--components DIR", accepted by every command.
OptionSpec componentsOption();

// "--tempo BPM": the tempo the host offers through its beat-and-tempo callback.
OptionSpec tempoOption();
// The --tempo value (a number from 1 to 999), or empty when the option is absent.
std::optional<double> tempoFrom(const ParsedArgs& args);

// "--rate HZ": the sample rate a unit is initialised at before it reports itself.
OptionSpec rateOption();
// The --rate value, or 48000 when the option is absent. Throws UsageError for a rate that is no
// whole number from 1 to 1000000 (the unit may still refuse it).
double rateFrom(const ParsedArgs& args);

// A whole number in [minValue, maxValue]; throws UsageError naming the option.
long parseIntOption(const std::string& option, const std::string& text, long minValue,
                    long maxValue);
// A finite decimal number; false when the whole text is not one.
bool parseNumber(const std::string& text, double& value);

} // namespace quorvel
