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
};

Command listCommand();
Command infoCommand();
Command processCommand();
Command stateCommand();
Command validateCommand();
Command panelCommand();
Command showCommand();
Command sheetCommand();

// The full help of one command.
std::string commandHelp(const Command& command);

// Takes the --components folders of a parsed command line into account.
void useComponentFolders(const ParsedArgs& args);

} // namespace quorvel
