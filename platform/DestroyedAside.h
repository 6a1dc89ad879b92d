#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace morvex {

// Hands a value the caller is done with to a worker thread, which destroys
// it. A page of many thousand items is hundreds of thousands of small
// blocks, and freeing them one by one held the main thread for
// milliseconds at every opening of a large document. Only for plain data:
// whatever the value holds must be fine to destroy on any thread, at any
// later moment. A shared value is let go there, and dies with its last
// holder.
void destroyHeldAside(std::shared_ptr<const void> held);

// Once everything handed over before has died, gives the heap's free pages
// back to the system: a large page leaves most of its memory free but held
// by the allocator, which would keep it for the process's life. Does so
// again a few times over the seconds after the last call, for what other
// threads and the toolkit free later on their own.
void returnFreedMemoryAside();

template <typename Value> void destroyAside(Value&& value) {
    static_assert(!std::is_lvalue_reference_v<Value>, "hand the value over with std::move");
    destroyHeldAside(std::make_shared<const std::decay_t<Value>>(std::forward<Value>(value)));
}

} // namespace morvex
