/*
 * Expands the framework's effect bundle macro for the Valvora unit.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/equalizers/Valvora/ValvoraIdentity.h"

ORV_EFFECT_BUNDLE(Valvora)
