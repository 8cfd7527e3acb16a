/*
 * Turns method calls into window events and draws the view tree into a bitmap. Each input method
 * builds an event, fills in the fields its type needs and passes it to sendEvent. Left and right
 * presses share one click counter, so a release must follow its own press to carry the right
 * count. Rendering starts from a new bitmap on each call.
 */
#include <AppKit/HeadlessWindow.h>

#include <AppKit/Canvas.h>
#include <AppKit/Color.h>

#include <cmath>

namespace plat {

HeadlessWindow::HeadlessWindow(std::shared_ptr<View> content, double backingScale) {
    // The scale comes first so that the window already has it when the content view is attached.
    setBackingScaleFactor(backingScale);
    if (content) setContentView(std::move(content));
}

void HeadlessWindow::mouseDown(CGPoint p, unsigned modifiers) {
    Event e = makeEvent(EventType::LeftMouseDown, p, modifiers);
    // The last argument tells the buttons apart: 0 here, 1 for the right button.
    e.clickCount = clicks_.press(p, e.timestamp, 0);
    sendEvent(e);
}

void HeadlessWindow::mouseDragged(CGPoint p, unsigned modifiers) {
    sendEvent(makeEvent(EventType::LeftMouseDragged, p, modifiers));
}

void HeadlessWindow::mouseUp(CGPoint p, unsigned modifiers) {
    Event e = makeEvent(EventType::LeftMouseUp, p, modifiers);
    // Reads the count of the latest press without registering a new one.
    e.clickCount = clicks_.current();
    sendEvent(e);
}

void HeadlessWindow::click(CGPoint p, unsigned modifiers) {
    mouseDown(p, modifiers);
    mouseUp(p, modifiers);
}

void HeadlessWindow::rightMouseDown(CGPoint p, unsigned modifiers) {
    Event e = makeEvent(EventType::RightMouseDown, p, modifiers);
    e.clickCount = clicks_.press(p, e.timestamp, 1);
    sendEvent(e);
}

void HeadlessWindow::rightMouseUp(CGPoint p, unsigned modifiers) {
    Event e = makeEvent(EventType::RightMouseUp, p, modifiers);
    e.clickCount = clicks_.current();
    sendEvent(e);
}

void HeadlessWindow::scrollWheel(CGPoint p, double deltaY, bool precise, unsigned modifiers) {
    Event e = makeEvent(EventType::ScrollWheel, p, modifiers);
    e.scrollingDeltaY = deltaY;
    e.hasPreciseScrollingDeltas = precise;
    sendEvent(e);
}

void HeadlessWindow::keyDown(unsigned short keyCode, std::string characters, unsigned modifiers) {
    // Key events have no pointer position, so the location is zero.
    Event e = makeEvent(EventType::KeyDown, CGPointZero, modifiers);
    e.keyCode = keyCode;
    e.characters = std::move(characters);
    sendEvent(e);
}

int HeadlessWindow::pixelWidth() const {
    // Halves round away from zero: a width of 100.5 at scale 1 gives 101 pixels.
    return static_cast<int>(std::lround(contentSize().width * backingScaleFactor()));
}

int HeadlessWindow::pixelHeight() const {
    return static_cast<int>(std::lround(contentSize().height * backingScaleFactor()));
}

Bitmap HeadlessWindow::render() {
    Bitmap bitmap(pixelWidth(), pixelHeight());
    // An invalid bitmap is returned undrawn, before a canvas is made for it.
    if (!bitmap.isValid()) return bitmap;
    bitmap.setSize(contentSize());
    double s = backingScaleFactor();
    Canvas canvas = bitmap.makeCanvas();
    canvas.setBackingScale(s);
    // Together these two steps turn y over: at scale 2 with a content height of 100, y 0 lands at
    // 200 and y 100 at 0. Scaling first would also scale and flip the translation.
    canvas.translate(0, bitmap.pixelHeight());
    canvas.scale(s, -s);
    canvas.fillRect(CGRectMake(0, 0, contentSize().width, contentSize().height), Color::windowBackground());
    // Attached after the background fill, so the log holds only what the views draw. The window
    // does not own the recorder, which must outlive the renders that use it.
    canvas.setRecorder(recorder_);
    drawViews(canvas);
    return bitmap;
}

// Renders afresh, so a recorder that is set logs this drawing too.
bool HeadlessWindow::writePNG(const std::string& path) {
    return render().writePNG(path);
}

} // namespace plat
