// What the rack's bundle exports: its factory function QuorvelRackFactory and the class lookup
// that leads a host from the Cocoa UI property to the rack view's factory. Both forward to code
// compiled with the rack's own (RackUnitFactory.cpp, RackViewLookup.cpp), so this file stays
// light. Its version for the update check comes from the build (rack/CMakeLists.txt).
#include "framework/au/BundleEntry.h"
#include "framework/au/ViewFactory.h"
#include "framework/ui/UpdateProduct.h"
#include "rack/RackViewName.h"

ORV_AU_FACTORY_ENTRY(QuorvelRack)
ORV_AU_VIEW_FACTORY_CLASS_OF(ORV_RACK_VIEW_FACTORY)
ORV_AU_LOOKUP_ENTRY(QuorvelRack)
ORV_UI_UPDATE_PRODUCT("QUORVELRACK", ORV_RACK_VERSION_TEXT)
