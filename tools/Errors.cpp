/*
 * Writes warnings to standard error under the current command's name, held in one function-local
 * static that stays empty until setCommandName fills it, and appends status numbers to messages.
 */
#include "Errors.h"

#include <iostream>

namespace quorvel {

namespace {

std::string& commandName() {
    static std::string name;
    return name;
}

} // namespace

void warn(const std::string& message) {
    std::cerr << "quorvel" << (commandName().empty() ? "" : " " + commandName())
              << ": warning: " << message << "\n";
}

void setCommandName(const std::string& name) {
    commandName() = name;
}

std::string withStatus(const std::string& what, long status) {
    return what + " (" + std::to_string(status) + ")";
}

} // namespace quorvel
