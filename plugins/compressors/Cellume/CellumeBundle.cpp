/*
 * Instantiates the framework's effect-bundle macro for Cellume with its identity header.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Cellume/CellumeIdentity.h"

ORV_EFFECT_BUNDLE(Cellume)
