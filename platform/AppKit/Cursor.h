// Mouse cursors: one process-wide current cursor, shown by every X11 window (headless windows
// have none to show; callers and tests can read Cursor::current()).
#pragma once

namespace plat {

class Cursor {
public:
    enum class Shape { Arrow, OpenHand, ClosedHand, PointingHand };

    static Cursor arrowCursor() { return Cursor(Shape::Arrow); }
    static Cursor openHandCursor() { return Cursor(Shape::OpenHand); }
    static Cursor closedHandCursor() { return Cursor(Shape::ClosedHand); }
    static Cursor pointingHandCursor() { return Cursor(Shape::PointingHand); }

    // Makes this the current cursor.
    void set() const;
    static Cursor current();

    Shape shape() const { return shape_; }
    friend bool operator==(Cursor, Cursor) = default;

private:
    explicit Cursor(Shape shape) : shape_(shape) {}
    Shape shape_;
};

} // namespace plat
