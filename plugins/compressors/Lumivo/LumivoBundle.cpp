/*
 * Instantiates the framework's effect-bundle macro for Lumivo after including its identity header.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Lumivo/LumivoIdentity.h"

ORV_EFFECT_BUNDLE(Lumivo)
