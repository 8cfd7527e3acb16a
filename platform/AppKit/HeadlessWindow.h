// A window without a screen: it draws its views into a bitmap at a chosen backing scale and
// takes synthetic input, for tests, previews and screenshots.
//
// Input methods take window points (origin top left, y down). Presses are counted into click
// sequences by the run loop's clock (so two presses with no time passing in between make a
// double click); the release of a press carries the press's click count.
#pragma once

#include <AppKit/Bitmap.h>
#include <AppKit/Window.h>

#include <string>

namespace plat {

class DrawingRecorder;

class HeadlessWindow : public Window {
public:
    explicit HeadlessWindow(std::shared_ptr<View> content = nullptr, double backingScale = 1);

    void mouseDown(CGPoint p, unsigned modifiers = 0);
    void mouseDragged(CGPoint p, unsigned modifiers = 0);
    void mouseUp(CGPoint p, unsigned modifiers = 0);
    // mouseDown then mouseUp at the same point.
    void click(CGPoint p, unsigned modifiers = 0);
    void rightMouseDown(CGPoint p, unsigned modifiers = 0);
    void rightMouseUp(CGPoint p, unsigned modifiers = 0);
    // deltaY > 0 scrolls up; precise: points from a trackpad, else wheel lines.
    void scrollWheel(CGPoint p, double deltaY, bool precise = false, unsigned modifiers = 0);
    void keyDown(unsigned short keyCode, std::string characters = {}, unsigned modifiers = 0);

    // The window's pixel size: the content size times the backing scale, rounded.
    int pixelWidth() const;
    int pixelHeight() const;
    // Draws every view onto the window background and returns the picture.
    Bitmap render();
    bool writePNG(const std::string& path);
    // Logs the drawing of the next renders (null: stop).
    void setRecorder(DrawingRecorder* recorder) { recorder_ = recorder; }

private:
    DrawingRecorder* recorder_ = nullptr;
};

} // namespace plat
