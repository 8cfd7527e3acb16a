#include "framework/ui/EffectBundle.h"
#include "plugins/mastering/Ceilra/Ceilra.h"
#include "plugins/mastering/Ceilra/CeilraPanel.h"

ORV_EFFECT_BUNDLE(Ceilra, orv::Ceilra)
