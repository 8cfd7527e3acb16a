/*
 * Keeps registrations in one list under a recursive mutex and delivers a post from a copy of the
 * matching ones, with the mutex released while a handler runs. A copied entry shares its handler
 * and its alive flag with the entry in the list, which is how a removal made during a post still
 * reaches the copy.
 */
#include "AppKit/NotificationCenter.h"

#include <algorithm>

namespace plat {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Allocated once and not deleted, so it stays usable while static objects are being destroyed
    // at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name,
                                     const void* object, Handler handler) {
    if (!handler) return;
    std::lock_guard lock(mutex_);
    entries_.push_back({observer, name, object, std::make_shared<Handler>(std::move(handler)),
                        std::make_shared<bool>(true)});
}

void NotificationCenter::removeObserver(const void* observer) {
    removeObserver(observer, std::string(), nullptr);
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name,
                                        const void* object) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) {
        bool match = e.observer == observer && (name.empty() || e.name == name) &&
                     (!object || e.object == object);
        // Cleared before the entry goes: a post already under way holds a copy and tests this flag
        // before its call.
        if (match) *e.alive = false;
        return match;
    });
}

void NotificationCenter::post(const std::string& name, const void* object) {
    // Handlers may change entries_, so looping over the list itself would leave invalid iterators.
    std::vector<Entry> matching;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if ((e.name.empty() || e.name == name) && (!e.object || e.object == object))
                matching.push_back(e);
    }
    Notification note{name, object};
    for (const Entry& e : matching) {
        bool alive;
        {
            std::lock_guard lock(mutex_);
            alive = *e.alive;
        }
        if (alive) (*e.handler)(note);
    }
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace plat
