// The checks `quorvel validate` runs on one plug-in, each in a fresh unit where it
// needs one, and what they report.
#pragma once

#include "Plugins.h"

#include <string>
#include <vector>

namespace quorvel {

struct CheckResult {
    bool passed = true;
    std::string detail;
};

struct CheckContext {
    const Plugin& plugin;
    bool quick = false; // shorter renders and fewer formats
};

struct Check {
    const char* name;
    CheckResult (*run)(const CheckContext&);
};

// Every check in the order they run.
std::vector<Check> validationChecks();

// The checks of each group.
void addBasicChecks(std::vector<Check>& checks);
void addFormatChecks(std::vector<Check>& checks);
void addAudioChecks(std::vector<Check>& checks);
void addStateChecks(std::vector<Check>& checks);

// Runs every check on the plug-in at `index` of the registry and writes one line per
// check to `fd`: "BEGIN\t<check>" before it starts, then "PASS\t<check>\t<detail>" or
// "FAIL\t<check>\t<detail>". Returns the exit code of the child process.
int runChecksInChild(size_t index, bool quick, int fd);

} // namespace quorvel
