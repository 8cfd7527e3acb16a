#include "framework/ui/EffectBundle.h"
#include "plugins/space/Echovan/Echovan.h"
#include "plugins/space/Echovan/EchovanPanel.h"

ORV_EFFECT_BUNDLE(Echovan, orv::Echovan)
