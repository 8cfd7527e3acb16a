// quorvel validate: checks plug-ins, each in a child process of its own.
#include "Commands.h"
#include "Errors.h"
#include "FourCC.h"
#include "UnitReportJson.h"
#include "Validation.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel {

namespace {

// The descriptor both sides agree on: startChild puts the pipe's write end here, and runValidate
// in the child passes the same number to runChecksInChild.
constexpr int kChildFd = 3;
// These limits cover all checks of one plug-in together, not each check.
constexpr int kTimeoutSeconds = 300;
constexpr int kQuickTimeoutSeconds = 120;

struct CheckLine {
    bool passed = false;
    std::string check;
    std::string detail;
};

struct PluginRun {
    Plugin plugin;
    std::vector<CheckLine> checks;
};

// Counts results as they come in and shows them in one of two ways: text lines at once, or one
// JSON object from finish. Call line for each result before finish, since the totals come from
// those calls and not from runs.
class Reporter {
public:
    explicit Reporter(bool json) : json_(json) {}

    void line(const Plugin& plugin, const CheckLine& line) {
        (line.passed ? passed_ : failed_)++;
        if (json_) return;
        std::cout << (line.passed ? "PASS " : "FAIL ") << plugin.shortName() << ": " << line.check
                  << (line.detail.empty() ? "" : " (" + line.detail + ")") << "\n"
                  << std::flush;
    }

    int finish(const std::vector<PluginRun>& runs) {
        if (json_) {
            Json list = Json::array();
            for (const auto& run : runs) {
                Json checks = Json::array();
                for (const auto& c : run.checks)
                    checks.push_back(
                        Json{{"check", c.check}, {"passed", c.passed}, {"detail", c.detail}});
                list.push_back(Json{{"name", run.plugin.name},
                                    {"subtype", fourCCString(run.plugin.desc.componentSubType)},
                                    {"bundlePath", run.plugin.bundlePath},
                                    {"checks", checks}});
            }
            std::cout << Json{{"plugins", list}, {"passed", passed_}, {"failed", failed_}}.dump(2)
                      << "\n";
        } else {
            std::cout << passed_ << " passed, " << failed_ << " failed\n";
        }
        return failed_ ? kExitFailed : kExitOk;
    }

private:
    bool json_;
    int passed_ = 0;
    int failed_ = 0;
};

std::string selfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) throw RunError("cannot find the quorvel executable");
    return std::string(path, static_cast<size_t>(n));
}

// Starts `quorvel validate --child INDEX` with its report pipe on fd 3 and its stdout
// joined to stderr.
pid_t startChild(const Plugin& plugin, bool quick, int& readFd) {
    int fds[2];
    // Close-on-exec keeps both original descriptors out of the started program; the copy on
    // kChildFd gets through because dup2 does not copy that flag.
    if (pipe2(fds, O_CLOEXEC) != 0) throw RunError("cannot make a pipe");
    const std::string self = selfPath();
    const std::string index = std::to_string(plugin.index);
    std::vector<const char*> argv = {"quorvel", "validate", "--child", index.c_str()};
    if (quick) argv.push_back("--quick");
    argv.push_back(nullptr);
    std::cout.flush();
    const pid_t pid = fork();
    if (pid < 0) throw RunError("cannot start a child process");
    if (pid == 0) {
        // When the write end already is descriptor 3, dup2 onto itself would leave close-on-exec
        // set and the exec would close the report pipe, so the flag is cleared instead.
        if (fds[1] == kChildFd)
            fcntl(kChildFd, F_SETFD, 0);
        else
            dup2(fds[1], kChildFd);
        // What a plug-in prints to stdout goes to stderr, so it does not mix with the PASS lines
        // or the JSON.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execv(self.c_str(), const_cast<char* const*>(argv.data()));
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers
        // inherited from the parent, and runChild then sees status 127.
        _exit(127);
    }
    // The child must hold the last write end: with this copy open, read would not report end of
    // file after the child ends.
    close(fds[1]);
    readFd = fds[0];
    return pid;
}

// Returns true only for a finished check. A BEGIN line stores its name in begun and a result
// clears it, so a name left there is the check that was running when the child stopped. In a line
// of PASS, render and ok split by tabs, the first tab is at 4 and the second at 6 of the rest,
// which gives check "render" and detail "ok".
bool parseLine(const std::string& text, CheckLine& line, std::string& begun) {
    const auto tab = text.find('\t');
    if (tab == std::string::npos) return false;
    const std::string kind = text.substr(0, tab);
    const std::string rest = text.substr(tab + 1);
    if (kind == "BEGIN") {
        begun = rest;
        return false;
    }
    if (kind != "PASS" && kind != "FAIL") return false;
    const auto tab2 = rest.find('\t');
    line.passed = kind == "PASS";
    line.check = rest.substr(0, tab2);
    line.detail = tab2 == std::string::npos ? "" : rest.substr(tab2 + 1);
    begun.clear();
    return true;
}

// Reads the pipe until end of file or the deadline, reaps the child, then adds at most one failure
// of its own when the way the child ended does not fit what it reported.
PluginRun runChild(const Plugin& plugin, bool quick, Reporter& reporter) {
    PluginRun run{plugin, {}};
    auto record = [&](CheckLine line) {
        reporter.line(plugin, line);
        run.checks.push_back(std::move(line));
    };
    int fd = -1;
    const pid_t pid = startChild(plugin, quick, fd);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(quick ? kQuickTimeoutSeconds : kTimeoutSeconds);
    std::string pending, begun;
    bool timedOut = false;
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fd, POLLIN, 0};
        // Waits at most a second at a time before the loop looks at the deadline again; with 400
        // ms left it waits no more than 400.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        // A read can end in the middle of a line, so only text up to a line break is parsed and
        // the rest waits in pending for the next read.
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            CheckLine line;
            if (parseLine(pending.substr(0, nl), line, begun)) record(std::move(line));
            pending.erase(0, nl + 1);
        }
    }
    close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string during = begun.empty() ? "" : " during \"" + begun + "\"";
    // Tested before the signal case, since the SIGKILL sent at the deadline would otherwise be
    // reported as a crash.
    if (timedOut) {
        record({false, begun.empty() ? "run" : begun,
                "timed out after " +
                    std::to_string(quick ? kQuickTimeoutSeconds : kTimeoutSeconds) + " s"});
    } else if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        record({false, begun.empty() ? "run" : begun,
                "crashed with signal " + std::to_string(sig) + " (" + strsignal(sig) + ")"});
    } else if (!WIFEXITED(status) ||
               (WEXITSTATUS(status) != kExitOk && WEXITSTATUS(status) != kExitFailed) ||
               !begun.empty()) {
        // Also covers a child that exits with an expected status in the middle of a check, as when
        // a plug-in calls exit(0): begun still holds the name, and that check is recorded as
        // failed.
        record({false, begun.empty() ? "run" : begun,
                "the check process ended with status " + std::to_string(WEXITSTATUS(status)) +
                    during});
    } else if (run.checks.empty()) {
        record({false, "run", "the check process reported nothing"});
    }
    return run;
}

std::vector<Plugin> pluginsToCheck(const ParsedArgs& args) {
    std::vector<Plugin> chosen;
    if (args.positionals.empty()) {
        for (auto& p : installedPlugins()) {
            if (p.desc.componentType == kAudioUnitType_Effect ||
                p.desc.componentType == kAudioUnitType_MusicEffect)
                chosen.push_back(std::move(p));
        }
        return chosen;
    }
    for (const auto& name : args.positionals) {
        Plugin p = findPlugin(name);
        // Two names can lead to the same plug-in; comparing registry indexes keeps the first and
        // drops the repeat.
        bool seen = false;
        for (const auto& c : chosen)
            seen |= c.index == p.index;
        if (!seen) chosen.push_back(std::move(p));
    }
    return chosen;
}

int runValidate(const ParsedArgs& args) {
    const bool quick = args.has("quick");
    // This is the process that startChild started. It has to return here, or it would go on to
    // start children of its own.
    if (auto child = args.value("child")) {
        const long index = parseIntOption("child", *child, 0, 1 << 20);
        return runChecksInChild(static_cast<size_t>(index), quick, kChildFd);
    }
    useComponentFolders(args);
    const auto plugins = pluginsToCheck(args);
    // Goes on without plug-ins so that --json still prints an object, with an empty list and zero
    // counts.
    if (plugins.empty()) std::cerr << "no plug-ins to validate\n" << searchedFoldersHelp();
    Reporter reporter(args.has("json"));
    std::vector<PluginRun> runs;
    for (const auto& plugin : plugins)
        runs.push_back(runChild(plugin, quick, reporter));
    const int status = reporter.finish(runs);
    // A validation that checked nothing has not passed.
    return plugins.empty() ? kExitFailed : status;
}

} // namespace

Command validateCommand() {
    return {"validate",
            "check plug-ins the way a host's validator does",
            "validate [NAME...] [--quick] [--json] [--components DIR]",
            "Checks every named plug-in (default: every installed effect), each in a process of\n"
            "its own, and prints one PASS or FAIL line per check and the summary line\n"
            "\"N passed, N failed\". The exit status is 1 when a check fails or there is no\n"
            "plug-in to check.\n",
            {{"quick", false, false, false, "", "fewer formats and shorter renders"},
             {"json", false, false, false, "", "print the results as one JSON object"},
             {"child", true, false, true, "INDEX", ""},
             componentsOption()},
            &runValidate};
}

} // namespace quorvel
