/*
 * Shows menus, alerts and file prompts as small X11 windows, blocking the caller until the user
 * answers. Popup owns the window, its cairo surface and the input grabs. runMenu and runForm each
 * loop over painting, waiting for an event and reacting, and runMenu calls itself for submenus.
 * The presenter methods choose a position, build the menu or form and turn its outcome into an
 * item, index, path or name. Meanwhile other events on the connection stay queued, except the
 * owner window's expose events, which are answered by repainting it.
 */
#include <AppKit/X11Presenter.h>

#include <AppKit/Alert.h>
#include <AppKit/FileManager.h>
#include <AppKit/Menu.h>
#include <AppKit/SavePanel.h>
#include <AppKit/X11Window.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <thread>

namespace plat {
namespace {

constexpr int kRowHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kPad = 10;
constexpr int kCheckColumn = 20;
constexpr int kArrowColumn = 18;
constexpr int kIndent = 12;
constexpr const char* kFont = "Sans 10";
constexpr long kPopupEvents =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;

struct Rect {
    int x, y, w, h;
    // The right and bottom edges are excluded: x = 10 with w = 5 covers pixels 10 to 14, so
    // adjoining rectangles never both match.
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct Rgb {
    double r, g, b;
};
constexpr Rgb kBackground{0.97, 0.97, 0.97};
constexpr Rgb kText{0.1, 0.1, 0.1};
constexpr Rgb kDisabled{0.6, 0.6, 0.6};
constexpr Rgb kHighlight{0.22, 0.47, 0.92};
constexpr Rgb kDestructive{0.8, 0.1, 0.1};

// The caller owns the returned layout and must release it with g_object_unref. wrapWidth is in
// pixels, scaled here to Pango units; zero or less means no wrapping.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, bool bold, int wrapWidth = -1) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(kFont);
    if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    if (wrapWidth > 0) pango_layout_set_width(layout, wrapWidth * PANGO_SCALE);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

// Width and height of a text in pixels.
std::pair<int, int> measure(const std::string& text, bool bold, int wrapWidth = -1) {
    // Pango needs a cairo context to lay text out, so a one-pixel surface serves; nothing is drawn
    // on it.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    PangoLayout* layout = makeLayout(cr, text, bold, wrapWidth);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return {w, h};
}

void drawText(cairo_t* cr, double x, double y, const std::string& text, Rgb colour,
              bool bold = false, int wrapWidth = -1) {
    PangoLayout* layout = makeLayout(cr, text, bold, wrapWidth);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    // The point is the top left corner of the layout, not the text baseline.
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

void fill(cairo_t* cr, Rect r, Rgb c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
}

void frame(cairo_t* cr, Rect r, Rgb c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_set_line_width(cr, 1);
    // Cairo centres a stroke on its path, so the half-pixel shift gives a crisp one-pixel line.
    // For a width of 100 at x = 0 the path runs from 0.5 to 99.5, filling pixel columns 0 and 99
    // and staying inside the rectangle.
    cairo_rectangle(cr, r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1);
    cairo_stroke(cr);
}

// A borderless window above everything, holding the pointer and keyboard while it is open.
class Popup {
public:
    Popup(Display* d, Rect r) : d_(d) {
        int screen = DefaultScreen(d);
        int sw = DisplayWidth(d, screen), sh = DisplayHeight(d, screen);
        r.w = std::max(r.w, 1);
        r.h = std::max(r.h, 1);
        // Pushes the popup back onto the screen: 200 wide at x = 1850 on a 1920 screen moves to
        // 1720. The inner max keeps the upper limit at zero or more when the popup is larger than
        // the screen, as std::clamp needs ordered limits.
        r.x = std::clamp(r.x, 0, std::max(0, sw - r.w));
        r.y = std::clamp(r.y, 0, std::max(0, sh - r.h));
        rect_ = r;
        XSetWindowAttributes attrs{};
        // Keeps the window manager from placing, decorating or focusing the popup, which is why it
        // must grab input itself.
        attrs.override_redirect = True;
        attrs.background_pixel = WhitePixel(d, screen);
        attrs.event_mask = kPopupEvents;
        w_ = XCreateWindow(d, RootWindow(d, screen), r.x, r.y, static_cast<unsigned>(r.w),
                           static_cast<unsigned>(r.h), 1, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
        XMapRaised(d, w_);
        // Waits until the server has handled the mapping, since a window that is not viewable
        // cannot be grabbed.
        XSync(d, False);
        surface_ = cairo_xlib_surface_create(d, w_, DefaultVisual(d, screen), r.w, r.h);
        grab();
    }
    ~Popup() {
        // Input goes back before the window disappears, and the surface is destroyed before the
        // window it draws on. A parent popup must call grab() again afterwards.
        XUngrabPointer(d_, CurrentTime);
        XUngrabKeyboard(d_, CurrentTime);
        cairo_surface_destroy(surface_);
        XDestroyWindow(d_, w_);
        XFlush(d_);
    }
    Popup(const Popup&) = delete;
    Popup& operator=(const Popup&) = delete;

    // Takes the pointer and keyboard (again, after a nested popup gave them back).
    void grab() {
        // A grab fails while another client holds the device or the window is not yet viewable, so
        // it is retried every 10 ms, for about half a second in all. After that the popup carries
        // on without a full grab.
        for (int attempt = 0; attempt < 50; ++attempt) {
            int p =
                XGrabPointer(d_, w_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
            int k = XGrabKeyboard(d_, w_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (p == GrabSuccess && k == GrabSuccess) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const Rect& rect() const { return rect_; }
    // The window under the popup, repainted from its last picture while the popup is open.
    void keepPainted(X11Window* owner) { owner_ = owner; }
    // The next event of this popup (the rest of the connection's events wait their turn).
    XEvent next() {
        XEvent e;
        for (;;) {
            // Takes only events for this window and leaves the others in Xlib's queue, in order.
            if (XCheckWindowEvent(d_, w_, kPopupEvents, &e)) return e;
            // The owner's own event loop is not running meanwhile, so areas uncovered by a moved
            // or closed popup would stay blank without this.
            if (owner_ && owner_->isOpen() &&
                XCheckTypedWindowEvent(d_, owner_->xid(), Expose, &e)) {
                owner_->present();
                continue;
            }
            // Requests still in the output buffer must go out before sleeping, or the server might
            // never send the reply being waited for. The poll ends after 100 ms at the latest, and
            // the loop then checks both windows again.
            XFlush(d_);
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            ::poll(&p, 1, 100);
            XEventsQueued(d_, QueuedAfterReading);
        }
    }
    // The background goes first and the border last, so the caller's painting cannot cover the
    // border.
    template <typename Paint> void draw(Paint paint) {
        cairo_t* cr = cairo_create(surface_);
        fill(cr, {0, 0, rect_.w, rect_.h}, kBackground);
        paint(cr);
        frame(cr, {0, 0, rect_.w, rect_.h}, kDisabled);
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
        XFlush(d_);
    }

private:
    Display* d_;
    X11Window* owner_ = nullptr;
    ::Window w_ = 0;
    cairo_surface_t* surface_ = nullptr;
    Rect rect_{};
};

// With an item, the user chose it. Without one, dismissAll tells whether the parent menus close as
// well or only this level does.
struct MenuOutcome {
    std::shared_ptr<MenuItem> item;
    bool dismissAll = false;
};

const char* stateMark(ControlState s) {
    return s == ControlState::On ? "\u2713" : s == ControlState::Mixed ? "\u2013" : "";
}

// Runs one menu level until it is chosen from or dismissed. x and y are root window pixels,
// positioned is a row index or negative, and ancestors holds the rectangles of the open parent
// menus, outermost first.
MenuOutcome runMenu(Display* d, X11Window* owner, const Menu& menu, int x, int y, int positioned,
                    std::vector<Rect>& ancestors) {
    const auto& items = menu.items;
    std::vector<int> tops;
    // Four pixels of margin lie above the first row and four below the last.
    int height = 4, width = 120;
    for (const auto& item : items) {
        tops.push_back(height);
        height += item->isSeparator ? kSeparatorHeight : kRowHeight;
        // A title 100 pixels wide at indentation level 1 needs 100 + 12 + 20 + 18 + 20 = 170
        // pixels; short titles still get 120.
        if (!item->isSeparator)
            width = std::max(width, measure(item->title, false).first +
                                        item->indentationLevel * kIndent + kCheckColumn +
                                        kArrowColumn + 2 * kPad);
    }
    height += 4;
    if (items.empty()) height = kRowHeight;
    // Shifts the menu up so the positioned row, not the menu's top, lands at y. With a row and a
    // separator before it, its top is 4 + 22 + 9 = 35, so y = 200 becomes 165. Popup may still
    // move the result to fit the screen.
    if (positioned >= 0 && positioned < static_cast<int>(items.size())) y -= tops[positioned];
    Popup popup(d, {x, y, width, height});
    popup.keepPainted(owner);
    // Tests the range first, so callers can pass -1 for no row.
    auto enabled = [&](int i) {
        return i >= 0 && i < static_cast<int>(items.size()) && menu.isItemEnabled(*items[i]);
    };
    auto rowAt = [&](int py) {
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            int h = items[i]->isSeparator ? kSeparatorHeight : kRowHeight;
            if (py >= tops[i] && py < tops[i] + h) return i;
        }
        return -1;
    };
    // -1 means no highlight; a disabled row never gets it.
    int highlight = enabled(positioned) ? positioned : -1;

    auto paint = [&](cairo_t* cr) {
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            const MenuItem& item = *items[i];
            if (item.isSeparator) {
                fill(cr, {kPad, tops[i] + kSeparatorHeight / 2, width - 2 * kPad, 1}, kDisabled);
                continue;
            }
            // The highlight bar is filled before the texts, which then turn white to stay readable
            // on it.
            bool on = i == highlight;
            if (on) fill(cr, {2, tops[i], width - 4, kRowHeight}, kHighlight);
            Rgb colour = on ? Rgb{1, 1, 1} : enabled(i) ? kText : kDisabled;
            int textX = kPad + kCheckColumn + item.indentationLevel * kIndent;
            drawText(cr, kPad, tops[i] + 3, stateMark(item.state), colour);
            drawText(cr, textX, tops[i] + 3, item.title, colour);
            if (item.hasSubmenu()) drawText(cr, width - kPad - 8, tops[i] + 3, "\u25b8", colour);
        }
    };

    // Chooses row i: a leaf ends the menu, a submenu opens beside the row.
    auto choose = [&](int i) -> std::optional<MenuOutcome> {
        // An empty optional tells the event loop to keep this menu open.
        if (!enabled(i)) return std::nullopt;
        if (!items[i]->hasSubmenu()) return MenuOutcome{items[i], false};
        // Pushed only while the submenu runs, so that it can tell a press on a parent menu from
        // one outside them all.
        ancestors.push_back(popup.rect());
        MenuOutcome nested =
            runMenu(d, owner, *items[i]->submenu, popup.rect().x + popup.rect().w - 2,
                    popup.rect().y + tops[i], -1, ancestors);
        ancestors.pop_back();
        // The submenu's popup released both grabs when it was destroyed; without this the parent
        // would no longer see outside presses or keys.
        popup.grab();
        // A choice or a full dismissal is passed up through every level; otherwise only the
        // submenu closed and this menu goes on.
        if (nested.item || nested.dismissAll) return nested;
        return std::nullopt;
    };

    for (;;) {
        popup.draw(paint);
        XEvent e = popup.next();
        if (e.type == MotionNotify) {
            int r = rowAt(e.xmotion.y);
            highlight = enabled(r) ? r : -1;
        } else if (e.type == ButtonPress) {
            const XButtonEvent& b = e.xbutton;
            // Root coordinates are compared here because the popup and ancestor rectangles are in
            // root coordinates. rowAt takes the window-relative y instead.
            if (popup.rect().contains(b.x_root, b.y_root)) {
                if (auto outcome = choose(rowAt(b.y))) return *outcome;
            } else {
                bool inAncestor = std::any_of(ancestors.begin(), ancestors.end(), [&](Rect r) {
                    return r.contains(b.x_root, b.y_root);
                });
                // A press on a parent menu closes just this level; one outside every menu closes
                // them all.
                return {nullptr, !inAncestor};
            }
        } else if (e.type == KeyPress) {
            KeySym sym = XLookupKeysym(&e.xkey, 0);
            int n = static_cast<int>(items.size());
            if (sym == XK_Down || sym == XK_Up) {
                int step = sym == XK_Down ? 1 : -1;
                for (int k = 1; k <= n; ++k) {
                    // Steps with wrap-around past disabled rows and separators, trying each row at
                    // most once. Adding n * 2 keeps the dividend from going negative. With n = 3
                    // and no highlight, Down starts at -1 and gives (-1 + 1 + 6) % 3 = 0, while Up
                    // starts at 3 and gives (3 - 1 + 6) % 3 = 2.
                    int i =
                        ((highlight < 0 ? (step > 0 ? -1 : n) : highlight) + step * k + n * 2) % n;
                    if (enabled(i)) {
                        highlight = i;
                        break;
                    }
                }
            } else if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_space ||
                       sym == XK_Right) {
                // Right only opens submenus; on a plain row it must not choose the item as Return
                // does.
                if (sym == XK_Right && !(enabled(highlight) && items[highlight]->hasSubmenu()))
                    continue;
                if (auto outcome = choose(highlight)) return *outcome;
            } else if (sym == XK_Left && !ancestors.empty()) {
                return {nullptr, false};
            } else if (sym == XK_Escape) {
                // In a submenu Escape goes back one level; at the top it ends the menu.
                return {nullptr, ancestors.empty()};
            }
        }
    }
}

// A small modal form: a bold message, an informative text, an optional text field and a row
// of buttons (the first one rightmost, the default for Return). Returns the button index.
int runForm(Display* d, X11Window* owner, const std::string& message, const std::string& info,
            const std::vector<AlertButton>& buttons, std::string* field, int cancelIndex) {
    const int width = 420;
    const int textWidth = width - 2 * kPad;
    // Measured with the same wrap width that paint uses, so the heights reserved here match the
    // drawn lines.
    auto [mw, mh] = measure(message, true, textWidth);
    auto [iw, ih] = info.empty() ? std::pair<int, int>{0, 0} : measure(info, false, textWidth);
    (void)mw;
    (void)iw;
    // Stacks the parts downward. With mh = 17, ih = 15 and a field: fieldTop = 10 + 17 + 21 + 10 =
    // 58, buttonsTop = 58 + 36 = 94 and height = 94 + 22 + 10 = 126.
    int fieldTop = kPad + mh + (ih ? 6 + ih : 0) + 10;
    int buttonsTop = fieldTop + (field ? kRowHeight + 14 : 0);
    int height = buttonsTop + kRowHeight + kPad;

    // Centred over the owner window, else on the screen.
    int screen = DefaultScreen(d);
    // The screen centre stays in use unless the owner's centre can be translated to root
    // coordinates. An 800 by 600 owner at (100, 50) gives (500, 350), so a form of 420 by 126
    // opens at (290, 287).
    int cx = DisplayWidth(d, screen) / 2, cy = DisplayHeight(d, screen) / 2;
    if (owner && owner->isOpen() && owner->display() == d) {
        XWindowAttributes a{};
        ::Window child;
        if (XGetWindowAttributes(d, owner->xid(), &a) &&
            XTranslateCoordinates(d, owner->xid(), RootWindow(d, screen), a.width / 2, a.height / 2,
                                  &cx, &cy, &child)) {
        }
    }
    Popup popup(d, {cx - width / 2, cy - height / 2, width, height});
    popup.keepPainted(owner);

    std::vector<Rect> buttonRects;
    int right = width - kPad;
    for (const AlertButton& b : buttons) {
        // Laid out from the right edge, in the same order as buttons, so an index fits both lists.
        // Two buttons of 80 pixels start at x = 330 and x = 242, with 8 between them.
        int w = std::max(80, measure(b.title, false).first + 24);
        buttonRects.push_back({right - w, buttonsTop, w, kRowHeight});
        right -= w + 8;
    }
    auto paint = [&](cairo_t* cr) {
        drawText(cr, kPad, kPad, message, kText, true, textWidth);
        if (!info.empty()) drawText(cr, kPad, kPad + mh + 6, info, kText, false, textWidth);
        if (field) {
            Rect box{kPad, fieldTop, textWidth, kRowHeight + 4};
            fill(cr, box, {1, 1, 1});
            frame(cr, box, kHighlight);
            // The bar after the text is the caret. It is always at the end, as typing only appends
            // and Backspace only removes the last character.
            drawText(cr, box.x + 6, box.y + 5, *field + "\u258f", kText);
        }
        for (size_t i = 0; i < buttons.size(); ++i) {
            Rect r = buttonRects[i];
            if (i == 0) fill(cr, r, kHighlight);
            frame(cr, r, kDisabled);
            int tw = measure(buttons[i].title, false).first;
            Rgb colour = i == 0                            ? Rgb{1, 1, 1}
                         : buttons[i].hasDestructiveAction ? kDestructive
                                                           : kText;
            drawText(cr, r.x + (r.w - tw) / 2.0, r.y + 3, buttons[i].title, colour);
        }
    };
    for (;;) {
        popup.draw(paint);
        XEvent e = popup.next();
        if (e.type == ButtonPress) {
            for (size_t i = 0; i < buttonRects.size(); ++i)
                if (buttonRects[i].contains(e.xbutton.x, e.xbutton.y)) return static_cast<int>(i);
        } else if (e.type == KeyPress) {
            char text[32] = {};
            KeySym sym = 0;
            int n = XLookupString(&e.xkey, text, sizeof text - 1, &sym, nullptr);
            if (sym == XK_Return || sym == XK_KP_Enter) return 0;
            if (sym == XK_Escape) {
                // Without a cancel button, Escape is ignored and the form stays open.
                if (cancelIndex >= 0) return cancelIndex;
                continue;
            }
            if (!field) continue;
            if (sym == XK_BackSpace) {
                // Drop the last character, with all its UTF-8 continuation bytes.
                while (!field->empty() &&
                       (static_cast<unsigned char>(field->back()) & 0xC0) == 0x80)
                    field->pop_back();
                // Removes the lead byte, or a plain ASCII character. For "é", bytes C3 A9, the
                // loop above drops A9 and this line drops C3.
                if (!field->empty()) field->pop_back();
            } else if (n > 0 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) {
                field->append(text, static_cast<size_t>(n));
            }
        }
    }
}

// The match is exact, including case; -1 means there is no such button, and the first of equal
// titles wins.
int indexOfTitle(const std::vector<AlertButton>& buttons, const char* title) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].title == title) return static_cast<int>(i);
    return -1;
}

std::string lowerCase(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::shared_ptr<MenuItem> X11Presenter::chooseFromMenu(const Menu& menu, const MenuItem* positioned,
                                                       CGPoint locationInWindow, Window* window) {
    int screen = DefaultScreen(display_);
    ::Window root = RootWindow(display_, screen);
    int x = 0, y = 0;
    if (window == owner_ && owner_->isOpen()) {
        // Window points become device pixels before the translation to root coordinates: at scale
        // 2, x = 10.4 gives 20.8, rounded to 21.
        double s = owner_->backingScaleFactor();
        ::Window child;
        XTranslateCoordinates(
            display_, owner_->xid(), root, static_cast<int>(std::lround(locationInWindow.x * s)),
            static_cast<int>(std::lround(locationInWindow.y * s)), &x, &y, &child);
    } else {
        ::Window r, c;
        int wx, wy;
        unsigned mask;
        // For any other window, or a closed owner, the menu opens at the pointer.
        XQueryPointer(display_, root, &r, &c, &x, &y, &wx, &wy, &mask);
    }
    std::vector<Rect> ancestors;
    return runMenu(display_, owner_, menu, x, y, menu.indexOfItem(positioned), ancestors).item;
}

int X11Presenter::chooseAlertButton(const Alert& alert) {
    // Escape answers with the button titled exactly "Cancel"; an alert without one can only be
    // ended by a button or Return.
    return runForm(display_, owner_, alert.messageText, alert.informativeText, alert.buttons,
                   nullptr, indexOfTitle(alert.buttons, "Cancel"));
}

// Presents the files of the panel's directory as a menu, each row carrying its full path in
// representedObject. The heading and the "No files" row carry none.
std::optional<std::string> X11Presenter::chooseFileToOpen(const OpenPanel& panel) {
    Menu list;
    list.autoenablesItems = false;
    list.addItem(panel.message.empty() ? "Open" : panel.message).enabled = false;
    list.addSeparator();
    auto entries = FileManager::defaultManager().contentsOfDirectory(panel.directory);
    // A directory that cannot be listed is treated like an empty one.
    for (const std::string& path : entries.value_or(std::vector<std::string>{})) {
        std::string name = std::filesystem::path(path).filename().string();
        std::string ext = lowerCase(std::filesystem::path(name).extension().string());
        bool allowed = panel.allowedFileTypes.empty() ||
                       std::any_of(panel.allowedFileTypes.begin(), panel.allowedFileTypes.end(),
                                   [&](const std::string& t) {
                                       // Compares without the dot and ignoring case: "photo.PNG"
                                       // yields ".png", whose "png" matches an allowed type "Png".
                                       // A name without an extension matches only when no types
                                       // are set.
                                       return ext.size() > 1 && ext.substr(1) == lowerCase(t);
                                   });
        struct stat st {};
        // stat follows symbolic links, so a link to a regular file is listed, while folders,
        // devices and broken links are skipped.
        if (!allowed || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        MenuItem& item = list.addItem(name);
        item.representedObject = path;
    }
    // Two items are just the heading and the separator, meaning no file passed the filters.
    if (list.numberOfItems() == 2) list.addItem("No files").enabled = false;
    int cx = 0, cy = 0;
    if (owner_->isOpen()) {
        ::Window child;
        // Opens 40 pixels in from the owner's top left corner, or at the screen's corner when the
        // owner is closed.
        XTranslateCoordinates(display_, owner_->xid(),
                              RootWindow(display_, DefaultScreen(display_)), 40, 40, &cx, &cy,
                              &child);
    }
    std::vector<Rect> ancestors;
    auto chosen = runMenu(display_, owner_, list, cx, cy, -1, ancestors).item;
    if (!chosen || chosen->representedObject.empty()) return std::nullopt;
    return chosen->representedObject;
}

std::optional<std::string> X11Presenter::chooseSaveName(const SavePanel& panel) {
    // The form edits this copy, so the panel keeps its suggested name even if the user types and
    // then cancels.
    std::string name = panel.nameFieldStringValue;
    std::vector<AlertButton> buttons{{"Save", false}, {"Cancel", false}};
    int answer = runForm(display_, owner_, panel.message.empty() ? "Save As" : panel.message,
                         std::string("In ").append(panel.directory), buttons, &name, 1);
    // Index 0 is Save, also given by Return; Cancel and Escape give 1.
    if (answer != 0) return std::nullopt;
    return name;
}

bool X11Presenter::confirmReplace(const SavePanel&, const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    std::vector<AlertButton> buttons{{"Replace", true}, {"Cancel", false}};
    // True only for index 0, which is Replace and also what Return answers; Escape gives 1 and
    // keeps the file.
    return runForm(display_, owner_, "\u201c" + name + "\u201d already exists. Replace it?",
                   "Replacing it overwrites its current contents.", buttons, nullptr, 1) == 0;
}

void X11Presenter::beep() {
    XBell(display_, 0);
    // Sends the bell request now instead of leaving it in the output buffer until some later call.
    XFlush(display_);
}

} // namespace plat
