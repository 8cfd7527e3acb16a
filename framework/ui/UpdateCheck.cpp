/*
 * Fetches a version document, keeps its answer in the user defaults and tells from there whether a
 * newer version exists and which page to open. check() decides whether a fetch is due; its
 * completion handler parses the body and hands it to store(), which bumps the generation counter
 * last. available() and pageURL() do not touch the network: they read the stored values and
 * validate them again. available() needs setProduct() to have run first.
 */
#include "framework/ui/UpdateCheck.h"

#include "framework/ui/CFText.h"
#include "framework/ui/UpdateCheckTesting.h"
#include "framework/ui/UpdateDocument.h"

#include <AppKit/URLSession.h>
#include <AppKit/UserDefaults.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace orv::ui::update {

const char* const kDocumentURL = "https://www.quorvel.com/quorvel_sound_plugins/version.json";
const char* const kPageURL = "https://www.quorvel.com/quorvel_sound_plugins/";

const char* const kLatestKey = "QUORVEL.update.latest";
const char* const kURLKey = "QUORVEL.update.url";
const char* const kPluginsKey = "QUORVEL.update.plugins";
const char* const kCheckedAtKey = "QUORVEL.update.checkedAt";

namespace {

// Constant-initialised, so a setProduct() call during the static initialisation of another source
// is not overwritten later.
const char* gPluginKey = nullptr;
const char* gOwnVersion = nullptr;
std::atomic<bool> gStarted{false};

std::function<double()>& timeSource() {
    static std::function<double()> source;
    return source;
}

double now() {
    const auto& source = timeSource();
    return source ? source() : CFAbsoluteTimeGetCurrent();
}

plat::UserDefaults& defaults() {
    return plat::UserDefaults::standard();
}

// A stored answer younger than the cache time spares a fetch. A check time in the future (a
// clock set back, a hand-edited file) counts as stale, so it cannot stop checks for good.
bool cachedAnswerIsFresh() {
    // An answer stored without a plug-in dictionary does not count as fresh, so the next process
    // fetches again.
    if (!defaults().hasKey(kPluginsKey)) return false;
    const double age = now() - defaults().doubleForKey(kCheckedAtKey);
    // An age of 43199 is fresh; 43200 and -1 are not.
    return age >= 0 && age < kCacheSeconds;
}

bool parsesAsURL(const std::string& address) {
    CFStringRef text = createCFString(address);
    if (!text) return false;
    CFURLRef url = CFURLCreateWithString(nullptr, text, nullptr);
    CFRelease(text);
    if (!url) return false;
    CFRelease(url);
    return true;
}

// The caller owns the result. The dictionary retains keys and values itself, so the local
// references are released in each round; a pair whose text cannot be converted is dropped.
CFDictionaryRef
createPluginsDictionary(const std::vector<std::pair<std::string, std::string>>& entries) {
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (const auto& [key, value] : entries) {
        CFStringRef k = createCFString(key);
        CFStringRef v = createCFString(value);
        if (k && v) CFDictionarySetValue(dict, k, v);
        if (k) CFRelease(k);
        if (v) CFRelease(v);
    }
    return dict;
}

void store(const Document& doc) {
    defaults().setString(kLatestKey, doc.version);
    // A document without an address leaves the previously stored one in place.
    if (doc.url) defaults().setString(kURLKey, *doc.url);
    if (doc.plugins) {
        CFDictionaryRef plugins = createPluginsDictionary(*doc.plugins);
        defaults().setObject(kPluginsKey, plugins);
        CFRelease(plugins);
    } else {
        // A leftover dictionary would keep overriding the suite-wide version in available().
        defaults().removeObject(kPluginsKey);
    }
    defaults().setDouble(kCheckedAtKey, now());
    // Comes last, so a reader that sees the new count finds the whole answer stored.
    generation().fetch_add(1);
}

// The value of a version component: its leading digits, saturating instead of overflowing.
std::uint64_t componentValue(std::string_view component) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : component) {
        if (c < '0' || c > '9') break;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying: 1844674407370955161 followed by 5 is exactly the maximum,
        // followed by 6 it saturates, and further digits leave it there.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

// Takes the next "."-separated component off the front of a version.
std::string_view nextComponent(std::string_view& rest) {
    const std::size_t dot = rest.find('.');
    const std::string_view first = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    return first;
}

} // namespace

void setProduct(const char* pluginKey, const char* ownVersion) {
    gPluginKey = pluginKey;
    gOwnVersion = ownVersion;
}

void check() {
    // The flag is set before anything else, so a fresh cache, an unusable address or a failed
    // fetch also uses up this process's one attempt.
    if (gStarted.exchange(true)) return;

    const char* override = std::getenv("ORV_UPDATE_URL");
    if (!override && cachedAnswerIsFresh()) return;
    const std::string address = override ? override : kDocumentURL;
    if (!parsesAsURL(address)) return;

    plat::URLRequest request;
    request.url = address;
    request.timeoutInterval = 15;
    request.ignoreLocalCache = true;
    // The session answers on the main run loop, where the defaults are written.
    plat::URLSession::shared().dataTask(request, [](const plat::URLResult& result) {
        // A failed fetch leaves the old answer and its check time alone, so a later process may
        // try again.
        if (!result.ok() || result.data.empty()) return;
        if (auto doc = parseDocument(result.data)) store(*doc);
    });
}

std::optional<std::string> available() {
    if (!gPluginKey || !gOwnVersion) return std::nullopt;
    std::optional<std::string> v = defaults().stringForKey(kLatestKey);
    if (CFDictionaryRef plugins = defaults().copyDictionaryForKey(kPluginsKey)) {
        // Once per-plug-in versions are stored, the suite-wide one no longer counts.
        v.reset();
        if (CFStringRef key = createCFString(gPluginKey)) {
            const void* entry = CFDictionaryGetValue(plugins, key);
            // The defaults can hold other property-list types here, hence the type check before
            // the cast.
            if (entry && CFGetTypeID(entry) == CFStringGetTypeID())
                v = cfText(static_cast<CFStringRef>(entry));
            CFRelease(key);
        }
        CFRelease(plugins);
    }
    if (v && isVersionText(*v) && isNewer(*v, gOwnVersion)) return v;
    return std::nullopt;
}

bool isNewer(std::string_view a, std::string_view b) {
    // A side without further components counts 0 there, as does an empty component.
    while (!a.empty() || !b.empty()) {
        // "1.10" beats "1.9" as 10 > 9, while "1.0" and "1" are equal, so neither is newer.
        const std::uint64_t x = componentValue(nextComponent(a));
        const std::uint64_t y = componentValue(nextComponent(b));
        if (x != y) return x > y;
    }
    return false;
}

std::string pageURL() {
    if (const auto stored = defaults().stringForKey(kURLKey)) {
        if (CFStringRef text = createCFString(*stored)) {
            CFURLRef url = CFURLCreateWithString(nullptr, text, nullptr);
            CFRelease(text);
            if (url) {
                CFStringRef scheme = CFURLCopyScheme(url);
                const bool https = cfText(scheme) == "https";
                // An address without a scheme gives null, which CFRelease must not receive.
                if (scheme) CFRelease(scheme);
                CFRelease(url);
                if (https) return *stored;
            }
        }
    }
    return kPageURL;
}

std::atomic<int>& generation() {
    static std::atomic<int> counter{0};
    return counter;
}

// Clears only the flag; a fresh stored answer still spares the next check() a fetch unless an
// override address is set.
void resetStartedForTesting() {
    gStarted = false;
}

void setTimeSourceForTesting(std::function<double()> source) {
    timeSource() = std::move(source);
}

} // namespace orv::ui::update
