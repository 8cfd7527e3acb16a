#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Cellume/Cellume.h"
#include "plugins/compressors/Cellume/CellumePanel.h"

ORV_EFFECT_BUNDLE(Cellume, orv::Cellume)
