#include "PngOutput.h"

#include "Errors.h"

#include <cairo.h>

namespace quorvel {

namespace {

cairo_status_t writeToPending(void* closure, const unsigned char* data, unsigned int length) {
    try {
        writeAll(*static_cast<PendingFile*>(closure), data, length);
        return CAIRO_STATUS_SUCCESS;
    } catch (const ToolError&) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

} // namespace

void writePng(const plat::Bitmap& picture, PendingFile& out) {
    if (!picture.isValid() || cairo_surface_write_to_png_stream(picture.surface(), &writeToPending,
                                                                &out) != CAIRO_STATUS_SUCCESS)
        throw RunError("cannot write " + out.destination());
    out.commit();
}

} // namespace quorvel
