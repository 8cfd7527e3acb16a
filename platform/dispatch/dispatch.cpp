/*
 * Carries queued work and merged source data onto a plat::RunLoop. Plain work is posted to the
 * loop as a callable. A source instead gathers bits in an atomic word of its shared State and
 * raises a loop signal, whose handler takes the bits and calls the event handler. Sources start
 * suspended, so the event handler is to be set before dispatch_resume.
 */
#include <dispatch/dispatch.h>

#include <atomic>
#include <memory>
#include <utility>

#include <AppKit/RunLoop.h>

struct dispatch_queue_s {
    plat::RunLoop* loop;
};

struct dispatch_source_type_s {};
const dispatch_source_type_s dispatch_source_type_data_or{};

struct dispatch_source_s {
    // What the source's loop signal reaches; kept alive by a posted delivery while it runs.
    struct State {
        std::atomic<unsigned long> pending{0};
        std::atomic<bool> resumed{false};
        unsigned long delivered = 0; // the queue's thread only
        std::function<void()> handler;
    };
    static_assert(std::atomic<unsigned long>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free);

    plat::RunLoop* loop;
    std::shared_ptr<State> state;
    std::shared_ptr<plat::RunLoop::Signal> signal;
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
    // Only the pointer is captured, so the caller keeps what context points to alive until work
    // has run.
    queue->loop->post([context, work] { work(context); });
}

dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t, unsigned long,
                                         dispatch_queue_t queue) {
    if (type != DISPATCH_SOURCE_TYPE_DATA_OR || !queue) return nullptr;
    auto state = std::make_shared<dispatch_source_s::State>();
    // The signal's handler captures state rather than source, so deleting the source leaves it
    // nothing dangling.
    auto* source = new dispatch_source_s{queue->loop, state, nullptr};
    // The signal's handler runs on the loop's thread; data merged while suspended stays pending.
    source->signal = queue->loop->addSignal([state] {
        if (!state->resumed.load(std::memory_order_acquire)) return;
        // Takes and clears the bits in one step: merges of 1 and 4 before it arrive together as 5,
        // and a later merge stays for its own raise.
        const unsigned long data = state->pending.exchange(0, std::memory_order_acq_rel);
        // Zero means an earlier delivery already took the bits.
        if (data == 0 || !state->handler) return;
        state->delivered = data;
        state->handler();
        state->delivered = 0;
    });
    return source;
}

void dispatch_source_set_event_handler(dispatch_source_t source, std::function<void()> handler) {
    if (source) source->state->handler = std::move(handler);
}

void dispatch_source_merge_data(dispatch_source_t source, unsigned long value) {
    if (!source || value == 0 || !source->signal) return;
    // The bits go in before the raise; the other way round, a delivery could find 0 and leave them
    // waiting for another merge.
    source->state->pending.fetch_or(value, std::memory_order_release);
    source->signal->raise();
}

unsigned long dispatch_source_get_data(dispatch_source_t source) {
    return source ? source->state->delivered : 0;
}

void dispatch_resume(dispatch_source_t source) {
    if (!source || source->state->resumed.exchange(true, std::memory_order_acq_rel)) return;
    // Data merged while suspended is delivered now.
    if (source->state->pending.load(std::memory_order_acquire) != 0) source->signal->raise();
}

void dispatch_source_cancel(dispatch_source_t source) {
    if (!source || !source->signal) return;
    source->loop->removeSignal(source->signal);
    // A null signal turns later merges and a second cancel into no-ops, so dispatch_release may
    // follow a cancel.
    source->signal.reset();
}

void dispatch_release(dispatch_source_t source) {
    if (!source) return;
    dispatch_source_cancel(source);
    delete source;
}
