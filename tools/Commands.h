// The subcommands of `quorvel`.
#pragma once

#include "Args.h"

#include <string>
#include <vector>

namespace quorvel {

struct Command {
    std::string name;
    std::string summary;
    std::string usage;       // the synopsis after "quorvel "
    std::string description; // paragraphs after the synopsis
    std::vector<OptionSpec> options;
    int (*run)(const ParsedArgs& args) = nullptr;
    // Set for a command whose code lives in the panel module (name and summary only): loads the
    // module and gives the whole command. Throws RunError when the module cannot be loaded.
    Command (*load)() = nullptr;
};

Command listCommand();
Command infoCommand();
Command processCommand();
Command stateCommand();
Command validateCommand();
// In the panel module (they draw):
Command panelCommand();
Command showCommand();
Command sheetCommand();
// Their entries in the executable's command list (PanelModule.cpp).
Command panelCommandEntry();
Command showCommandEntry();
Command sheetCommandEntry();

// The full help of one command.
std::string commandHelp(const Command& command);

// Takes the --components folders of a parsed command line into account.
void useComponentFolders(const ParsedArgs& args);

} // namespace quorvel
