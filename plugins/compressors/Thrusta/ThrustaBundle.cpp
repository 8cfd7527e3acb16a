// The bundle's exported factory function, ThrustaFactory.
#include "framework/au/Factory.h"
#include "plugins/compressors/Thrusta/Thrusta.h"

ORV_AU_FACTORY(Thrusta, orv::Thrusta)
