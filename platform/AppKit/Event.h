// Mouse, scroll-wheel and key events as windows hand them to views.
//
// Window coordinates are window points with the origin at the top-left corner of the content
// area and y growing downward; View::convertPointFromView(p, nullptr) turns them into a view's
// own coordinates.
#pragma once

#include <AppKit/Geometry.h>

#include <string>

namespace plat {

class Window;

enum class EventType {
    LeftMouseDown,
    LeftMouseDragged,
    LeftMouseUp,
    RightMouseDown,
    RightMouseUp,
    MouseMoved,
    ScrollWheel,
    KeyDown,
    KeyUp,
};

// Modifier flags, with the platform's bit positions.
inline constexpr unsigned kEventModifierFlagShift = 1u << 17;
inline constexpr unsigned kEventModifierFlagControl = 1u << 18;
inline constexpr unsigned kEventModifierFlagOption = 1u << 19;
inline constexpr unsigned kEventModifierFlagCommand = 1u << 20;

// Virtual key codes (the platform's numbering).
inline constexpr unsigned short kKeyCodeReturn = 36;
inline constexpr unsigned short kKeyCodeTab = 48;
inline constexpr unsigned short kKeyCodeSpace = 49;
inline constexpr unsigned short kKeyCodeDelete = 51;
inline constexpr unsigned short kKeyCodeEscape = 53;
inline constexpr unsigned short kKeyCodeLeftArrow = 123;
inline constexpr unsigned short kKeyCodeRightArrow = 124;
inline constexpr unsigned short kKeyCodeDownArrow = 125;
inline constexpr unsigned short kKeyCodeUpArrow = 126;

struct Event {
    EventType type = EventType::MouseMoved;
    CGPoint locationInWindow{};
    unsigned modifierFlags = 0;
    int clickCount = 0; // mouse down and up: 1 single, 2 double click, ...
    // Scroll wheel: positive deltaY scrolls up (away from the user). Precise deltas come in
    // points from trackpads and smooth mice; otherwise in lines (one per wheel notch).
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    unsigned short keyCode = 0;
    std::string characters; // UTF-8 text of a key event
    double timestamp = 0;   // run-loop clock seconds
    Window* window = nullptr;

    bool shift() const { return (modifierFlags & kEventModifierFlagShift) != 0; }
};

} // namespace plat
