#include "framework/ui/EffectBundle.h"
#include "plugins/mastering/Unokey/Unokey.h"
#include "plugins/mastering/Unokey/UnokeyPanel.h"

ORV_EFFECT_BUNDLE(Unokey, orv::Unokey)
