// The rack view's factory and its class lookup, compiled with the view's code; the bundle's
// entry (RackBundle.cpp) registers the factory's class name and exports the lookup.
#include "framework/ui/ViewFactory.h"
#include "rack/RackView.h"
#include "rack/RackViewName.h"

ORV_UI_VIEW_LOOKUP(QuorvelRack, ORV_RACK_VIEW_FACTORY,
                   QUORVELRACK_ViewFactory_20261107203217_RackView)
