#include "framework/ui/EffectBundle.h"
#include "plugins/equalizers/Hexvan/Hexvan.h"
#include "plugins/equalizers/Hexvan/HexvanPanel.h"

ORV_EFFECT_BUNDLE(Hexvan, orv::Hexvan)
