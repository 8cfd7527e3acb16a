/*
 * Builds a unit's panel view through makeView_, or gives null without one.
 */
#include "framework/ui/ViewFactory.h"

namespace orv::ui {

std::shared_ptr<plat::View> ViewFactory::uiViewForAudioUnit(AudioUnit au, CGSize) {
    return makeView_ ? makeView_(au) : nullptr;
}

} // namespace orv::ui
