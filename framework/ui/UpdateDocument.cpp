/*
 * Turns a fetched body into a Document, accepting only versions and plug-in keys that pass its
 * length and character checks. A bad version rejects the whole document, whereas an address of the
 * wrong type or a bad plug-in entry is merely left out.
 */
#include "framework/ui/UpdateDocument.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace orv::ui::update {
namespace {

// A key that can be stored as it is: no control characters (NUL included), none too long.
bool isPluginKey(std::string_view key) {
    // The cast keeps UTF-8 keys usable: where char is signed, bytes from 0x80 up would be negative
    // and count as control characters.
    return !key.empty() && key.size() <= kMaxPluginKeyLength &&
           std::none_of(key.begin(), key.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

} // namespace

bool isVersionText(std::string_view s) {
    return !s.empty() && s.size() <= kMaxVersionLength &&
           std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::optional<Document> parseDocument(const std::vector<std::uint8_t>& body) {
    // Parsed without exceptions: malformed input gives a discarded value.
    const nlohmann::json json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;

    const auto version = json.find("version");
    if (version == json.end() || !version->is_string()) return std::nullopt;
    Document doc;
    doc.version = version->get_ref<const std::string&>();
    if (!isVersionText(doc.version)) return std::nullopt;

    const auto url = json.find("url");
    if (url != json.end() && url->is_string()) doc.url = url->get_ref<const std::string&>();

    const auto plugins = json.find("plugins");
    if (plugins != json.end() && plugins->is_object()) {
        // Set before any entry is read, so an empty or wholly unusable dictionary still differs
        // from an absent one.
        auto& entries = doc.plugins.emplace();
        for (const auto& [key, value] : plugins->items()) {
            // Counts kept entries only; skipped ones do not use up the limit.
            if (entries.size() == kMaxPluginEntries) break;
            if (!isPluginKey(key) || !value.is_string()) continue;
            const auto& text = value.get_ref<const std::string&>();
            if (isVersionText(text)) entries.emplace_back(key, text);
        }
    }
    return doc;
}

} // namespace orv::ui::update
