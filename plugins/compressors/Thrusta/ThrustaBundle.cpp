/*
 * Expands the framework's effect-bundle macro once for the Thrusta unit.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Thrusta/ThrustaIdentity.h"

ORV_EFFECT_BUNDLE(Thrusta)
