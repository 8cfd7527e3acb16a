/*
 * Instantiates the framework's effect-bundle macro for Pinchar after including its identity
 * header.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Pinchar/PincharIdentity.h"

ORV_EFFECT_BUNDLE(Pinchar)
