#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Four single-precision lanes (one SSE2 register on baseline x86-64) for the runs of the dynamics
// module that have no recursion: detector levels, the gain curves, the limiter's window minimum,
// the clipper and the mix. Every lane computes exactly what the scalar code computes (the same
// operations in the same order, and no fused multiply-add on the baseline instruction set), so a
// run gives the same bits as sample-by-sample processing.
namespace Press::Lanes
{
typedef float F4 __attribute__ ((vector_size (16)));
typedef std::int32_t I4 __attribute__ ((vector_size (16)));

constexpr int width = 4;

#define KV_LANES_INLINE inline __attribute__ ((always_inline))

KV_LANES_INLINE F4 splat (float x) noexcept { return F4 {} + x; }

KV_LANES_INLINE F4 load (const float* p) noexcept
{
    F4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

KV_LANES_INLINE void store (float* p, F4 v) noexcept { std::memcpy (p, &v, sizeof v); }

// mask lanes are all ones (true) or all zeros, as the comparisons give them.
KV_LANES_INLINE F4 select (I4 mask, F4 a, F4 b) noexcept { return (F4) (((I4) a & mask) | ((I4) b & ~mask)); }

KV_LANES_INLINE F4 abs (F4 x) noexcept { return (F4) ((I4) x & 0x7fffffff); }

// std::max and std::min lane by lane: the first argument unless the second is larger (smaller).
// maxps/minps give their second operand unless the first is larger (smaller), so with the
// arguments swapped they are exactly these, NaN and signed zeros included.
#if defined(__SSE__)
KV_LANES_INLINE F4 max (F4 a, F4 b) noexcept { return (F4) _mm_max_ps ((__m128) b, (__m128) a); }
KV_LANES_INLINE F4 min (F4 a, F4 b) noexcept { return (F4) _mm_min_ps ((__m128) b, (__m128) a); }
#else
KV_LANES_INLINE F4 max (F4 a, F4 b) noexcept { return select (a < b, b, a); }
KV_LANES_INLINE F4 min (F4 a, F4 b) noexcept { return select (b < a, b, a); }
#endif

// x where it is finite, else 0.
KV_LANES_INLINE F4 finiteOrZero (F4 x) noexcept { return select (((I4) x & 0x7f800000) != 0x7f800000, x, splat (0.0f)); }

KV_LANES_INLINE float lane (F4 v, int i) noexcept
{
    float f[4];
    store (f, v);
    return f[i];
}

KV_LANES_INLINE float horizontalMax (F4 v) noexcept
{
    float f[4];
    store (f, v);
    float m = f[0];
    for (int i = 1; i < 4; ++i)
        m = m < f[i] ? f[i] : m;
    return m;
}



// One bit per lane, lane 0 in bit 0: set where the mask lane is true.
KV_LANES_INLINE int movemask (I4 mask) noexcept
{
#if defined(__SSE__)
    return _mm_movemask_ps ((__m128) mask);
#else
    std::int32_t m[4];
    std::memcpy (m, &mask, sizeof m);
    return (m[0] != 0 ? 1 : 0) | (m[1] != 0 ? 2 : 0) | (m[2] != 0 ? 4 : 0) | (m[3] != 0 ? 8 : 0);
#endif
}

KV_LANES_INLINE bool anyTrue (I4 mask) noexcept { return movemask (mask) != 0; }

// FastDecibels::log2, lane by lane.
KV_LANES_INLINE F4 log2 (F4 x) noexcept
{
    const I4 bits = (I4) x;
    I4 exponent = ((bits >> 23) & 0xff) - 127;
    F4 m = (F4) ((bits & 0x007fffff) | 0x3f800000);
    const I4 high = m > 1.41421356f;
    m = select (high, m * 0.5f, m);
    exponent -= high;  // true lanes are -1
    const F4 s = (m - 1.0f) / (m + 1.0f);
    const F4 s2 = s * s;
    const F4 s4 = s2 * s2;
    const F4 ln = 2.0f * s * ((1.0f + s2 * (1.0f / 3.0f)) + s4 * ((1.0f / 5.0f + s2 * (1.0f / 7.0f)) + s4 * (1.0f / 9.0f)));
    return __builtin_convertvector (exponent, F4) + ln * 1.44269504088896341f;
}

// FastDecibels::exp2, lane by lane.
KV_LANES_INLINE F4 exp2 (F4 y) noexcept
{
    y = select (y < -126.0f, splat (-126.0f), select (y > 126.0f, splat (126.0f), y));
    const I4 n = __builtin_convertvector (y + select (y >= 0.0f, splat (0.5f), splat (-0.5f)), I4);
    const F4 u = (y - __builtin_convertvector (n, F4)) * 0.693147180559945309f;
    const F4 u2 = u * u;
    const F4 e = (1.0f + u) + u2 * ((0.5f + u * (1.0f / 6.0f))
                                    + u2 * ((1.0f / 24.0f + u * (1.0f / 120.0f)) + u2 * (1.0f / 720.0f)));
    const F4 scale = (F4) ((n + 127) << 23);
    return e * scale;
}

KV_LANES_INLINE F4 fromPower (F4 power) noexcept { return 3.01029995663981195f * log2 (power); }
KV_LANES_INLINE F4 fromAmplitude (F4 amplitude) noexcept { return 6.02059991327962390f * log2 (amplitude); }
KV_LANES_INLINE F4 toGain (F4 dB) noexcept { return exp2 (dB * 0.166096404744368118f); }

// Whole vectors covering n values (the last one may reach up to three values past n: arrays that
// runs work on are padded for it).
constexpr int vectorsFor (int n) noexcept { return (n + width - 1) / width; }
} // namespace Press::Lanes
