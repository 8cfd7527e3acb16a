/*
 * Applies the framework's effect-bundle macro to Reelvo, at file scope.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/colour/Reelvo/ReelvoIdentity.h"

ORV_EFFECT_BUNDLE(Reelvo)
