// CFURL: file-system locations and absolute URL strings.
#include "CoreFoundation/CFInternal.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace cfimpl;

// Builds and takes apart URLs whose fields are set at creation and then only read, apart from one
// lazily made string. File URLs all come from makeFileURL, which normalizes an absolute path and
// derives the percent-encoded text from it, so the two agree. The editing functions change a copy
// of the path and call it again, leaving the source URL alone. Other URLs keep only their text,
// and functions that need a path return null for them.
struct CFOpaqueURL : Object {
    CFOpaqueURL() : Object(kURLType) {}
    // The cache owns one reference; it is still null if CFURLGetString was never called.
    ~CFOpaqueURL() override { CFRelease(cachedString.load()); }

    bool equals(const Object& other) const override {
        // A directory and a non-directory URL for the same path differ, because only the
        // directory's text ends in a slash ("/" is always a directory).
        return text == static_cast<const CFOpaqueURL&>(other).text;
    }
    CFHashCode hash() const override { return hashBytes(text.data(), text.size()); }
    std::string describe(int) const override { return text; }

    std::string text;    // the whole URL
    bool isFile = false; // path below is meaningful
    std::string path;    // absolute, no trailing slash except for "/"
    bool isDirectory = false;
    std::atomic<CFStringRef> cachedString{nullptr}; // made on first CFURLGetString
};

namespace {

// strchr also matches the terminating NUL, so a zero byte would pass here; percentEncodePath tests
// for it first.
bool isUnreservedPathByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("-._~/!$&'()*+,;=:@", c) != nullptr;
}

std::string percentEncodePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes must be unsigned for the shift below to give an index of 0 to 15. Multi-byte
    // characters are escaped byte by byte: C3 A9 becomes "%C3%A9".
    for (unsigned char c : path) {
        if (c != 0 && isUnreservedPathByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// False for a malformed escape or one that decodes to NUL or to invalid UTF-8.
bool percentDecode(std::string_view text, std::string& out) {
    const auto hexValue = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, "%4" fails.
        if (i + 2 >= text.size()) return false;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Checked only at the end, since one character may be spread over several escapes.
    return isValidUtf8(out);
}

// Collapses repeated slashes and drops a trailing one (keeping "/").
std::string normalizePath(const std::string& path) {
    // "//a//b/" becomes "/a/b"; "." and ".." components are kept as they are.
    std::string out;
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

CFURLRef makeFileURL(const std::string& absolutePath, bool isDirectory) {
    auto* url = new CFOpaqueURL;
    url->isFile = true;
    url->path = normalizePath(absolutePath);
    url->isDirectory = isDirectory || url->path == "/";
    url->text = "file://" + percentEncodePath(url->path);
    if (url->isDirectory && url->path != "/") url->text += '/';
    return url;
}

std::string currentDirectory() {
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        // ERANGE means the buffer was too small, so it is doubled and tried again; any other
        // failure falls back to the root.
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// Start of the last path component of a normalized path.
size_t lastComponentStart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the extension's dot in the last component, or npos.
size_t extensionDot(const std::string& path) {
    const size_t start = lastComponentStart(path);
    const size_t dot = path.rfind('.');
    // Rejects a dot in an earlier folder ("/a.b/c"), a leading dot ("/.profile") and a trailing
    // one ("/a."). With several dots the last counts, so "/a.tar.gz" has the extension "gz".
    if (dot == std::string::npos || dot <= start || dot + 1 == path.size())
        return std::string::npos;
    return dot;
}

bool schemeLength(std::string_view text, size_t& length) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(text[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    length = colon;
    return true;
}

} // namespace

CFTypeID CFURLGetTypeID(void) {
    return kURLType;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle,
                                       Boolean isDirectory) {
    if (filePath == nullptr) return nullptr;
    const std::string& path = stringText(filePath);
    if (path.empty()) return nullptr;
    // Only the flag marks a directory: a trailing slash in the path is dropped by makeFileURL and
    // not taken as a hint.
    if (path[0] == '/') return makeFileURL(path, isDirectory);
    return makeFileURL(currentDirectory() + "/" + path, isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory) {
    if (buffer == nullptr || bufLen <= 0) return nullptr;
    // Needed only during the call, as the URL builds its own path text.
    Owned path(CFStringCreateWithBytes(nullptr, buffer, bufLen, kCFStringEncodingUTF8, false));
    if (!path) return nullptr;
    return CFURLCreateWithFileSystemPath(nullptr, static_cast<CFStringRef>(path.get()),
                                         kCFURLPOSIXPathStyle, isDirectory);
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
    if (URLString == nullptr) return nullptr;
    std::string text = stringText(URLString);
    size_t schemeLen = 0;
    if (!schemeLength(text, schemeLen)) {
        if (baseURL == nullptr || text.empty()) return nullptr;
        // Relative reference: against the base's root for "/x", else its folder.
        const std::string& base = baseURL->text;
        size_t authorityEnd = base.find("//");
        authorityEnd = authorityEnd == std::string::npos ? base.find(':') + 1
                                                         : base.find('/', authorityEnd + 2);
        if (text[0] == '/') {
            text = base.substr(0, authorityEnd) + text;
        } else {
            const size_t lastSlash = base.rfind('/');
            text = (lastSlash == std::string::npos || lastSlash < authorityEnd
                        ? base.substr(0, authorityEnd) + "/"
                        : base.substr(0, lastSlash + 1)) +
                   text;
        }
        // Measured again because the text now begins with the base's scheme.
        if (!schemeLength(text, schemeLen)) return nullptr;
    }
    // Rejects spaces and control characters. Without the unsigned cast, UTF-8 bytes from 0x80 up
    // could be negative and be refused too.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ') return nullptr;

    std::string scheme = text.substr(0, schemeLen);
    // Lowercased only for the comparison; a non-file URL keeps the spelling it was given.
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "file") {
        std::string_view rest = std::string_view(text).substr(schemeLen + 1);
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            const size_t slash = rest.find('/');
            const std::string_view host = rest.substr(0, slash);
            // An empty host and "localhost" both mean this machine, and neither reaches the stored
            // text.
            if (!host.empty() && host != "localhost") return nullptr;
            rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
        }
        std::string path;
        if (rest.empty() || rest[0] != '/' || !percentDecode(rest, path)) return nullptr;
        // The path begins with '/', so back() is valid; here a trailing slash does mark a
        // directory.
        return makeFileURL(path, path.back() == '/');
    }
    auto* url = new CFOpaqueURL;
    url->text = std::move(text);
    return url;
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
    if (url == nullptr || !url->isFile) return nullptr;
    const size_t start = lastComponentStart(url->path);
    // For "/a/b" start is 3, giving "/a"; for "/a" and for "/" itself start is 1, giving "/".
    const std::string parent = start <= 1 ? "/" : url->path.substr(0, start - 1);
    return makeFileURL(parent, true);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url,
                                               CFStringRef pathComponent, Boolean isDirectory) {
    if (url == nullptr || !url->isFile || pathComponent == nullptr) return nullptr;
    // Doubled slashes, as when the URL is the root, are collapsed by makeFileURL.
    return makeFileURL(url->path + "/" + stringText(pathComponent), isDirectory);
}

CFURLRef CFURLCreateCopyDeletingPathExtension(CFAllocatorRef, CFURLRef url) {
    if (url == nullptr || !url->isFile) return nullptr;
    const size_t dot = extensionDot(url->path);
    return makeFileURL(dot == std::string::npos ? url->path : url->path.substr(0, dot),
                       url->isDirectory);
}

CFURLRef CFURLCreateCopyAppendingPathExtension(CFAllocatorRef, CFURLRef url,
                                               CFStringRef extension) {
    // The root has no last component to extend.
    if (url == nullptr || !url->isFile || extension == nullptr || url->path == "/") return nullptr;
    return makeFileURL(url->path + "." + stringText(extension), url->isDirectory);
}

CFStringRef CFURLGetString(CFURLRef url) {
    if (url == nullptr) return nullptr;
    // The text is fixed for the URL's life; keep one string object with it.
    auto* self = const_cast<CFOpaqueURL*>(url);
    if (self->cachedString == nullptr) {
        CFStringRef made = makeString(url->text);
        CFStringRef expected = nullptr;
        // Threads may race to fill the cache: the first stores its string, and a loser releases
        // its own so that all callers get the same borrowed object.
        if (!self->cachedString.compare_exchange_strong(expected, made)) CFRelease(made);
    }
    return self->cachedString.load();
}

Boolean CFURLHasDirectoryPath(CFURLRef url) {
    return url && url->isDirectory;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle) {
    if (url == nullptr || !url->isFile) return nullptr;
    return makeString(url->path);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
    if (url == nullptr || !url->isFile || buffer == nullptr || maxBufLen <= 0) return false;
    // One extra byte is for the NUL; on failure the buffer is left unwritten.
    if (static_cast<CFIndex>(url->path.size()) + 1 > maxBufLen) return false;
    std::memcpy(buffer, url->path.c_str(), url->path.size() + 1);
    return true;
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
    if (url == nullptr) return nullptr;
    if (!url->isFile) {
        std::string text = url->text;
        const size_t query = text.find_first_of("?#");
        if (query != std::string::npos) text.resize(query);
        if (text.size() > 1 && text.back() == '/') text.pop_back();
        return makeString(text.substr(text.rfind('/') + 1));
    }
    // Without this case the root would give an empty string.
    if (url->path == "/") return makeString("/");
    return makeString(url->path.substr(lastComponentStart(url->path)));
}

CFStringRef CFURLCopyPathExtension(CFURLRef url) {
    if (url == nullptr || !url->isFile) return nullptr;
    const size_t dot = extensionDot(url->path);
    // extensionDot refuses a trailing dot, so the extension is never empty.
    return dot == std::string::npos ? nullptr : makeString(url->path.substr(dot + 1));
}

CFStringRef CFURLCopyScheme(CFURLRef url) {
    if (url == nullptr) return nullptr;
    size_t len = 0;
    return schemeLength(url->text, len) ? makeString(url->text.substr(0, len)) : nullptr;
}
