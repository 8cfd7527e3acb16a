// What an effect bundle exports, in one line of its <Name>Bundle.cpp:
//   ORV_EFFECT_BUNDLE(Thrusta, orv::Thrusta)
// The factory function <Name>Factory making the unit class, the view factory of the panel's view
// class (ORV_EFFECT_PANEL_VIEW) with the bundle's class lookup, and the update check's product
// and version, all named by the effect's identity (<Name>Identity.h).
//
// The build compiles the file twice for an effect with a panel: with ORV_BUNDLE_UNIT for the
// component's own shared object (the factory function and the view factory's class name for
// the Cocoa UI property, no panel code) and with ORV_BUNDLE_VIEW for its view bundle (the view
// factory, the class lookup and the update check). Without either, one object holds all.
#pragma once

#include "framework/au/Factory.h"
#include "framework/au/ViewFactory.h"
#include "framework/ui/UpdateCheck.h"
#include "framework/ui/ViewFactory.h"

#if defined(ORV_BUNDLE_UNIT)
#define ORV_EFFECT_BUNDLE(Name, UnitClass)                                                         \
    ORV_AU_FACTORY(Name, UnitClass)                                                                \
    ORV_EFFECT_BUNDLE_VIEW_CLASS_NAME_(ORV_##Name##_VIEW_FACTORY)
#elif defined(ORV_BUNDLE_VIEW)
#define ORV_EFFECT_BUNDLE(Name, UnitClass)                                                         \
    ORV_EFFECT_BUNDLE_VIEW_FACTORY_(ORV_##Name##_VIEW_FACTORY, ORV_##Name##_VIEW)                  \
    ORV_UI_UPDATE_PRODUCT(ORV_##Name##_IDENTITY.product, ORV_##Name##_IDENTITY.versionText)
#else
#define ORV_EFFECT_BUNDLE(Name, UnitClass)                                                         \
    ORV_AU_FACTORY(Name, UnitClass)                                                                \
    ORV_EFFECT_BUNDLE_VIEW_FACTORY_(ORV_##Name##_VIEW_FACTORY, ORV_##Name##_VIEW)                  \
    ORV_UI_UPDATE_PRODUCT(ORV_##Name##_IDENTITY.product, ORV_##Name##_IDENTITY.versionText)
#endif

// One more expansion step, so that the view factory's class name is the identity's (and one more
// before it is made a text).
#define ORV_EFFECT_BUNDLE_VIEW_FACTORY_(FactoryClass, ViewClass)                                   \
    ORV_UI_VIEW_FACTORY(FactoryClass, ViewClass)
#define ORV_EFFECT_BUNDLE_VIEW_CLASS_NAME_(FactoryClass) ORV_EFFECT_BUNDLE_TEXT_(FactoryClass)
#define ORV_EFFECT_BUNDLE_TEXT_(FactoryClass) ORV_AU_VIEW_FACTORY_CLASS(#FactoryClass)
