// Errors that end a command, each with the exit code it stands for.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,   // a check failed, or the unit or a file failed while working
    kExitBadInput = 2, // bad usage, unknown plug-in, unreadable or unsuitable input
};

struct ToolError : std::runtime_error {
    ToolError(int code, const std::string& message) : std::runtime_error(message), exitCode(code) {}
    int exitCode;
};

// Bad command line: reported with a pointer to the command's help.
struct UsageError : ToolError {
    explicit UsageError(const std::string& message) : ToolError(kExitBadInput, message) {}
};

// Input the command cannot work with (unknown plug-in, unreadable file, refused format).
struct InputError : ToolError {
    explicit InputError(const std::string& message) : ToolError(kExitBadInput, message) {}
};

// The unit or the file system failed while the command ran.
struct RunError : ToolError {
    explicit RunError(const std::string& message) : ToolError(kExitFailed, message) {}
};

// Prints "quorvel COMMAND: warning: MESSAGE" on standard error; the work goes on.
void warn(const std::string& message);
// The command named in warnings (set once the command line names it).
void setCommandName(const std::string& name);

// "GetProperty failed (-10879)": a message with an Audio Unit status appended.
std::string withStatus(const std::string& what, long status);

} // namespace quorvel
