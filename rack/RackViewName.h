// The rack view's factory class, named once: the unit's bundle registers its name for the Cocoa UI
// property (RackBundle.cpp) and the view's code defines it (RackViewLookup.cpp).
#pragma once

#define ORV_RACK_VIEW_FACTORY QUORVELRACK_ViewFactory_20261107203217
