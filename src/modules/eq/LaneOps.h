#pragma once

#include <emmintrin.h>

// SSE2 pieces shared by the EQ's vector loops, where one register holds two stereo pairs
// (left/right or mid/side of two sections or two bells).
namespace Sculpt::LaneOps
{
inline __m128 laneMask (bool a, bool b, bool c, bool d) noexcept
{
    return _mm_castsi128_ps (_mm_setr_epi32 (a ? -1 : 0, b ? -1 : 0, c ? -1 : 0, d ? -1 : 0));
}

// a where the mask is set, b elsewhere.
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

// [x + y, x - y] on each half: left/right to twice mid/side, or mid/side back to left/right,
// formed exactly as the scalar lane loops form them.
inline __m128 sumAndDifference (__m128 v) noexcept
{
    const __m128 negateOdd = _mm_castsi128_ps (_mm_setr_epi32 (0, (int) 0x80000000u, 0, (int) 0x80000000u));
    const __m128 first = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0));
    const __m128 second = _mm_xor_ps (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1)), negateOdd);
    return _mm_add_ps (first, second);
}
} // namespace Sculpt::LaneOps
