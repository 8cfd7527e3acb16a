#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Gildmu/Gildmu.h"
#include "plugins/compressors/Gildmu/GildmuPanel.h"

ORV_EFFECT_BUNDLE(Gildmu, orv::Gildmu)
