/*
 * Checks an address and hands it to a replaceable opener, by default one that starts a separate
 * program. openURL refuses malformed text first, then picks the opener under the mutex and calls
 * it after unlocking. A true result from the spawning opener means the program started, not that
 * the page opened.
 */
#include "AppKit/Workspace.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace plat {
namespace {

// "scheme:..." with a scheme of a letter followed by letters, digits, "+", "-" or ".".
bool hasScheme(const std::string& s) {
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool acceptable(const std::string& url) {
    if (url.empty()) return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    return url[0] == '/' || hasScheme(url);
}

} // namespace

bool XdgURLOpener::open(const std::string& url) {
    std::string program = program_;
    // Copied because argv needs writable char pointers.
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener's chatter must not land in the host's terminal or log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself instead of setting errno.
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // Reap the child without holding up the caller.
    std::thread([pid] {
        int status = 0;
        // Retries only when a signal interrupts the wait.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool RecordingURLOpener::open(const std::string& url) {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return true;
}

std::vector<std::string> RecordingURLOpener::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

Workspace& Workspace::shared() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static Workspace* workspace = new Workspace;
    return *workspace;
}

bool Workspace::openURL(const std::string& url) {
    if (!acceptable(url)) return false;
    std::shared_ptr<URLOpener> opener;
    {
        std::lock_guard lock(mutex_);
        if (!opener_) opener_ = std::make_shared<XdgURLOpener>();
        // This reference keeps the opener alive if setOpener replaces it during the call.
        opener = opener_;
    }
    return opener->open(url);
}

void Workspace::setOpener(std::shared_ptr<URLOpener> opener) {
    std::lock_guard lock(mutex_);
    opener_ = std::move(opener);
}

} // namespace plat
