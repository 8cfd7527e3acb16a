/*
 * Expands the framework's bundle macro for Arcmu, with its identity header.
 */
#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Arcmu/ArcmuIdentity.h"

ORV_EFFECT_BUNDLE(Arcmu)
