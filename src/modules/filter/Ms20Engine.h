#pragma once

#include "modules/filter/FastTanh.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

namespace Sweep
{
// The MS-20 character: a two-pole low-pass into a two-pole high-pass, each a pair of one-pole
// sections closed by a band-pass feedback path that is solved without a unit delay and, once the
// drive is up, squashed by tanh, so the resonance screams and folds instead of ringing cleanly.
struct Ms20State
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, s5 = 0.0f;
};

// One-pole gain G = t/(1 + t) for a cutoff, kept between 5 Hz and 0.45·fs so it stays meaningful
// at every sample rate.
inline float ms20Gain (float cutoffHz, double fs) noexcept
{
    const double hz = std::min (0.45 * fs, std::max (5.0, (double) cutoffHz));
    const double t = std::tan (3.141592653589793 * hz / fs);
    return (float) (t / (1.0 + t));
}

// What one moment of the sweep fixes for both channels: the one-pole gains at the low- and
// high-pass cutoffs, the feedback k, the drive dm, and the reciprocals of the loop denominators
// 1 - k·G·(1 - G) and of dm, taken once here instead of dividing in every channel's recursion.
struct alignas (16) Ms20Coefficients
{
    float g1, g2, k, dm, inv1, inv2, invDm;
    float unused = 0.0f;   // two whole vectors per sample, so a row is written four samples at a time

    static Ms20Coefficients make (float g1, float g2, float k, float dm) noexcept
    {
        return { g1, g2, k, dm, 1.0f / (1.0f - k * g1 * (1.0f - g1)), 1.0f / (1.0f - k * g2 * (1.0f - g2)),
                 1.0f / dm };
    }
};

// out[i] = Ms20Coefficients::make (g1[i], g2[i], k[i], dm[i]) for n samples, four at a time with
// make's operations in make's order (so the same bits).
inline void ms20CoefficientRow (const float* g1, const float* g2, const float* k, const float* dm,
                                Ms20Coefficients* out, int n) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 a = _mm_loadu_ps (g1 + i), b = _mm_loadu_ps (g2 + i), c = _mm_loadu_ps (k + i), d = _mm_loadu_ps (dm + i);
        __m128 e = _mm_div_ps (one, _mm_sub_ps (one, _mm_mul_ps (_mm_mul_ps (c, a), _mm_sub_ps (one, a))));
        __m128 f = _mm_div_ps (one, _mm_sub_ps (one, _mm_mul_ps (_mm_mul_ps (c, b), _mm_sub_ps (one, b))));
        __m128 g = _mm_div_ps (one, d);
        __m128 h = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS (a, b, c, d);
        _MM_TRANSPOSE4_PS (e, f, g, h);
        float* o = &out[i].g1;
        _mm_store_ps (o, a);
        _mm_store_ps (o + 4, e);
        _mm_store_ps (o + 8, b);
        _mm_store_ps (o + 12, f);
        _mm_store_ps (o + 16, c);
        _mm_store_ps (o + 20, g);
        _mm_store_ps (o + 24, d);
        _mm_store_ps (o + 28, h);
    }
    for (; i < n; ++i)
        out[i] = Ms20Coefficients::make (g1[i], g2[i], k[i], dm[i]);
}

inline float ms20Tick (float x, const Ms20Coefficients& c, Ms20State& s) noexcept
{
    const bool saturate = c.dm > 0.03f;
    const float G1 = c.g1, G2 = c.g2, k = c.k;

    const float v = G1 * (x - s.s0);
    const float l1 = s.s0 + v;
    s.s0 = l1 + v;
    const float o1 = 1.0f - G1;
    float y = (l1 + k * (o1 * o1 * s.s1 - o1 * s.s2)) * c.inv1 - l1;
    if (saturate)
        y = fastTanhScaled (y * c.dm, c.invDm);
    const float d1 = G1 * (l1 + y - s.s1);
    const float a = s.s1 + d1;
    const float d2 = G1 * (a - s.s2);
    s.s1 = a + d1;
    s.s2 = s.s2 + 2.0f * d2;

    const float v2 = G2 * (a - s.s3);
    const float l = s.s3 + v2;
    s.s3 = l + v2;
    const float h1 = a - l;
    const float o2 = 1.0f - G2;
    float y2 = (h1 + k * (o2 * s.s5 - G2 * o2 * s.s4)) * c.inv2 - h1;
    if (saturate)
        y2 = fastTanhScaled (y2 * c.dm, c.invDm);
    const float z = h1 + y2;
    const float e4 = G2 * (z - s.s4);
    const float cc = s.s4 + e4;
    const float out = z - cc;
    const float e5 = G2 * (out - s.s5);
    s.s4 = cc + e4;
    s.s5 = s.s5 + 2.0f * e5;
    return out;
}
} // namespace Sweep

namespace Sweep
{
// Both sections of both channels side by side: lanes 0 and 1 run the low-pass section of two
// channels on sample j, lanes 2 and 3 the high-pass section on sample j - 1, fed with what the
// low-pass lanes returned one step earlier. The two sections share one form (the high-pass
// section's feedback term is the low-pass one's with the sign turned, which rounds identically),
// so each lane does exactly the arithmetic of ms20Tick.
//
// co holds the coefficients of every sample (moving) or of all of them (not moving); y0 and y1
// receive the engine outputs of the block. x1/y1/s1 may be a silent spare channel.
void ms20RunPair (const Ms20Coefficients* co, bool moving, const float* x0, const float* x1, float* y0, float* y1,
                  Ms20State& s0, Ms20State& s1, int n) noexcept;
} // namespace Sweep
