#include "framework/ui/EffectBundle.h"
#include "plugins/mastering/Shavlo/Shavlo.h"
#include "plugins/mastering/Shavlo/ShavloPanel.h"

ORV_EFFECT_BUNDLE(Shavlo, orv::Shavlo)
