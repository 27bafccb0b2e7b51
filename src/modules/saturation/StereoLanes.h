#pragma once

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

// The two channels of a stereo frame side by side in the lanes of one SSE2 register, for the
// module's recursive filters: each lane runs exactly the operations the one-channel code runs, in
// the same order and without fused multiply-adds (this header is only used on the baseline
// instruction set), so both channels come out with the same bits as one at a time.
namespace Heat::Lanes
{
typedef float F2 __attribute__ ((vector_size (8)));
typedef double D2 __attribute__ ((vector_size (16)));
typedef std::int32_t I2 __attribute__ ((vector_size (8)));
typedef std::int64_t L2 __attribute__ ((vector_size (16)));

#define KV_HEAT_INLINE inline __attribute__ ((always_inline))

KV_HEAT_INLINE F2 splat (float x) noexcept { return F2 {} + x; }
KV_HEAT_INLINE D2 splatD (double x) noexcept { return D2 {} + x; }

KV_HEAT_INLINE F2 load (const float* p) noexcept
{
    F2 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

KV_HEAT_INLINE void store (float* p, F2 v) noexcept { std::memcpy (p, &v, sizeof v); }

KV_HEAT_INLINE D2 loadD (const double* p) noexcept
{
    D2 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

KV_HEAT_INLINE void storeD (double* p, D2 v) noexcept { std::memcpy (p, &v, sizeof v); }

// Float to double and back, lane by lane. Through the conversion instructions themselves: the
// compiler splits a plain vector conversion of a loaded pair into two scalar ones.
KV_HEAT_INLINE D2 widen (F2 v) noexcept { return (D2) _mm_cvtps_pd ((__m128) __builtin_shufflevector (v, v, 0, 1, -1, -1)); }

KV_HEAT_INLINE F2 narrow (D2 v) noexcept
{
    typedef float F4 __attribute__ ((vector_size (16)));
    const F4 t = (F4) _mm_cvtpd_ps ((__m128d) v);
    return __builtin_shufflevector (t, t, 0, 1);
}

KV_HEAT_INLINE D2 loadWide (const float* p) noexcept { return widen (load (p)); }
KV_HEAT_INLINE void storeNarrow (float* p, D2 v) noexcept { store (p, narrow (v)); }

// Lanes are all ones (true) or all zeros, as the comparisons give them.
KV_HEAT_INLINE F2 select (I2 mask, F2 a, F2 b) noexcept { return (F2) (((I2) a & mask) | ((I2) b & ~mask)); }
KV_HEAT_INLINE D2 select (L2 mask, D2 a, D2 b) noexcept { return (D2) (((L2) a & mask) | ((L2) b & ~mask)); }

KV_HEAT_INLINE F2 abs (F2 x) noexcept { return (F2) ((I2) x & 0x7fffffff); }
KV_HEAT_INLINE D2 abs (D2 x) noexcept { return (D2) ((L2) x & 0x7fffffffffffffffll); }
} // namespace Heat::Lanes
