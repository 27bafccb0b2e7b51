#pragma once

#include <algorithm>
#include <cstdint>

namespace Dsp
{
// The size of a power-of-two ring (indexed with AND size - 1) that holds at least `needed`
// entries: `smallest` (a power of two) doubled until it does. A negative need asks for nothing.
inline std::uint32_t powerOfTwoAtLeast (int needed, std::uint32_t smallest = 8) noexcept
{
    std::uint32_t size = smallest;
    while (size < (std::uint32_t) std::max (needed, 0))
        size <<= 1;
    return size;
}
} // namespace Dsp
