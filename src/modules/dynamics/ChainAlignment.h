#pragma once

#include "modules/common/RingSize.h"
#include <algorithm>
#include <vector>

namespace Press
{
// Remembers the most recent input of the dynamics slot, so that whenever the module is passed
// over (soloed out, or fading against its unprocessed input) the audio can still be delayed by
// exactly the look-ahead the processor reports, and delta listening and partial mixes line up.
class ChainAlignment
{
public:
    void prepare (int maxDelay)
    {
        const int size = (int) Dsp::powerOfTwoAtLeast (maxDelay + 1, 1);
        mask = size - 1;
        for (auto& h : history)
            h.assign ((size_t) size, 0.0f);
        write = 0;
    }

    void clear() noexcept
    {
        for (auto& h : history)
            std::fill (h.begin(), h.end(), 0.0f);
        write = 0;
    }

    // Stores one block of every channel; `channels` is 1 or 2 (a mono block fills channel 0 only).
    void push (const float* const* in, int channels, int n) noexcept
    {
        const int size = mask + 1;
        const int skip = std::max (0, n - size);  // only the newest `size` samples can ever be read
        const int w = (write + skip) & mask;
        const int first = std::min (n - skip, size - w);  // up to the end of the storage, then from its start
        for (int c = 0; c < channels; ++c)
        {
            float* h = history[(size_t) c].data();
            std::copy (in[c] + skip, in[c] + skip + first, h + w);
            std::copy (in[c] + skip + first, in[c] + n, h);
        }
        write = (write + n) & mask;
    }

    // Stores one block and writes it out `delay` samples late (in place is fine).
    void delay (const float* const* in, float* const* out, int channels, int n, int delaySamples) noexcept
    {
        const int d = std::clamp (delaySamples, 0, mask);
        for (int c = 0; c < channels; ++c)
        {
            float* h = history[(size_t) c].data();
            int w = write;
            for (int i = 0; i < n; ++i)
            {
                h[w] = in[c][i];
                out[c][i] = h[(w - d) & mask];
                w = (w + 1) & mask;
            }
        }
        write = (write + n) & mask;
    }

private:
    std::vector<float> history[2];
    int mask = 0;
    int write = 0;  // kept masked, so it never grows
};
} // namespace Press
