/*
 * Expands the framework's effect bundle macro for Glimra.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/colour/Glimra/GlimraIdentity.h"

ORV_EFFECT_BUNDLE(Glimra)
