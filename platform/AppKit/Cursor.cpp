/*
 * Keeps the process-wide cursor shape in an atomic, so threads can set and read it.
 */
#include <AppKit/Cursor.h>

#include <atomic>

namespace plat {
namespace {
std::atomic<Cursor::Shape> gCurrent{Cursor::Shape::Arrow};
}

void Cursor::set() const {
    gCurrent = shape_;
}

Cursor Cursor::current() {
    return Cursor(gCurrent.load());
}

} // namespace plat
