// The main dispatch queue and data sources on it. Work sent to the queue runs on the main run
// loop (plat::RunLoop::main()); a std::function stands in for a block.
#pragma once

#include <cstdint>
#include <functional>

typedef struct dispatch_queue_s* dispatch_queue_t;
typedef struct dispatch_source_s* dispatch_source_t;
typedef const struct dispatch_source_type_s* dispatch_source_type_t;

// The queue of the main thread.
dispatch_queue_t dispatch_get_main_queue();

// Queues `work` on `queue`; callable from any thread. A null queue or empty
// work is ignored.
void dispatch_async(dispatch_queue_t queue, std::function<void()> work);

extern "C" {
// Queues `work(context)` on `queue`. A null queue or function is ignored.
void dispatch_async_f(dispatch_queue_t queue, void* context, void (*work)(void*));
}

// A source whose data, merged from any thread with a bitwise or, reaches its event handler on
// its queue; the one source type of the stand-in.
extern const struct dispatch_source_type_s dispatch_source_type_data_or;
#define DISPATCH_SOURCE_TYPE_DATA_OR (&dispatch_source_type_data_or)

// A new source of `type` delivering on `queue`, suspended until dispatch_resume. `handle` and
// `mask` are unused (0). Null for another type or a null queue. It allocates and locks: never on
// a real-time thread.
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t handle,
                                         unsigned long mask, dispatch_queue_t queue);

// The work the queue runs when merged data is pending, before the source is resumed.
void dispatch_source_set_event_handler(dispatch_source_t source, std::function<void()> handler);

// Ors `value` into the source's pending data; a value of 0 does nothing. Any thread, a real-time
// one included: no lock, no allocation, no system call. Merges made before the queue takes the
// data reach the handler once, together.
void dispatch_source_merge_data(dispatch_source_t source, unsigned long value);

// Inside the event handler: the data the present call delivers.
unsigned long dispatch_source_get_data(dispatch_source_t source);

// Lets a new source deliver.
void dispatch_resume(dispatch_source_t source);

// Stops delivery: the handler is not called again, pending data is dropped. No thread may merge
// data into the source after this returns.
void dispatch_source_cancel(dispatch_source_t source);

// Gives up the creator's reference, cancelling the source first. Null is ignored.
void dispatch_release(dispatch_source_t source);
