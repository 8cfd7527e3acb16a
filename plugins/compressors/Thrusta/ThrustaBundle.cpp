#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Thrusta/Thrusta.h"
#include "plugins/compressors/Thrusta/ThrustaPanel.h"

ORV_EFFECT_BUNDLE(Thrusta, orv::Thrusta)
