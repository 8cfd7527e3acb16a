// What the bundle exports: its factory function ThrustaFactory and the class lookup that leads a
// host from the Cocoa UI property to the panel's view factory.
#include "framework/au/Factory.h"
#include "framework/ui/UpdateCheck.h"
#include "framework/ui/ViewFactory.h"
#include "plugins/compressors/Thrusta/Thrusta.h"
#include "plugins/compressors/Thrusta/ThrustaPanel.h"

ORV_AU_FACTORY(Thrusta, orv::Thrusta)
ORV_UI_VIEW_FACTORY(THRUSTA_ViewFactory_20261107203119, THRUSTA_ViewFactory_20261107203119_View)
ORV_UI_UPDATE_PRODUCT("THRUSTA", "1.0.3")
