/*
 * Expands the framework's bundle macro for Unokey, beside its identity header.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/mastering/Unokey/UnokeyIdentity.h"

ORV_EFFECT_BUNDLE(Unokey)
