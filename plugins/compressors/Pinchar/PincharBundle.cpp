#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Pinchar/Pinchar.h"
#include "plugins/compressors/Pinchar/PincharPanel.h"

ORV_EFFECT_BUNDLE(Pinchar, orv::Pinchar)
