// The view-factory protocol of a unit's panel. A unit names its factory through the Cocoa UI
// property (kAudioUnitProperty_CocoaUI: the bundle location and the factory's class name); the
// host resolves that class in the bundle (PlatBundleLookupClass), which answers the factory
// object itself as an AUCocoaUIBase*, and asks it for a view.
#pragma once

#include <AppKit/View.h>
#include <AudioToolbox/AUComponent.h>

#include <memory>
#include <string>

namespace plat {

class AUCocoaUIBase {
public:
    virtual ~AUCocoaUIBase() = default;

    // Version of this protocol the factory implements (0).
    virtual unsigned interfaceVersion() const = 0;
    // A short text naming the factory's maker.
    virtual std::string description() const = 0;
    // A new view editing the unit, owned by the caller. The preferred size is the host's wish;
    // the factory may choose its own size. Null when no view could be made.
    virtual std::shared_ptr<View> uiViewForAudioUnit(AudioUnit unit, CGSize preferredSize) = 0;
};

} // namespace plat
