/*
 * Expands the framework's effect bundle macro for the Polisque plugin.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/equalizers/Polisque/PolisqueIdentity.h"

ORV_EFFECT_BUNDLE(Polisque)
