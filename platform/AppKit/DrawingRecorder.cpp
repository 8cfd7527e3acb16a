/*
 * Filters the log by kind, returning copies in recorded order that outlast clear().
 */
#include <AppKit/DrawingRecorder.h>

namespace plat {

std::vector<DrawOp> DrawingRecorder::opsOfKind(DrawOp::Kind kind) const {
    std::vector<DrawOp> out;
    for (const DrawOp& op : ops_)
        if (op.kind == kind) out.push_back(op);
    return out;
}

} // namespace plat
