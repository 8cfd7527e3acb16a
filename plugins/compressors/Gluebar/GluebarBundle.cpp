/*
 * Expands the shared effect-bundle macro for the Gluebar unit.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Gluebar/GluebarIdentity.h"

ORV_EFFECT_BUNDLE(Gluebar)
