#include "framework/ui/EffectBundle.h"
#include "plugins/equalizers/Polisque/Polisque.h"
#include "plugins/equalizers/Polisque/PolisquePanel.h"

ORV_EFFECT_BUNDLE(Polisque, orv::Polisque)
