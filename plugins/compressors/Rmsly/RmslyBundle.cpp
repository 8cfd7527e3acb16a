#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Rmsly/Rmsly.h"
#include "plugins/compressors/Rmsly/RmslyPanel.h"

ORV_EFFECT_BUNDLE(Rmsly, orv::Rmsly)
