#pragma once

#include "modules/reverb/DelayBuffer.h"

#include <algorithm>

namespace Space
{
// Schroeder all-pass: smears a signal in time without colouring its spectrum.
class AllPass
{
public:
    // Sizes the buffer for delays up to maxDelay samples (plus the given headroom).
    void prepare (int maxDelay, int headroom) { buffer.prepare (maxDelay + headroom); }

    void setDelay (int samples) noexcept
    {
        delay = std::clamp (samples, 2, buffer.size() - 1);
    }
    void setGain (float g) noexcept { gain = g; }
    int getDelay() const noexcept { return delay; }
    float getGain() const noexcept { return gain; }
    void clear() noexcept { buffer.clear(); }

    float process (float x) noexcept
    {
        // The sample stored `delay` steps ago is the one read before this step's write.
        const float r = buffer.back ((std::uint32_t) (delay - 1));
        const float w = x + gain * r;
        buffer.push (w);
        return r - gain * w;
    }

private:
    DelayBuffer buffer;
    int delay = 2;
    float gain = 0.0f;
};
} // namespace Space
