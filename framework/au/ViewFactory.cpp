/*
 * Keeps the name in a function-local atomic, so a registration during static initialization finds
 * it already constructed.
 */
#include "framework/au/ViewFactory.h"

#include <atomic>

namespace orv {

namespace {
std::atomic<const char*>& registeredName() {
    static std::atomic<const char*> name{nullptr};
    return name;
}
} // namespace

const char* viewFactoryClassName() {
    return registeredName().load();
}

void setViewFactoryClassName(const char* className) {
    registeredName().store(className);
}

} // namespace orv
