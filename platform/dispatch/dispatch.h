// The main dispatch queue. Work sent to it runs on the main run loop
// (plat::RunLoop::main()); a std::function stands in for a block.
#pragma once

#include <functional>

typedef struct dispatch_queue_s* dispatch_queue_t;

// The queue of the main thread.
dispatch_queue_t dispatch_get_main_queue();

// Queues `work` on `queue`; callable from any thread. A null queue or empty
// work is ignored.
void dispatch_async(dispatch_queue_t queue, std::function<void()> work);

extern "C" {
// Queues `work(context)` on `queue`. A null queue or function is ignored.
void dispatch_async_f(dispatch_queue_t queue, void* context, void (*work)(void*));
}
