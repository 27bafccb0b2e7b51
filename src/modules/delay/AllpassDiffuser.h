#pragma once

#include <cstdint>
#include <vector>

namespace Relay
{
// One Schroeder all-pass: flat in level, smeared in time. Four in a row turn each repeat into
// a soft wash without changing how loud it is.
class AllpassDiffuser
{
public:
    static constexpr float gain = 0.6f;

    // Allocates a power-of-two buffer with room for the delay and clears it.
    void prepare (int delaySamples)
    {
        length = delaySamples < 2 ? 2 : delaySamples;
        std::uint32_t size = 8;
        while (size < (std::uint32_t) length + 26u)
            size <<= 1;
        buffer.assign (size, 0.0f);
        mask = size - 1u;
        write = 0;
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        write = 0;
    }

    float process (float x) noexcept
    {
        const float v = buffer[(write - (std::uint32_t) length) & mask];
        const float w = x + gain * v;
        buffer[write] = w;
        write = (write + 1u) & mask;
        return v - gain * w;
    }

    int delay() const noexcept { return length; }

private:
    std::vector<float> buffer;
    std::uint32_t mask = 0, write = 0;
    int length = 2;
};
} // namespace Relay
