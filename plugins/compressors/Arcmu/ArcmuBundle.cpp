#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Arcmu/Arcmu.h"
#include "plugins/compressors/Arcmu/ArcmuPanel.h"

ORV_EFFECT_BUNDLE(Arcmu, orv::Arcmu)
