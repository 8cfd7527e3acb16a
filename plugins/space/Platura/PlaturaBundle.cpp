/*
 * Expands the framework's effect bundle macro for Platura, beside its identity header.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/space/Platura/PlaturaIdentity.h"

ORV_EFFECT_BUNDLE(Platura)
