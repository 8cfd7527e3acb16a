#include "framework/ui/EffectBundle.h"
#include "plugins/colour/Glimra/Glimra.h"
#include "plugins/colour/Glimra/GlimraPanel.h"

ORV_EFFECT_BUNDLE(Glimra, orv::Glimra)
