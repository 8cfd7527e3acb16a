// The class name of this bundle's Cocoa view factory, answered through the Cocoa UI
// property. Each bundle links its own copy of the framework, so the name is per bundle.
// A bundle without a panel registers none, and its units offer no Cocoa view.
#pragma once

namespace orv {

// Null until the bundle registers its view factory.
const char* viewFactoryClassName();
// Registers the view-factory class name; the text must stay valid (a literal).
// Null takes the registration back.
void setViewFactoryClassName(const char* className);

} // namespace orv

// Registers a bundle's view-factory class name when the bundle is loaded, e.g.
//   ORV_AU_VIEW_FACTORY_CLASS("THRUSTA_ViewFactory_20261107203402")
#define ORV_AU_VIEW_FACTORY_CLASS(className)                                                       \
    namespace {                                                                                    \
    [[maybe_unused]] const bool orvViewFactoryClassRegistered = [] {                               \
        ::orv::setViewFactoryClassName(className);                                                 \
        return true;                                                                               \
    }();                                                                                           \
    }

// The same for a factory class named by a macro, which is expanded before it is made a text:
//   ORV_AU_VIEW_FACTORY_CLASS_OF(ORV_Thrusta_VIEW_FACTORY)
#define ORV_AU_VIEW_FACTORY_CLASS_OF(FactoryClass) ORV_AU_VIEW_FACTORY_TEXT_(FactoryClass)
#define ORV_AU_VIEW_FACTORY_TEXT_(FactoryClass) ORV_AU_VIEW_FACTORY_CLASS(#FactoryClass)
