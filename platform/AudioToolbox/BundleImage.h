// Loaded shared objects of bundles (internal to the stand-in). Each is opened
// once with RTLD_NOW | RTLD_LOCAL and never closed, so nothing a bundle handed
// out can outlive its code.
#pragma once

#include <string>

namespace plat {

// The handle of the shared object at `path`, loading it on first use; null
// when it cannot be loaded, with the loader's reason in `why` when given.
void* openBundleImage(const std::string& path, std::string* why = nullptr);

// The address of `symbol` exported by the shared object at `path`, or null with
// the reason in `why` when given.
void* bundleSymbol(const std::string& path, const char* symbol, std::string* why = nullptr);

} // namespace plat
