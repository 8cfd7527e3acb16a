// The child process of `quorvel validate`: runs every check on one plug-in and reports
// each over a pipe, so that a crash ends only this process.
#include "Errors.h"
#include "Validation.h"

#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>

namespace quorvel {

std::vector<Check> validationChecks() {
    std::vector<Check> checks;
    addBasicChecks(checks);
    addFormatChecks(checks);
    addAudioChecks(checks);
    addStateChecks(checks);
    return checks;
}

namespace {

// Tabs and line breaks would break the line protocol.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

void send(int fd, const std::string& line) {
    const std::string text = line + "\n";
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

} // namespace

int runChecksInChild(size_t index, bool quick, int fd) {
    const auto plugins = installedPlugins();
    if (index >= plugins.size()) {
        send(fd, "FAIL\tfind the plug-in\tthe registry lists no plug-in " + std::to_string(index));
        return kExitFailed;
    }
    const CheckContext ctx{plugins[index], quick};
    bool allPassed = true;
    for (const auto& check : validationChecks()) {
        send(fd, std::string("BEGIN\t") + check.name);
        CheckResult result;
        try {
            result = check.run(ctx);
        } catch (const std::exception& e) {
            result = {false, e.what()};
        }
        allPassed &= result.passed;
        send(fd, std::string(result.passed ? "PASS\t" : "FAIL\t") + check.name + "\t" +
                     oneLine(result.detail));
    }
    return allPassed ? kExitOk : kExitFailed;
}

} // namespace quorvel
