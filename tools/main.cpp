// quorvel: the suite's host command.
#include "Commands.h"
#include "Errors.h"
#include "Plugins.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>

namespace quorvel {

// Expects a command already passed through loaded(), as both callers in run() do, because the
// description and options printed here are read straight from it.
std::string commandHelp(const Command& command) {
    std::string text = "usage: quorvel " + command.usage + "\n\n";
    // Paragraphs of the description, each wrapped to the help's width.
    for (size_t at = 0; at < command.description.size();) {
        // find() gives npos when no blank line is left, and min() turns that into the text's
        // length. For "ab\n\ncd" the first pass has end 2 and moves at to 4; the second has end 6
        // and moves at to 8, past the size of 6, which stops the loop.
        const size_t end =
            std::min(command.description.find("\n\n", at), command.description.size());
        // at is zero only for the first paragraph, so the separator goes between paragraphs and
        // not before the first.
        text +=
            (at ? "\n" : "") + wrapWords(command.description.substr(at, end - at), 0, kHelpWidth);
        at = end + 2;
    }
    text += "\noptions:\n" + describeOptions(command.options) +
            "  -h, --help              show this help\n";
    return text;
}

void useComponentFolders(const ParsedArgs& args) {
    addComponentFolders(args.all("components"));
}

namespace {

// The order here is the order of the help listing. Each call builds a new vector, so callers hold
// copies and not shared entries.
std::vector<Command> allCommands() {
    return {listCommand(),     infoCommand(),       processCommand(),   stateCommand(),
            validateCommand(), panelCommandEntry(), showCommandEntry(), sheetCommandEntry()};
}

// The whole command, loading its code first when it lives in the panel module.
Command loaded(const Command& command) {
    // An entry without a load function is already whole and is returned as a copy.
    return command.load ? command.load() : command;
}

std::string mainHelp() {
    std::string text = "usage: quorvel COMMAND [ARGS...]\n\n"
                       "Opens the suite's Audio Unit bundles, renders audio files through them\n"
                       "and checks them.\n\ncommands:\n";
    // Uses just the name and summary of the unloaded entries, so the general help doesn't need the
    // panel module.
    for (const auto& c : allCommands()) {
        std::string name = "  " + c.name;
        // Pads to a 12-character column, so a four-letter name gets six spaces after it. The
        // indent takes two, and resize() would cut a name longer than ten.
        name.resize(12, ' ');
        text += name + c.summary + "\n";
    }
    text += "\nA plug-in is named by its name (\"thrusta\") or its subtype code (\"Trsa\").\n"
            "Bundles are looked up in --components DIR, AU_COMPONENT_PATH,\n"
            "~/Library/Audio/Plug-Ins/Components and /Library/Audio/Plug-Ins/Components,\n"
            "then, when neither --components DIR nor AU_COMPONENT_PATH is given, in the\n"
            "Components folder of the build tree this command was built in.\n"
            "\nexit status: 0 success, 1 a check or the work failed, 2 bad usage or bad input.\n"
            "Run \"quorvel COMMAND --help\" for a command's options; \"quorvel --version\" prints\n"
            "the suite's version.\n";
    return text;
}

int run(const std::vector<std::string>& argv) {
    // A missing command counts as bad usage, so the help goes to stderr with a failing status;
    // help that was asked for goes to stdout with success.
    if (argv.empty()) {
        std::cerr << mainHelp();
        return kExitBadInput;
    }
    const std::string& name = argv.front();
    if (name == "--version") {
        // The suite's version, which its bundles carry too.
        std::cout << "quorvel " << QUORVEL_VERSION << "\n";
        return kExitOk;
    }
    if (name == "-h" || name == "--help" || name == "help") {
        if (argv.size() > 1) {
            // An unknown name after "help" falls through to the general help.
            for (const auto& c : allCommands())
                if (c.name == argv[1]) {
                    std::cout << commandHelp(loaded(c));
                    return kExitOk;
                }
        }
        std::cout << mainHelp();
        return kExitOk;
    }
    for (const auto& entry : allCommands()) {
        if (entry.name != name) continue;
        setCommandName(name);
        // Declared outside the try because parsing, help and the run below all need the loaded
        // command.
        Command command;
        try {
            command = loaded(entry);
        } catch (const ToolError& e) {
            std::cerr << "quorvel " << name << ": " << e.what() << "\n";
            return e.exitCode;
        }
        ParsedArgs args;
        try {
            // Skips the command's own name; with nothing after it the list is empty.
            args = parseArgs({argv.begin() + 1, argv.end()}, command.options);
        } catch (const UsageError& e) {
            std::cerr << "quorvel " << name << ": " << e.what() << "\n"
                      << "Run \"quorvel " << name << " --help\" for its usage.\n";
            return kExitBadInput;
        }
        // Checked after parsing, so a UsageError from parseArgs is reported in place of the help.
        if (args.help) {
            std::cout << commandHelp(command);
            return kExitOk;
        }
        try {
            return command.run(args);
        } catch (const UsageError& e) {
            std::cerr << "quorvel " << name << ": " << e.what() << "\n"
                      << "Run \"quorvel " << name << " --help\" for its usage.\n";
            return e.exitCode;
        } catch (const ToolError& e) {
            std::cerr << "quorvel " << name << ": " << e.what() << "\n";
            return e.exitCode;
        }
    }
    // Reached only when no entry matched, since a matching one returns or throws inside the loop.
    std::cerr << "quorvel: unknown command \"" << name << "\"\n"
              << "Run \"quorvel --help\" for the commands.\n";
    return kExitBadInput;
}

} // namespace
} // namespace quorvel

int main(int argc, char** argv) {
    try {
        // Runs before any command, and inside the try so that an exception from it is reported
        // too.
        quorvel::useBuildComponentFolder();
        return quorvel::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        // Catches standard exceptions that run() lets through, and reports them as failed work
        // instead of ending in terminate().
        std::cerr << "quorvel: " << e.what() << "\n";
        return quorvel::kExitFailed;
    }
}
