#pragma once

#include <atomic>

// One value a module publishes for the editor: a single atomic word, written by the audio thread
// at the end of a block and polled by the editor's timer. Relaxed order is enough: a poll that
// races a block may mix fields of two blocks, which only disturbs one drawn frame.
//
// The idiom every module follows: a nested `Published` struct of these, whose const getters are
// all the editor can reach through the module's `published()`.
template <typename T>
class PublishedValue
{
public:
    constexpr PublishedValue (T initial = T {}) noexcept : value (initial) {}

    T get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (T v) noexcept { value.store (v, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};
