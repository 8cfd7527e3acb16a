// The quorvel executable run as a child process for the tool tests: its HOME, where its output
// goes, the environment variables it gets or loses, and what it left behind when it ended.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quorveltest {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How a child runs. AU_COMPONENT_PATH is always removed from its environment.
struct ChildSetup {
    std::string home;
    std::string outPath = "/dev/null"; // its standard output
    std::string errPath;               // its standard error
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> unset;
};

// Starts `quorvel args...` and returns its process id; finish with waitChild.
int startChild(const std::vector<std::string>& args, const ChildSetup& setup);
// Waits for the child and reads what it wrote to the setup's output files (the standard output
// stays empty when it went to /dev/null). A child killed by a signal exits with 128 + signal.
RunResult waitChild(int pid, const ChildSetup& setup);

// A fresh folder for the running test, named `prefix` and the test's name, under ORV_TEST_TMP (or
// the system's temporary folder), with an empty "home" folder inside.
std::filesystem::path freshTestFolder(const std::string& prefix);

// A file's bytes (empty when it cannot be read).
std::string slurp(const std::string& path);

} // namespace quorveltest
