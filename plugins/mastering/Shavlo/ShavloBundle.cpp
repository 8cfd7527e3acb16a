/*
 * Expands the framework's bundle macro for Shavlo, beside its identity header.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/mastering/Shavlo/ShavloIdentity.h"

ORV_EFFECT_BUNDLE(Shavlo)
