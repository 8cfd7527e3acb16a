/*
 * Defines the Ceilra effect's bundle through the framework macro and its identity.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/mastering/Ceilra/CeilraIdentity.h"

ORV_EFFECT_BUNDLE(Ceilra)
