/*
 * Forks and executes quorvel under a controlled environment, then collects its exit code and
 * output. startChild sends the child's streams to the files named in the setup, and waitChild
 * reads them once the child has ended, so both need the same setup. freshTestFolder prepares a
 * clean place for such files.
 */
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace quorveltest {

int startChild(const std::vector<std::string>& args, const ChildSetup& setup) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<const char*> argv = {QUORVEL_BIN};
        for (const auto& a : args)
            argv.push_back(a.c_str());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        setenv("HOME", setup.home.c_str(), 1);
        unsetenv("AU_COMPONENT_PATH");
        // Applied after the fixed changes, so an entry here can replace HOME; a name in both lists
        // ends up unset.
        for (const auto& [name, value] : setup.set)
            setenv(name.c_str(), value.c_str(), 1);
        for (const auto& name : setup.unset)
            unsetenv(name.c_str());
        if (!freopen(setup.outPath.c_str(), "w", stdout) ||
            !freopen(setup.errPath.c_str(), "w", stderr))
            _exit(126);
        execv(QUORVEL_BIN, const_cast<char* const*>(argv.data()));
        // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    return pid;
}

std::filesystem::path freshTestFolder(const std::string& prefix) {
    const char* tmp = std::getenv("ORV_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir =
        std::filesystem::path(tmp && *tmp ? tmp : std::filesystem::temp_directory_path()) /
        (prefix + info->name());
    // Clears what an earlier run of the same test left behind.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "home");
    return dir;
}

RunResult waitChild(int pid, const ChildSetup& setup) {
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    // A child ended by signal 11 yields 139.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (setup.outPath != "/dev/null") r.out = slurp(setup.outPath);
    r.err = slurp(setup.errPath);
    return r;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace quorveltest
