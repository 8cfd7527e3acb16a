// Writing a picture as a PNG file.
#pragma once

#include "PendingFile.h"

#include <AppKit/Bitmap.h>

namespace quorvel {

// Writes the picture into `out` and commits it; throws RunError when it cannot be written.
void writePng(const plat::Bitmap& picture, PendingFile& out);

} // namespace quorvel
