/*
 * Instantiates the shared effect bundle macro for Hexvan.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/equalizers/Hexvan/HexvanIdentity.h"

ORV_EFFECT_BUNDLE(Hexvan)
