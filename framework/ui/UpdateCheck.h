// The update check: once per process the first panel fetches the maker's version document
// (at most every 12 hours, unless ORV_UPDATE_URL names another address), stores what it says in
// the user defaults and bumps a generation counter; every panel then shows an update badge when
// the stored version of its own plug-in is newer than the version built into the bundle.
//
// Each bundle names its plug-in key and built-in version once, with ORV_UI_UPDATE_PRODUCT
// (UpdateProduct.h).
// Everything here runs on the main thread except generation(), which any thread may read.
#pragma once

#include "framework/ui/UpdateProduct.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace orv::ui::update {

// Starts the fetch, at most once per process, and returns at once; the answer is stored later
// on the main run loop.
void check();

// The newer version published for this plug-in, or nothing.
std::optional<std::string> available();

// True when version a is greater than version b: components split at "." compared as numbers
// (a component's leading digits, 0 when it has none; missing components count as 0).
bool isNewer(std::string_view a, std::string_view b);

// The download page: the stored page address when it is https, else the built-in page.
std::string pageURL();

// Incremented once for every stored version document.
std::atomic<int>& generation();

// The built-in addresses of the version document and of the download page.
extern const char* const kDocumentURL;
extern const char* const kPageURL;

// The user-defaults keys of the stored answer.
extern const char* const kLatestKey;
extern const char* const kURLKey;
extern const char* const kPluginsKey;
extern const char* const kCheckedAtKey;

// The longest cached answer that spares a fetch, in seconds.
inline constexpr double kCacheSeconds = 43200;

} // namespace orv::ui::update
