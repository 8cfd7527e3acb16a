#include "framework/au/Factory.h"
#include "plugins/colour/Glimra/Glimra.h"

ORV_AU_FACTORY(Glimra, orv::Glimra)
