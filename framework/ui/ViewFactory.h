// A bundle's view factory: the object the host finds under the view-factory class name of the
// unit's Cocoa UI property and asks for the panel view.
//
// A plug-in declares it in one line after its view class (the class name
// <NAME>_ViewFactory_<stamp>, the view class that name followed by _View):
//
//   class THRUSTA_ViewFactory_20261107203119_View : public orv::ui::PanelView {
//   public:
//       void initWithAU(AudioUnit au) override;
//   };
//   ORV_UI_VIEW_FACTORY(THRUSTA_ViewFactory_20261107203119,
//   THRUSTA_ViewFactory_20261107203119_View)
//
// The macro defines the factory class, registers its name for the Cocoa UI property and defines
// the bundle's exported class lookup, so it appears once per bundle, at global scope. The view
// class needs a default constructor and initWithAU(AudioUnit); it is always made shared.
//
// An effect's bundle splits it (framework/au/BundleEntry.h): the factory class and its lookup
// are compiled with the panel's code,
//   ORV_UI_VIEW_LOOKUP(Thrusta, THRUSTA_ViewFactory_20261107203119,
//                      THRUSTA_ViewFactory_20261107203119_View)   // orv::bundle::ThrustaViewLookup
// and the bundle's source registers the name and exports the lookup (ORV_AU_VIEW_FACTORY_CLASS,
// ORV_AU_LOOKUP_ENTRY).
#pragma once

#include "framework/au/BundleEntry.h"
#include "framework/au/ViewFactory.h"

#include <AudioToolbox/AUCocoaUIView.h>
#include <AudioToolbox/AudioToolbox.h>

#include <cstring>
#include <memory>
#include <string>

namespace orv::ui {

class ViewFactory : public plat::AUCocoaUIBase {
public:
    using MakeView = std::shared_ptr<plat::View> (*)(AudioUnit au);

    ViewFactory(const char* className, MakeView makeView)
        : className_(className), makeView_(makeView) {}

    const char* className() const { return className_; }

    unsigned interfaceVersion() const override { return 0; }
    std::string description() const override { return "QUORVEL REVUZ"; }
    // The panel decides its own size: the preferred size is not used.
    std::shared_ptr<plat::View> uiViewForAudioUnit(AudioUnit au, CGSize preferredSize) override;

    // The factory object when `name` is this factory's class name, else null (for the bundle's
    // class lookup).
    void* lookup(const char* name) {
        return name && std::strcmp(name, className_) == 0
                   ? static_cast<void*>(static_cast<plat::AUCocoaUIBase*>(this))
                   : nullptr;
    }

private:
    const char* className_;
    MakeView makeView_;
};

} // namespace orv::ui

#define ORV_UI_VIEW_FACTORY(FactoryClass, ViewClass)                                               \
    ORV_UI_VIEW_LOOKUP(FactoryClass, FactoryClass, ViewClass)                                      \
    ORV_AU_VIEW_FACTORY_CLASS(#FactoryClass)                                                       \
    ORV_AU_LOOKUP_ENTRY(FactoryClass)

#define ORV_UI_VIEW_LOOKUP(Name, FactoryClass, ViewClass)                                          \
    ORV_UI_VIEW_FACTORY_CLASS_(FactoryClass, ViewClass)                                            \
    ORV_AU_DECLARE_VIEW_LOOKUP(Name)                                                               \
    void* orv::bundle::Name##ViewLookup(const char* className) {                                   \
        static FactoryClass factory;                                                               \
        return factory.lookup(className);                                                          \
    }

#define ORV_UI_VIEW_FACTORY_CLASS_(FactoryClass, ViewClass)                                        \
    class FactoryClass final : public ::orv::ui::ViewFactory {                                     \
    public:                                                                                        \
        FactoryClass()                                                                             \
            : ViewFactory(#FactoryClass, [](AudioUnit au) -> std::shared_ptr<::plat::View> {       \
                  auto view = std::make_shared<ViewClass>();                                       \
                  view->initWithAU(au);                                                            \
                  return view;                                                                     \
              }) {}                                                                                \
    };
