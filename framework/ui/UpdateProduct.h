// The update check's one call a bundle makes when it is loaded: naming its plug-in and built-in
// version (UpdateCheck.h has the rest). Kept apart so that a bundle's entry source stays light.
#pragma once

namespace orv::ui::update {

// This bundle's plug-in key (its name in capitals, e.g. "THRUSTA") and built-in version. The
// texts must stay valid (literals). Without them available() never reports an update.
void setProduct(const char* pluginKey, const char* ownVersion);

} // namespace orv::ui::update

// Names the bundle's plug-in for the update check when the bundle is loaded, e.g.
//   ORV_UI_UPDATE_PRODUCT("THRUSTA", "1.0.3")
#define ORV_UI_UPDATE_PRODUCT(pluginKey, ownVersion)                                               \
    namespace {                                                                                    \
    [[maybe_unused]] const bool orvUpdateProductRegistered = [] {                                  \
        ::orv::ui::update::setProduct(pluginKey, ownVersion);                                      \
        return true;                                                                               \
    }();                                                                                           \
    }
