// What an effect bundle exports, in one line of its <Name>Bundle.cpp:
//   ORV_EFFECT_BUNDLE(Thrusta, orv::Thrusta)
// The factory function <Name>Factory making the unit class, the view factory of the panel's view
// class (ORV_EFFECT_PANEL_VIEW) with the bundle's class lookup, and the update check's product
// and version, all named by the effect's identity (<Name>Identity.h).
#pragma once

#include "framework/au/Factory.h"
#include "framework/ui/UpdateCheck.h"
#include "framework/ui/ViewFactory.h"

#define ORV_EFFECT_BUNDLE(Name, UnitClass)                                                         \
    ORV_AU_FACTORY(Name, UnitClass)                                                                \
    ORV_EFFECT_BUNDLE_VIEW_FACTORY_(ORV_##Name##_VIEW_FACTORY, ORV_##Name##_VIEW)                  \
    ORV_UI_UPDATE_PRODUCT(ORV_##Name##_IDENTITY.product, ORV_##Name##_IDENTITY.versionText)

// One more expansion step, so that the view factory's class name is the identity's.
#define ORV_EFFECT_BUNDLE_VIEW_FACTORY_(FactoryClass, ViewClass)                                   \
    ORV_UI_VIEW_FACTORY(FactoryClass, ViewClass)
