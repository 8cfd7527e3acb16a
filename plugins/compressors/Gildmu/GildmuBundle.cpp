/*
 * Expands the shared effect-bundle macro for Gildmu, and nothing else.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Gildmu/GildmuIdentity.h"

ORV_EFFECT_BUNDLE(Gildmu)
