#pragma once

#include "modules/common/RingSize.h"
#include <cstdint>
#include <emmintrin.h>
#include <vector>

namespace Relay
{
// A pair of Schroeder all-passes, one per side, of the same length: flat in level, smeared in
// time. Four pairs in a row turn each repeat into a soft wash without changing how loud it is.
// The two sides share one write position and sit side by side in memory, so both are run
// with the same loads, stores and index arithmetic.
class AllpassDiffuser
{
public:
    static constexpr float gain = 0.6f;

    // Allocates a power-of-two buffer with room for the delay and clears it.
    void prepare (int delaySamples)
    {
        length = delaySamples < 2 ? 2u : (std::uint32_t) delaySamples;
        const std::uint32_t size = Dsp::powerOfTwoAtLeast ((int) length + 26);
        buffer.assign ((std::size_t) size * 2u, 0.0f);
        mask = size - 1u;
        write = 0;
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        write = 0;
    }

    // One sample of each side: v is the sample `length` back, w = x + g v is stored, and
    // v - g w comes out.
    void process (float& left, float& right) noexcept
    {
        float* const past = buffer.data() + (std::size_t) ((write - length) & mask) * 2u;
        float* const now = buffer.data() + (std::size_t) write * 2u;
        const float vL = past[0], vR = past[1];
        const float wL = left + gain * vL, wR = right + gain * vR;
        now[0] = wL;
        now[1] = wR;
        write = (write + 1u) & mask;
        left = vL - gain * wL;
        right = vR - gain * wR;
    }

    // process() on both sides at once: left in lane 0 and right in lane 1 of x (lanes 2 and 3 are
    // ignored and come back as zeros). The same products and sums lane by lane, so the same bits.
    __m128 process (__m128 x) noexcept
    {
        const __m128 g = _mm_set1_ps (gain);
        float* const past = buffer.data() + (std::size_t) ((write - length) & mask) * 2u;
        float* const now = buffer.data() + (std::size_t) write * 2u;
        const __m128 v = _mm_castpd_ps (_mm_load_sd ((const double*) past));
        const __m128 w = _mm_add_ps (_mm_castpd_ps (_mm_move_sd (_mm_setzero_pd(), _mm_castps_pd (x))), _mm_mul_ps (g, v));
        _mm_store_sd ((double*) now, _mm_castps_pd (w));
        write = (write + 1u) & mask;
        return _mm_sub_ps (v, _mm_mul_ps (g, w));
    }

    int delay() const noexcept { return (int) length; }

private:
    std::vector<float> buffer;  // left and right interleaved
    std::uint32_t mask = 0, write = 0, length = 2;
};
} // namespace Relay
