/*
 * Streams a picture's PNG encoding through cairo into a pending file and commits it once the whole
 * stream is written. A failed write's message travels back to writePng in the sink that both
 * functions share.
 */
#include "PngOutput.h"

#include "Errors.h"

#include <cairo.h>

namespace quorvel {

namespace {

struct PngSink {
    PendingFile& file;
    std::string error; // the first failed write's message
};

cairo_status_t writeToPending(void* closure, const unsigned char* data, unsigned int length) {
    auto& sink = *static_cast<PngSink*>(closure);
    // A ToolError must not unwind through cairo's C code, so it becomes a status here and writePng
    // throws it again as a RunError.
    try {
        writeAll(sink.file, data, length);
        return CAIRO_STATUS_SUCCESS;
    } catch (const ToolError& e) {
        if (sink.error.empty()) sink.error = e.what();
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

} // namespace

void writePng(const plat::Bitmap& picture, PendingFile& out) {
    PngSink sink{out, {}};
    if (!picture.isValid() || cairo_surface_write_to_png_stream(picture.surface(), &writeToPending,
                                                                &sink) != CAIRO_STATUS_SUCCESS)
        throw RunError(sink.error.empty() ? "cannot write " + out.destination() : sink.error);
    out.commit();
}

} // namespace quorvel
