// The workspace: opens a web page in the browser or a folder in the file browser.
//
// The real opener spawns `xdg-open <url>` directly (no shell, so nothing in the address is ever
// interpreted as a command). Tests install a RecordingURLOpener and look at what was asked.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

class URLOpener {
public:
    virtual ~URLOpener() = default;
    // True when the opener accepted the address.
    virtual bool open(const std::string& url) = 0;
};

// Runs `xdg-open` (or the program given) with the address as its only argument.
class XdgURLOpener : public URLOpener {
public:
    explicit XdgURLOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
    bool open(const std::string& url) override;

private:
    std::string program_;
};

// Remembers every address it is asked to open.
class RecordingURLOpener : public URLOpener {
public:
    bool open(const std::string& url) override;
    std::vector<std::string> opened() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

class Workspace {
public:
    static Workspace& shared();

    // Opens an absolute URL ("https://...", "file:///...") or an absolute path. Anything else
    // (an empty text, a relative name, a text that could be read as a command-line option or
    // that holds control characters) is refused without reaching the opener.
    bool openURL(const std::string& url);

    // Replaces the opener; nullptr restores the xdg-open one.
    void setOpener(std::shared_ptr<URLOpener> opener);

private:
    std::mutex mutex_;
    std::shared_ptr<URLOpener> opener_;
};

} // namespace plat
