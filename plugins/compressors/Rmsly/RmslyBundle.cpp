#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Rmsly/RmslyIdentity.h"

ORV_EFFECT_BUNDLE(Rmsly)
