#include "framework/ui/EffectBundle.h"
#include "plugins/compressors/Gluebar/Gluebar.h"
#include "plugins/compressors/Gluebar/GluebarPanel.h"

ORV_EFFECT_BUNDLE(Gluebar, orv::Gluebar)
