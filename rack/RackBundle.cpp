// What the rack's bundle exports: its factory function QuorvelRackFactory and the class lookup
// that leads a host from the Cocoa UI property to the rack view's factory.
#include "framework/au/Factory.h"
#include "framework/ui/UpdateCheck.h"
#include "framework/ui/ViewFactory.h"
#include "rack/Rack.h"
#include "rack/RackView.h"

ORV_AU_FACTORY(QuorvelRack, orv::rack::Rack)
ORV_UI_VIEW_FACTORY(QUORVELRACK_ViewFactory_20261107203217,
                    QUORVELRACK_ViewFactory_20261107203217_RackView)
ORV_UI_UPDATE_PRODUCT("QUORVELRACK", "1.4.1")
