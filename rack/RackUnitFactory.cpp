// The rack unit's factory, compiled with the rack's code; the bundle's entry (RackBundle.cpp)
// exports it.
#include "framework/au/Factory.h"
#include "rack/Rack.h"

ORV_AU_UNIT_FACTORY(QuorvelRack, orv::rack::Rack)
