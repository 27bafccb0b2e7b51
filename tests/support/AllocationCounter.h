#pragma once

#include <atomic>
#include <cstddef>

// Counts heap allocations made by the current thread while a scope is active.
namespace AllocationCounter
{
void start() noexcept;
std::size_t stop() noexcept;  // allocations since start()

struct Scope
{
    Scope() noexcept { start(); }
    ~Scope() { count = stop(); }
    std::size_t count = 0;
};
} // namespace AllocationCounter
