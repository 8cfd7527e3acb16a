// The version document of the update check: reading the fetched JSON and the version texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::ui::update {

// Limits on what the document may bring into the user defaults.
inline constexpr std::size_t kMaxVersionLength = 16;
inline constexpr std::size_t kMaxPluginEntries = 64;
inline constexpr std::size_t kMaxPluginKeyLength = 64;

struct Document {
    std::string version;
    std::optional<std::string> url;
    // Set when the document's "plugins" is a dictionary: its usable entries (a key of at most
    // kMaxPluginKeyLength bytes without control characters, with a version text), at most
    // kMaxPluginEntries of them, in key order. Every other entry is dropped.
    std::optional<std::vector<std::pair<std::string, std::string>>> plugins;
};

// A version text: 1 to kMaxVersionLength characters, digits and dots only.
bool isVersionText(std::string_view s);

// The document in a fetched body: a JSON object whose "version" is a version text. Nothing for
// anything else (not JSON, not an object, no usable "version").
std::optional<Document> parseDocument(const std::vector<std::uint8_t>& body);

} // namespace orv::ui::update
