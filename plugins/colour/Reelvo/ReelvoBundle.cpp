#include "framework/ui/EffectBundle.h"
#include "plugins/colour/Reelvo/Reelvo.h"
#include "plugins/colour/Reelvo/ReelvoPanel.h"

ORV_EFFECT_BUNDLE(Reelvo, orv::Reelvo)
