// The rack view's life cycle, poll, embedded editor, layout, keys, front/rear flip and RESET SIZE.
#include "rack/RackView.h"
#include "rack/RackPanel.h"

#include "framework/ui/Fonts.h"
#include "framework/ui/UpdateCheck.h"

#include <AppKit/Canvas.h>
#include <AppKit/Color.h>
#include <AppKit/Event.h>
#include <AppKit/NotificationCenter.h>
#include <AppKit/RunLoop.h>
#include <AppKit/UserDefaults.h>
#include <AppKit/Window.h>
#include <AudioToolbox/AUCocoaUIView.h>
#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioToolbox/BundleLoader.h>
#include <dispatch/dispatch.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

using RackView = QUORVELRACK_ViewFactory_20261107203217_RackView;
using orv::rack::Rack;

namespace {

constexpr double kPollInterval = 1.0 / 30.0;
constexpr int kLastSlot = orv::rack::kSlotCount - 1;

enum KeyCode : unsigned short { kTab = 48, kEscape = 53, kLeft = 123, kRight = 124 };

// Adds `delta` to the rack's view count; at 0 or below it is held at 0 and every retired unit
// is disposed.
void countView(Rack* rack, int delta) {
    // fetch_add returns the old count, so delta is added once more to get the new one: closing the
    // last view gives 1 - 1 = 0.
    if (rack->viewCount.fetch_add(delta) + delta <= 0) {
        rack->viewCount.store(0);
        rack->collect(nullptr);
    }
}

std::string lowered(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> split(const std::string& key, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(key);
    std::string part;
    while (std::getline(in, part, sep))
        parts.push_back(part);
    // getline yields nothing after a final separator, so the empty last part is added here: "a.b."
    // gives "a", "b" and "".
    if (!key.empty() && key.back() == sep) parts.emplace_back();
    return parts;
}

} // namespace

// Takes the rack's address from the unit's instance property and keeps it only if isLive confirms
// it for this unit. The closing syncModule shows the selected module at once instead of at the
// first poll.
void RackView::initWithAU(AudioUnit au) {
    setFrame({{0, 0}, {kWidth, kFrontHeight}});
    au_ = au;
    Rack* candidate = nullptr;
    UInt32 size = sizeof candidate;
    if (AudioUnitGetProperty(au, orv::rack::kRackInstanceProperty, kAudioUnitScope_Global, 0,
                             &candidate, &size) == noErr &&
        Rack::isLive(candidate, au))
        rack_ = candidate;
    if (Rack* r = rack()) countView(r, 1);
    orv::ui::registerBundleFonts();
    orv::ui::update::check();
    syncModule();
}

// The view reports that it shows nothing before it leaves the count, because a count of 0 disposes
// every retired unit.
RackView::~QUORVELRACK_ViewFactory_20261107203217_RackView() {
    if (timer_) timer_->invalidate();
    plat::NotificationCenter::defaultCenter().removeObserver(this);
    if (Rack* r = rack()) {
        r->viewShows(this, nullptr);
        countView(r, -1);
    }
}

// Liveness is checked on each call, as the rack can go away while the view remains. Callers must
// handle null and should not store the result.
Rack* RackView::rack() const {
    return rack_ && Rack::isLive(rack_, au_) ? rack_ : nullptr;
}

float RackView::param(AudioUnitParameterID id) const {
    float v = 0;
    if (AudioUnitGetParameter(au_, id, kAudioUnitScope_Global, 0, &v) != noErr) return 0;
    return v;
}

void RackView::setParam(AudioUnitParameterID id, float value) {
    const AudioUnitParameter p{au_, id, kAudioUnitScope_Global, 0};
    // AUParameterSet also notifies parameter listeners, which a plain AudioUnitSetParameter would
    // not do.
    AUParameterSet(nullptr, nullptr, &p, value, 0);
}

int RackView::selected() const {
    // The parameter is a float, so it is rounded and clamped before it serves as an index into the
    // rack's slots.
    return std::clamp(static_cast<int>(std::lround(param(orv::rack::kSelectedSlot))), 0, kLastSlot);
}

void RackView::selectSlot(int slot) {
    setParam(orv::rack::kSelectedSlot, static_cast<float>(std::clamp(slot, 0, kLastSlot)));
    syncModule();
}

double RackView::ox() const {
    // Rounded to whole points: a view 1101 wide gives 70.5, which becomes 71.
    return std::round((bounds().size.width - kWidth) / 2);
}

void RackView::viewDidMoveToWindow() {
    // This runs on every window change, so the old timer is stopped first; two would otherwise
    // poll together. Without a window no timer is started.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (!window()) return;
    // The view owns the timer, so a strong reference in its callback would keep the view alive
    // forever.
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = plat::Timer::scheduledTimer(kPollInterval, true, [weak](plat::Timer&) {
        if (auto view = std::static_pointer_cast<RackView>(weak.lock())) view->poll();
    });
    window()->makeFirstResponder(this);
}

void RackView::poll() {
    Rack* r = rack();
    if (!r) return;
    if (r->latencyDirty.load()) r->refreshLatency();
    syncModule();
    // The rear is redrawn whole for its swinging cables and output level. At the front the top bar
    // suffices, since the embedded editor is a view of its own.
    if (rear_)
        setNeedsDisplay(true);
    else
        setNeedsDisplayInRect({{0, 0}, {bounds().size.width, kTopBar}});
}

void RackView::dropModuleView() {
    if (!module_) return;
    // The observer is registered for this particular view, so it is removed while module_ still
    // points to it.
    plat::NotificationCenter::defaultCenter().removeObserver(
        this, plat::kViewFrameDidChangeNotification, module_.get());
    module_->removeFromSuperview();
    module_.reset();
}

// Brings the view in line with the rack: a new unit replaces the embedded editor, while a change
// of slot or generation alone leads to a new layout and redraw. It runs at every poll, so it
// returns early when nothing changed.
void RackView::syncModule() {
    Rack* r = rack();
    if (!r) return;
    const int slot = selected();
    AudioUnit unit = r->units[slot].load();
    const int generation = r->generation.load();
    if (unit == shown_ && slot == shownSlot_ && generation == gen_) return;
    gen_ = generation;
    shownSlot_ = slot;
    if (unit != shown_) {
        dropModuleView();
        shown_ = unit;
        r->viewShows(this, unit);
        if (unit) module_ = viewForModule(unit);
        if (module_) {
            // Lets the rack follow an editor that resizes itself: each frame change runs relayout.
            module_->setPostsFrameChangedNotifications(true);
            std::weak_ptr<View> weak = weak_from_this();
            plat::NotificationCenter::defaultCenter().addObserver(
                this, plat::kViewFrameDidChangeNotification, module_.get(),
                [weak](const plat::Notification&) {
                    if (auto view = std::static_pointer_cast<RackView>(weak.lock()))
                        view->relayout();
                });
            addSubview(module_);
        }
        std::weak_ptr<View> weak = weak_from_this();
        // Collecting waits for a later turn of the main queue, after the current call has finished
        // replacing the editor. It then passes the unit shown at that time, which may have changed
        // again.
        dispatch_async(dispatch_get_main_queue(), [weak] {
            auto view = std::static_pointer_cast<RackView>(weak.lock());
            if (!view) return;
            if (Rack* live = view->rack()) live->collect(view->shown_);
        });
    }
    relayout();
    setNeedsDisplay(true);
}

std::shared_ptr<plat::View> RackView::viewForModule(AudioUnit unit) const {
    UInt32 size = 0;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &size,
                                 nullptr) != noErr ||
        size < 16)
        return nullptr;
    AudioUnitCocoaViewInfo info{};
    size = std::min<UInt32>(size, sizeof info);
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info,
                             &size) != noErr)
        return nullptr;
    std::shared_ptr<plat::View> view;
    if (info.mCocoaAUViewBundleLocation && info.mCocoaAUViewClass[0]) {
        auto* factory = static_cast<plat::AUCocoaUIBase*>(
            PlatBundleLookupClass(info.mCocoaAUViewBundleLocation, info.mCocoaAUViewClass[0]));
        if (factory) view = factory->uiViewForAudioUnit(unit, CGSize{0, 0});
    }
    // The property getter hands both references to the caller, so they are released whether or not
    // a view was made.
    if (info.mCocoaAUViewBundleLocation) CFRelease(info.mCocoaAUViewBundleLocation);
    if (info.mCocoaAUViewClass[0]) CFRelease(info.mCocoaAUViewClass[0]);
    return view;
}

// The rear has a fixed size; the front fits the module. An 800 by 300 editor gives a width of 960
// with the editor at x = 80, while one 1100 wide widens the view to 1100 and sits at x = 0.
void RackView::relayout() {
    CGSize size{kWidth, kFrontHeight};
    if (rear_) {
        size.height = kRearHeight;
        if (module_) {
            module_->setHidden(true);
            module_->setFrameOrigin({0, kTopBar});
        }
    } else if (module_) {
        const CGSize m = module_->frame().size;
        size = {std::max(kWidth, m.width), kTopBar + m.height};
        module_->setHidden(false);
        module_->setFrameOrigin({std::round((size.width - m.width) / 2), kTopBar});
    }
    if (frame().size.width != size.width || frame().size.height != size.height) setFrameSize(size);
}

void RackView::keyDown(const plat::Event& event) {
    switch (event.keyCode) {
    case kTab:
        toggleRear();
        return;
    case kEscape:
        // Escape acts only on the rear. At the front it goes on to View::keyDown, like other
        // unhandled keys.
        if (rear_) {
            toggleRear();
            return;
        }
        break;
    case kLeft:
        selectSlot(std::max(selected() - 1, 0));
        setNeedsDisplay(true);
        return;
    case kRight:
        selectSlot(std::min(selected() + 1, kLastSlot));
        setNeedsDisplay(true);
        return;
    default:
        break;
    }
    View::keyDown(event);
}

void RackView::toggleRear() {
    rear_ = !rear_;
    // Starts the swing that cableSwing computes from the time since the flip.
    rearT_ = plat::RunLoop::main().now();
    relayout();
    setNeedsDisplay(true);
}

// Removes the stored scale and drawer settings of modules now in the rack, then rebuilds the
// editor. A key such as "QUORVEL.rmsly.uiScale" goes when its middle part occurs in a lowercased
// slot name, here "rmsly". Parts under three characters are ignored, as they could match many
// names.
void RackView::resetModuleSizes() {
    Rack* r = rack();
    if (!r) return;
    std::vector<std::string> names;
    for (const orv::rack::Slot& slot : r->slots)
        if (slot.desc.componentSubType != 0) names.push_back(lowered(slot.name));
    auto& defaults = plat::UserDefaults::standard();
    for (const std::string& key : defaults.keys()) {
        const auto parts = split(key, '.');
        if (parts.size() != 3 || parts[0] != "QUORVEL" || parts[1].size() < 3 ||
            (parts[2] != "uiScale" && parts[2] != "drawerOpen"))
            continue;
        const bool inRack = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return n.find(parts[1]) != std::string::npos;
        });
        if (inRack) defaults.removeObject(key);
    }
    dropModuleView();
    // Forgetting the shown unit makes syncModule build a new editor. For an empty slot both units
    // are null, and the slot number -1, which selected() never returns, still forces the update.
    shown_ = nullptr;
    shownSlot_ = -1;
    syncModule();
}

void RackView::drawRect(CGRect dirtyRect) {
    orv::rack::drawFront(*this, dirtyRect, &strip_);
}
