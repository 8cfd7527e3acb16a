// The effects of the suite installed on this computer, and each module's looks: its mini-faceplate
// colours and style, and the group the slot menu lists it under.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <array>
#include <string>
#include <vector>

namespace orv::rack {

// The suite's manufacturer code and the rack's own subtype, as the bundles register them.
inline constexpr OSType kMaker = 0x5176726c;       // 'Qvrl'
inline constexpr OSType kRackSubtype = 0x5172616b; // 'Qrak'

struct ModuleInfo {
    AudioComponentDescription desc{}; // flags and mask 0: hands back to AudioComponentFindNext
    std::string name;                 // the registered name after its first ": "
};

struct ModuleLook {
    const char* name; // module-name prefix the row applies to
    int face;         // 0xRRGGBB
    int accent;
    int text;
    char style; // 'B', 'E', 'H', 'L', 'R', 'T', 'W', 'r' or ' '
    const char* group;
};

inline constexpr std::array<const char*, 6> kGroups = {"COMPRESSOR", "EQ",        "COLOR & TAPE",
                                                       "SPACE",      "MASTERING", "OTHER"};

inline constexpr std::array<ModuleLook, 22> kLooks = {{
    {"CELLUME", 0xDFE2E5, 0xF7D89B, 0x2A2B2E, 'W', "COMPRESSOR"},
    {"PINCHAR", 0x2F3032, 0xF8DBA1, 0xD8D9DC, 'W', "COMPRESSOR"},
    {"ARCMU", 0x3C415B, 0x17181A, 0xE6E8EE, 'W', "COMPRESSOR"},
    {"GLUEBAR", 0x404347, 0xF2F2EF, 0xE6E6E8, 'W', "COMPRESSOR"},
    {"THRUSTA", 0x313335, 0x2A5BB5, 0xE6E6E8, 'R', "COMPRESSOR"},
    {"RMSLY", 0x1E1F22, 0x7A4A2A, 0xD8D9DC, 'E', "COMPRESSOR"},
    {"LUMIVO", 0x275194, 0xFAE0AA, 0xEEF0F6, 'W', "COMPRESSOR"},
    {"GILDMU", 0x202022, 0xD0342C, 0xD0342C, 'T', "COMPRESSOR"},
    {"PURETON", 0xE8EAEC, 0x92CBE3, 0x2A2B2E, 'L', "COMPRESSOR"},
    {"VALVORA", 0x516073, 0x9E1E22, 0xEEF0F4, 'W', "EQ"},
    {"POLISQUE", 0x34596B, 0x8E1D23, 0xEEF4F4, 'B', "EQ"},
    {"HEXVAN", 0x3A3C40, 0xB38736, 0xE6E6E8, 'r', "EQ"},
    {"GLIMRA", 0x2E453A, 0xD08A3A, 0xE8E0C8, 'W', "COLOR & TAPE"},
    {"REELVO", 0xCDC1A8, 0x2A2522, 0x2A2B2E, 'L', "COLOR & TAPE"},
    {"WOBREL", 0x131314, 0xCDCED1, 0x9FD4FF, 'B', "COLOR & TAPE"},
    {"TINDRA", 0xD3BD91, 0x2A2420, 0x3A2E22, 'W', "COLOR & TAPE"},
    {"Tharnel", 0x2E3034, 0xD9A84A, 0xE6E6E8, 'W', "OTHER"},
    {"PLATURA", 0x203A6D, 0x121922, 0xCFE6FF, 'L', "SPACE"},
    {"ECHOVAN", 0x1D4549, 0x0E1A1C, 0xC3E3DE, 'L', "SPACE"},
    {"UNOKEY", 0xE4E5E7, 0x68D1F4, 0x2A2B2E, 'W', "MASTERING"},
    {"SHAVLO", 0x27282C, 0xFAE2AE, 0xE6E6E8, 'L', "MASTERING"},
    {"CEILRA", 0x6A2A30, 0x23407A, 0xE6E6E8, 'H', "MASTERING"},
}};

inline constexpr ModuleLook kDefaultLook = {"", 0x3A3B3F, 0x3A3B3F, 0xE6E6E8, ' ', "OTHER"};

// A fresh walk of the component registry: this maker's effects except the rack, one entry per
// subtype (the first found), sorted byte-wise by name.
std::vector<ModuleInfo> installedModules();

// The first look row whose name is a prefix of `name` (case-sensitive), else kDefaultLook.
const ModuleLook& lookFor(const std::string& name);

// The part of a registered component name after its first ": " (the whole name without one).
std::string displayName(const std::string& registered);

} // namespace orv::rack
