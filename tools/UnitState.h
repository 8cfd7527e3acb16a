// The unit's saved state (its class-info property list) and its XML form.
#pragma once

#include "CFUtil.h"

#include <AudioToolbox/AudioToolbox.h>

#include <string>
#include <vector>

namespace quorvel {

// The class-info property list; null with `status` set when the unit fails.
CFPtr<CFPropertyListRef> copyClassInfo(AudioUnit au, OSStatus& status);
OSStatus restoreClassInfo(AudioUnit au, CFPropertyListRef state);

// The XML property-list form of a state; throws RunError when it cannot be written.
std::vector<UInt8> stateToXML(CFPropertyListRef state);
// A property list parsed from XML or binary bytes; null with `error` set when unreadable.
CFPtr<CFPropertyListRef> stateFromBytes(const std::vector<UInt8>& bytes, std::string& error);
// Reads a state file; throws InputError when it is missing or not a property list.
CFPtr<CFPropertyListRef> readStateFile(const std::string& path);

} // namespace quorvel
