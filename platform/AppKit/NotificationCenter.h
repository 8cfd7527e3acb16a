// Foundation's notification centre: observers register for a notification name from one
// sender (or from any), and a post calls every matching observer on the posting thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

// Posted by a view whose frame changed while it posts frame changes; the object is the view.
inline constexpr const char* kViewFrameDidChangeNotification = "NSViewFrameDidChangeNotification";

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Registers handler for `name` sent by `object`; an empty name matches every name and a
    // null object every sender. `observer` is the key used to remove the registration.
    void addObserver(const void* observer, const std::string& name, const void* object,
                     Handler handler);
    // Removes every registration of the observer.
    void removeObserver(const void* observer);
    // Removes the observer's registrations for that name and sender (empty name / null object:
    // any).
    void removeObserver(const void* observer, const std::string& name, const void* object);

    // Calls the matching handlers in the order they were added. Handlers may add and remove
    // observers; one removed during the post is not called afterwards.
    void post(const std::string& name, const void* object);

    size_t observerCount() const;

private:
    struct Entry {
        const void* observer;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<bool> alive;
    };
    mutable std::recursive_mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace plat
