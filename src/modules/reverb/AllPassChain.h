#pragma once

#include "modules/common/RingSize.h"
#include <algorithm>
#include <cstdint>
#include <vector>

namespace Space
{
// Schroeder all-passes in series: they smear a signal in time without colouring its spectrum.
// Every stage advances once per sample, so the stages share one write position (unsigned, so it
// wraps cleanly after hours) and each masks it into its own power-of-two ring.
template <int numStages>
class AllPassChain
{
public:
    AllPassChain() = default;
    AllPassChain (const AllPassChain&) = delete;  // holds pointers into its own storage
    AllPassChain& operator= (const AllPassChain&) = delete;

    // Sizes stage s for delays up to maxDelay[s] samples plus the headroom. Allocates: call from prepare.
    void prepare (const int (&maxDelay)[numStages], int headroom)
    {
        std::uint32_t sizes[numStages];
        std::size_t total = 0;
        for (int s = 0; s < numStages; ++s)
        {
            const std::uint32_t size = Dsp::powerOfTwoAtLeast (maxDelay[s] + headroom);
            sizes[s] = size;
            total += size;
        }
        storage.assign (total, 0.0f);
        float* next = storage.data();
        for (int s = 0; s < numStages; ++s)
        {
            ring[s] = next;
            mask[s] = sizes[s] - 1;
            next += sizes[s];
            delay[s] = std::min<std::uint32_t> (2u, mask[s]);
        }
        writePos = 0;
    }

    void setDelay (int stage, int samples) noexcept
    {
        delay[stage] = (std::uint32_t) std::clamp (samples, 2, (int) mask[stage]);
    }
    int getDelay (int stage) const noexcept { return (int) delay[stage]; }

    void setGain (float g) noexcept { gain = g; }
    float getGain() const noexcept { return gain; }

    // Silence. Only differences between positions carry meaning, so the count may restart anywhere.
    void clear (std::uint32_t startPosition = 0) noexcept
    {
        std::fill (storage.begin(), storage.end(), 0.0f);
        writePos = startPosition;
    }

    float process (float x) noexcept
    {
        const std::uint32_t w = writePos;
        for (int s = 0; s < numStages; ++s)
        {
            // The sample stored `delay` steps ago is the one read before this step's write.
            const float r = ring[s][(w - delay[s]) & mask[s]];
            const float stored = x + gain * r;
            ring[s][w & mask[s]] = stored;
            x = r - gain * stored;
        }
        writePos = w + 1u;
        return x;
    }

    // The shortest stage delay: runs up to this long can go through processBlock().
    int shortestDelay() const noexcept
    {
        std::uint32_t d = delay[0];
        for (int s = 1; s < numStages; ++s)
            d = std::min (d, delay[s]);
        return (int) d;
    }

    // n samples at once (n <= shortestDelay() and n <= maxRun), in place, the same arithmetic as
    // process() sample after sample: no stage reads a sample the run itself writes, so each stage
    // works across the whole run before the next.
    static constexpr int maxRun = 64;
    void processBlock (float* x, int n) noexcept
    {
        const std::uint32_t w = writePos;
        for (int s = 0; s < numStages; ++s)
        {
            float* const ring0 = ring[s];
            const std::uint32_t m = mask[s];
            const std::uint32_t from = (w - delay[s]) & m;
            const std::uint32_t to = w & m;
            const float g = gain;
            if (from + (std::uint32_t) n <= m + 1u && to + (std::uint32_t) n <= m + 1u)
            {
                // Neither end wraps: straight on the ring (the run reads at least a run behind
                // where it writes, so the two never overlap).
                const float* __restrict src = ring0 + from;
                float* __restrict dst = ring0 + to;
                for (int t = 0; t < n; ++t)
                {
                    const float r = src[t];
                    const float stored = x[t] + g * r;
                    dst[t] = stored;
                    x[t] = r - g * stored;
                }
                continue;
            }
            float r[maxRun], stored[maxRun];
            for (int t = 0; t < n; ++t)
                r[t] = ring0[(from + (std::uint32_t) t) & m];
            for (int t = 0; t < n; ++t)
            {
                stored[t] = x[t] + g * r[t];
                x[t] = r[t] - g * stored[t];
            }
            for (int t = 0; t < n; ++t)
                ring0[(w + (std::uint32_t) t) & m] = stored[t];
        }
        writePos = w + (std::uint32_t) n;
    }

private:
    std::vector<float> storage;
    float* ring[numStages] {};
    std::uint32_t mask[numStages] {};
    std::uint32_t delay[numStages] {};
    std::uint32_t writePos = 0;
    float gain = 0.0f;
};
} // namespace Space
