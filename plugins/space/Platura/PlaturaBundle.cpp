#include "framework/ui/EffectBundle.h"
#include "plugins/space/Platura/Platura.h"
#include "plugins/space/Platura/PlaturaPanel.h"

ORV_EFFECT_BUNDLE(Platura, orv::Platura)
