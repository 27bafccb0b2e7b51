#pragma once

#include <emmintrin.h>

#include <algorithm>

namespace Sweep
{
// tanh for the saturating paths, which run per sample and per channel: a 13/6 odd/even rational
// fit (the one Eigen uses), within 1e-6 of std::tanh over the whole line but several times
// cheaper. The input is held where the fit reaches 1 so the curve never overshoots it.
//
// The MS-20 and comb loops put this curve inside their feedback, where its latency is the loop's:
// the polynomials are evaluated in pairs over x², x⁴ and x⁸ (Estrin) rather than one long chain,
// which halves the depth, and the division takes x over the (shorter) denominator alone. That only
// reorders the roundings of the classic nested form: the two differ by less than 5e-7 (tested).
namespace TanhFit
{
inline constexpr float clampAt = 7.90531110763549805f;
inline constexpr float p6 = -2.76076847742355e-16f, p5 = 2.00018790482477e-13f, p4 = -8.60467152213735e-11f,
                       p3 = 5.12229709037114e-08f, p2 = 1.48572235717979e-05f, p1 = 6.37261928875436e-04f,
                       p0 = 4.89352455891786e-03f;
inline constexpr float q3 = 1.19825839466702e-06f, q2 = 1.18534705686654e-04f, q1 = 2.26843463243900e-03f,
                       q0 = 4.89352518554385e-03f;
} // namespace TanhFit

// fastTanh (v) × scale, with the scale folded in where it costs no depth.
inline float fastTanhScaled (float v, float scale) noexcept
{
    using namespace TanhFit;
    const float x = std::clamp (v, -clampAt, clampAt);
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x8 = x4 * x4;
    const float pa = x2 * p1 + p0, pb = x2 * p3 + p2, pc = x2 * p5 + p4;
    const float p = (pa + x4 * pb) + x8 * (pc + x4 * p6);
    const float qa = x2 * q1 + q0, qb = x2 * q3 + q2;
    const float q = qa + x4 * qb;
    // The division needs only the short denominator, so it runs while the numerator is finished.
    return p * ((x * scale) / q);
}

inline float fastTanh (float v) noexcept { return fastTanhScaled (v, 1.0f); }

// fastTanhScaled on four lanes, operation for operation (so each lane has the scalar's bits).
inline __m128 fastTanhScaled4 (__m128 v, __m128 scale) noexcept
{
    using namespace TanhFit;
    const auto c = [] (float f) { return _mm_set1_ps (f); };
    const __m128 x = _mm_min_ps (_mm_max_ps (v, c (-clampAt)), c (clampAt));
    // x² without waiting for the clamp: inside the range v·v is x·x, beyond it v·v rounds to at
    // least clampAt·clampAt (rounding keeps order), so the minimum is x·x bit for bit.
    const __m128 x2 = _mm_min_ps (_mm_mul_ps (v, v), c (clampAt * clampAt));
    const __m128 x4 = _mm_mul_ps (x2, x2);
    const __m128 x8 = _mm_mul_ps (x4, x4);
    const __m128 pa = _mm_add_ps (_mm_mul_ps (x2, c (p1)), c (p0));
    const __m128 pb = _mm_add_ps (_mm_mul_ps (x2, c (p3)), c (p2));
    const __m128 pc = _mm_add_ps (_mm_mul_ps (x2, c (p5)), c (p4));
    const __m128 p = _mm_add_ps (_mm_add_ps (pa, _mm_mul_ps (x4, pb)), _mm_mul_ps (x8, _mm_add_ps (pc, _mm_mul_ps (x4, c (p6)))));
    const __m128 qa = _mm_add_ps (_mm_mul_ps (x2, c (q1)), c (q0));
    const __m128 qb = _mm_add_ps (_mm_mul_ps (x2, c (q3)), c (q2));
    const __m128 q = _mm_add_ps (qa, _mm_mul_ps (x4, qb));
    return _mm_mul_ps (p, _mm_div_ps (_mm_mul_ps (x, scale), q));
}

inline __m128 fastTanh4 (__m128 v) noexcept { return fastTanhScaled4 (v, _mm_set1_ps (1.0f)); }
} // namespace Sweep
