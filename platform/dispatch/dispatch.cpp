#include <dispatch/dispatch.h>

#include <utility>

#include <AppKit/RunLoop.h>

struct dispatch_queue_s {
    plat::RunLoop* loop;
};

dispatch_queue_t dispatch_get_main_queue() {
    static dispatch_queue_s mainQueue{&plat::RunLoop::main()};
    return &mainQueue;
}

void dispatch_async(dispatch_queue_t queue, std::function<void()> work) {
    if (!queue || !work) return;
    queue->loop->post(std::move(work));
}

void dispatch_async_f(dispatch_queue_t queue, void* context, void (*work)(void*)) {
    if (!queue || !work) return;
    queue->loop->post([context, work] { work(context); });
}
