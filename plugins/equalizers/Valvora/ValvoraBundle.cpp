#include "framework/ui/EffectBundle.h"
#include "plugins/equalizers/Valvora/Valvora.h"
#include "plugins/equalizers/Valvora/ValvoraPanel.h"

ORV_EFFECT_BUNDLE(Valvora, orv::Valvora)
