#pragma once

#include "modules/common/RingSize.h"
#include <cstdint>
#include <vector>

namespace Relay
{
// The delay's long memory: two channels of up to several seconds, stored frame by frame so a
// stereo read or write touches one cache line. Reads are linearly interpolated, so a gliding
// delay time bends the pitch of the repeats instead of stepping.
//
// Clearing four seconds of memory is the most expensive thing the module can do, and the slot
// resets the module every time it is switched off. The line remembers whether anything was
// written since it was last cleared, so resetting an idle delay costs nothing.
class LongDelayLine
{
public:
    // Allocates room for delays up to maxDelaySamples and clears everything.
    void prepare (int maxDelaySamples)
    {
        const std::uint32_t size = Dsp::powerOfTwoAtLeast (maxDelaySamples + 2);
        if (data.size() != (std::size_t) size * 2u)
        {
            data.assign ((std::size_t) size * 2u, 0.0f);
            silent = true;
        }
        mask = size - 1u;
        clear();
    }

    // Rewinds the positions; zeroes the memory only if something was written since the last time.
    void clear() noexcept
    {
        pos = 0;
        if (! silent)
            std::fill (data.begin(), data.end(), 0.0f);
        silent = true;
    }

    // Called once for every block that writes.
    void markWritten() noexcept { silent = false; }
    bool isSilent() const noexcept { return silent; }

    // The signal of `channel` delayed by `delay` samples (1 <= delay <= the prepared maximum),
    // read before this frame is written.
    float read (int channel, float delay) const noexcept
    {
        const auto whole = (std::uint32_t) delay;
        const float frac = delay - (float) whole;
        const std::uint32_t i1 = (pos - whole) & mask;
        const std::uint32_t i2 = (i1 - 1u) & mask;
        const float a = data[(std::size_t) i1 * 2u + (std::size_t) channel];
        const float b = data[(std::size_t) i2 * 2u + (std::size_t) channel];
        return a + frac * (b - a);
    }

    void write (int channel, float x) noexcept { data[(std::size_t) pos * 2u + (std::size_t) channel] = x; }

    // Moves on to the next frame; wraps by mask, so it runs for ever.
    void advance() noexcept { pos = (pos + 1u) & mask; }

    // Run access for a steady delay: the same sums as read() for frames pos .. pos + n - 1.
    // The caller keeps n at or below the whole part of the delay, so every frame read here was
    // written before the run starts. A run that straddles the end of the ring (once per trip
    // round it) takes the wrapped indexes; every other run walks plain pointers.
    void readRun (int channel, float delay, int n, float* out) const noexcept
    {
        const auto whole = (std::uint32_t) delay;
        const float frac = delay - (float) whole;
        const std::uint32_t i1 = (pos - whole) & mask;
        const float* const d = data.data() + channel;
        if (i1 >= 1u && i1 + (std::uint32_t) n <= mask + 1u)
        {
            const float* a = d + (std::size_t) i1 * 2u;
            for (int k = 0; k < n; ++k)
                out[k] = a[2 * k] + frac * (a[2 * k - 2] - a[2 * k]);
            return;
        }
        for (int k = 0; k < n; ++k)
        {
            const std::uint32_t j1 = (i1 + (std::uint32_t) k) & mask;
            const std::uint32_t j2 = (j1 - 1u) & mask;
            const float a = d[(std::size_t) j1 * 2u], b = d[(std::size_t) j2 * 2u];
            out[k] = a + frac * (b - a);
        }
    }

    // Writes n frames from pos on (left and right) and moves past them.
    void writeRun (const float* l, const float* r, int n) noexcept
    {
        if (pos + (std::uint32_t) n <= mask + 1u)
        {
            float* f = data.data() + (std::size_t) pos * 2u;
            for (int k = 0; k < n; ++k)
            {
                f[2 * k] = l[k];
                f[2 * k + 1] = r[k];
            }
        }
        else
        {
            for (int k = 0; k < n; ++k)
            {
                const std::size_t j = (std::size_t) ((pos + (std::uint32_t) k) & mask) * 2u;
                data[j] = l[k];
                data[j + 1] = r[k];
            }
        }
        pos = (pos + (std::uint32_t) n) & mask;
    }

private:
    std::vector<float> data;
    std::uint32_t mask = 0, pos = 0;
    bool silent = false;
};
} // namespace Relay
