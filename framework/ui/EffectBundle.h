// What an effect bundle exports, in its <Name>Bundle.cpp:
//   #include "framework/ui/EffectBundle.h"
//   #include "plugins/compressors/Thrusta/ThrustaIdentity.h"
//
//   ORV_EFFECT_BUNDLE(Thrusta)
// The factory function <Name>Factory making the unit class, the class lookup leading to the view
// factory of the panel's view class (ORV_EFFECT_PANEL_VIEW), and the update check's product and
// version, all named by the effect's identity (<Name>Identity.h).
//
// The exported functions only forward to the unit's factory and the panel's view lookup, which
// orv_add_effect compiles once with the unit's and the panel's code (sources it writes from
// cmake/EffectUnitFactory.cpp.in and cmake/EffectViewLookup.cpp.in: the unit class orv::<Name>
// of <Name>.h, the view class of <Name>Panel.h). So this file stays light: it includes nothing
// of the unit, the engine or the panel.
//
// The build compiles the file twice for an effect with a panel: with ORV_BUNDLE_UNIT for the
// component's own shared object (the factory function and the view factory's class name for
// the Cocoa UI property, no panel code) and with ORV_BUNDLE_VIEW for its view bundle (the class
// lookup and the update check). Without either, one object holds all.
#pragma once

#include "framework/au/BundleEntry.h"
#include "framework/au/ViewFactory.h"
#include "framework/ui/UpdateProduct.h"

#if defined(ORV_BUNDLE_UNIT)
#define ORV_EFFECT_BUNDLE(Name)                                                                    \
    ORV_AU_FACTORY_ENTRY(Name)                                                                     \
    ORV_AU_VIEW_FACTORY_CLASS_OF(ORV_##Name##_VIEW_FACTORY)
#elif defined(ORV_BUNDLE_VIEW)
#define ORV_EFFECT_BUNDLE(Name)                                                                    \
    ORV_AU_LOOKUP_ENTRY(Name)                                                                      \
    ORV_UI_UPDATE_PRODUCT(ORV_##Name##_IDENTITY.product, ORV_##Name##_IDENTITY.versionText)
#else
#define ORV_EFFECT_BUNDLE(Name)                                                                    \
    ORV_AU_FACTORY_ENTRY(Name)                                                                     \
    ORV_AU_VIEW_FACTORY_CLASS_OF(ORV_##Name##_VIEW_FACTORY)                                        \
    ORV_AU_LOOKUP_ENTRY(Name)                                                                      \
    ORV_UI_UPDATE_PRODUCT(ORV_##Name##_IDENTITY.product, ORV_##Name##_IDENTITY.versionText)
#endif
