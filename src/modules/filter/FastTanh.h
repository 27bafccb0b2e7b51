#pragma once

#include <emmintrin.h>

#include <algorithm>

namespace Sweep
{
// tanh for the saturating paths, which run per sample and per channel: a 13/6 odd/even rational
// fit (the one Eigen uses), within 1e-6 of std::tanh over the whole line but several times
// cheaper. The input is held where the fit reaches 1 so the curve never overshoots it.
inline float fastTanh (float v) noexcept
{
    const float x = std::clamp (v, -7.90531110763549805f, 7.90531110763549805f);
    const float x2 = x * x;
    float p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = x2 * p + -8.60467152213735e-11f;
    p = x2 * p + 5.12229709037114e-08f;
    p = x2 * p + 1.48572235717979e-05f;
    p = x2 * p + 6.37261928875436e-04f;
    p = x2 * p + 4.89352455891786e-03f;
    p = x * p;
    float q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = x2 * q + 2.26843463243900e-03f;
    q = x2 * q + 4.89352518554385e-03f;
    return p / q;
}

// fastTanh on four lanes, operation for operation (so each lane has fastTanh's bits).
inline __m128 fastTanh4 (__m128 v) noexcept
{
    const __m128 x = _mm_min_ps (_mm_max_ps (v, _mm_set1_ps (-7.90531110763549805f)), _mm_set1_ps (7.90531110763549805f));
    const __m128 x2 = _mm_mul_ps (x, x);
    __m128 p = _mm_add_ps (_mm_mul_ps (x2, _mm_set1_ps (-2.76076847742355e-16f)), _mm_set1_ps (2.00018790482477e-13f));
    p = _mm_add_ps (_mm_mul_ps (x2, p), _mm_set1_ps (-8.60467152213735e-11f));
    p = _mm_add_ps (_mm_mul_ps (x2, p), _mm_set1_ps (5.12229709037114e-08f));
    p = _mm_add_ps (_mm_mul_ps (x2, p), _mm_set1_ps (1.48572235717979e-05f));
    p = _mm_add_ps (_mm_mul_ps (x2, p), _mm_set1_ps (6.37261928875436e-04f));
    p = _mm_add_ps (_mm_mul_ps (x2, p), _mm_set1_ps (4.89352455891786e-03f));
    p = _mm_mul_ps (x, p);
    __m128 q = _mm_add_ps (_mm_mul_ps (x2, _mm_set1_ps (1.19825839466702e-06f)), _mm_set1_ps (1.18534705686654e-04f));
    q = _mm_add_ps (_mm_mul_ps (x2, q), _mm_set1_ps (2.26843463243900e-03f));
    q = _mm_add_ps (_mm_mul_ps (x2, q), _mm_set1_ps (4.89352518554385e-03f));
    return _mm_div_ps (p, q);
}
} // namespace Sweep
