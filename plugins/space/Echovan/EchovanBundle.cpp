/*
 * Expands the framework's bundle macro for Echovan, adding no logic here.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/space/Echovan/EchovanIdentity.h"

ORV_EFFECT_BUNDLE(Echovan)
