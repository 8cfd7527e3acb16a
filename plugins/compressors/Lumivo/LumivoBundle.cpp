#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Lumivo/Lumivo.h"
#include "plugins/compressors/Lumivo/LumivoPanel.h"

ORV_EFFECT_BUNDLE(Lumivo, orv::Lumivo)
